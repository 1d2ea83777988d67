// The document reader and writer together on arbitrary bytes: a file that
// opens is saved and opened again, and every object must come back as the
// first open showed it: its kind, its record (the places of its blocks
// aside, which every save rewrites) and the bytes of its data. An object
// that changed although the open told of no damage is a fault: the save
// lost or altered what the user had without a word. Boxes are answered at
// once with their defaults; those the first open shows are counted.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Environment.h"
#include "platform/Messages.h"

using namespace tavora;

namespace {

class CountingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        ++answered;
        return DefaultAnswer(request.kind);
    }
    long answered = 0;
};

CountingResponder responder;
std::string folder;

// One object as a save must keep it.
struct TShown {
    int kind = 0;
    std::int32_t index = 0;
    bool free = false;
    std::string record;  // the whole record in memory, the block fields blanked
    std::string main, second;
    bool operator==(const TShown&) const = default;
};

// The record fields a save rewrites for an object in use: where its blocks
// lie and how long they are (the blocks' bytes are compared themselves),
// and what is made anew at every save.
std::vector<std::pair<std::size_t, std::size_t>> Rewritten(int kind) {
    using namespace rec;
    switch (kind) {
        case testoHtml:
            return {{page::MainPos::offset, 4},
                    {page::MainSize::offset, 4},
                    {page::SecondPos::offset, 4},
                    {page::SecondSize::offset, 4}};
        case internetLink: return {{link::LongAddressPos::offset, 4}};
        case zipLink:
        case genLink: return {{file::MainPos::offset, 4}, {file::MainSize::offset, 4}};
        case immagine:
        case mappaClic: return {{image::MainPos::offset, 4}, {image::MainSize::offset, 4}};
        case tabellaHtml:
            return {{table::MainPos::offset, 4},
                    {table::MainSize::offset, 2},
                    {table::SecondPos::offset, 4},
                    {table::SecondSize::offset, 4},
                    {table::EmptyMainMark::offset, 4}};
        case mappaFrame:
            return {{fmap::MainPos::offset, 4},
                    {fmap::MainSize::offset, 4},
                    {fmap::HtmlPos::offset, 4},
                    {fmap::HtmlSize::offset, 4}};
        case speclink:
            return {{slink::MainPos::offset, 4},
                    {slink::MainSize::offset, 4},
                    {slink::SecondPos::offset, 4},
                    {slink::SecondSize::offset, 4}};
        case shortObj:
            return {{small::MainPos::offset, 4},
                    {small::MainSize::offset, 4},
                    {small::SecondPos::offset, 4},
                    {small::SecondSize::offset, 4}};
        case custom:
            return {{proto::MainPos::offset, 4},
                    {proto::MainSize::offset, 4},
                    {proto::SecondPos::offset, 4},
                    {proto::SecondSize::offset, 4}};
        case dbloc:
            return {{db::MainPos::offset, 4},
                    {db::MainSize::offset, 4},
                    {db::SecondPos::offset, 4},
                    {db::SecondSize::offset, 4}};
        case immagineNew: return {{pimg::SecondPos::offset, 4}, {pimg::SecondSize::offset, 4}};
        case inputStat:
            return {{field::MainPos::offset, 4},
                    {field::MainSize::offset, 4},
                    {field::SecondPos::offset, 4},
                    {field::SecondSize::offset, 4}};
        case inputDin:
            return {{dyn::MainPos::offset, 4},
                    {dyn::MainSize::offset, 4},
                    {dyn::SecondPos::offset, 4},
                    {dyn::SecondSize::offset, 4}};
        case bottoneCGI: return {{button::SecondPos::offset, 4}, {button::SecondSize::offset, 4}};
        case inizioForm:
            return {{form::LongValuesPos::offset, 4}, {form::SecondPos::offset, 4}, {form::SecondSize::offset, 4}};
        case multiMedia:
            return {{media::MainPos::offset, 4},
                    {media::MainSize::offset, 4},
                    {media::SecondPos::offset, 4},
                    {media::SecondSize::offset, 4}};
        default: return {};
    }
}

std::vector<TShown> Shown(TOKWset& set) {
    std::vector<TShown> shown;
    for (int kind = 0; kind < KindCount; ++kind) {
        const TOggettiHel k = AsKind(kind);
        for (std::int32_t i = 0; i < set.Count(k); ++i) {
            TShown one;
            one.kind = kind;
            one.index = i;
            TOKWoggetto* object = set.GetObjectAt(k, i);
            if (!object || object->IsFree()) {
                // A free record is written as it is.
                one.free = true;
                if (object)
                    one.record.assign(reinterpret_cast<const char*>(object->Rec().data()),
                                      std::size_t(ObjectRecordSize(k)));
                shown.push_back(std::move(one));
                continue;
            }
            // What a file stores of the record, and the placement a floating
            // picture carries in front of its block.
            one.record.assign(reinterpret_cast<const char*>(object->Rec().data()), std::size_t(ObjectRecordSize(k)));
            for (const auto& [at, width] : Rewritten(kind)) one.record.replace(at, width, width, '\0');
            if (object->IsFloating())
                one.record.append(reinterpret_cast<const char*>(object->Rec().data()) + rec::pimg::FloatOffset,
                                  rec::pimg::FloatBytes);
            // No main data and an empty one are the same to the user.
            if (object->HasMainBlock() && !object->ReadMainData(one.main)) one.main = "(unreadable)";
            if (const TMemoryStream* second = object->SecondBlock()) one.second = second->Bytes();
            shown.push_back(std::move(one));
        }
    }
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageResponder(&responder);
    static std::string temp = (std::filesystem::temp_directory_path() / "fuzz_okw_roundtrip-XXXXXX").string();
    if (!::mkdtemp(temp.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    folder = temp;
    CurrentEnvironment().tempRoot = temp + "/";
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = folder + "/input.okw", output = folder + "/saved.okw";
    {
        FILE* out = std::fopen(input.c_str(), "wb");
        if (!out) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
        std::fclose(out);
    }
    std::remove(output.c_str());
    TOKWset set;
    set.LockOnLoad = false;
    set.MakeBackup = false;
    responder.answered = 0;
    // A document the open said was damaged may lose what the open named.
    if (!set.LoadFromFile(input) || responder.answered != 0) return 0;
    // Pages in the older tag set are brought up to date by every save: so
    // they are here, before they are looked at.
    for (std::int32_t i = 0; i < set.Count(testoHtml); ++i)
        if (auto* page = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, i));
            page && !page->IsFree() && page->Rec().Get<rec::page::TextVersion>() == 1)
            page->ConvertOldTags();
    const std::vector<TShown> before = Shown(set);
    if (!set.SaveToFile(output)) return 0;
    const std::vector<TShown> after = Shown(set);
    // Each object the open showed comes back at its kind and index as it
    // was (a save may add objects of its own, such as the one that keeps
    // the site's options, also in a free slot).
    std::size_t a = 0;
    for (const TShown& b : before) {
        while (a < after.size() && (after[a].kind < b.kind || (after[a].kind == b.kind && after[a].index < b.index)))
            ++a;
        const bool there = a < after.size() && after[a].kind == b.kind && after[a].index == b.index;
        // A free slot holds nothing of the user's: an object the save makes
        // for itself may take it.
        if (there && (after[a] == b || (b.free && !after[a].free))) continue;
        std::fprintf(stderr, "object of kind %d, index %d changed by a save after an open that told of no damage\n",
                     b.kind, b.index);
        if (!there) {
            std::fprintf(stderr, "it is gone\n");
            std::abort();
        }
        const TShown& n = after[a];
        std::fprintf(stderr, "free %d/%d; main %zu/%zu bytes%s; second %zu/%zu bytes%s; record %s\n", b.free, n.free,
                     b.main.size(), n.main.size(), b.main == n.main ? "" : " (differ)", b.second.size(),
                     n.second.size(), b.second == n.second ? "" : " (differ)",
                     b.record == n.record ? "same" : "differs");
        for (std::size_t at = 0; at < b.record.size() && at < n.record.size(); ++at)
            if (b.record[at] != n.record[at]) {
                std::fprintf(stderr, "first record difference at offset %zu:", at);
                for (std::size_t k = at; k < at + 16 && k < b.record.size() && k < n.record.size(); ++k)
                    std::fprintf(stderr, " %02x/%02x", unsigned(std::uint8_t(b.record[k])),
                                 unsigned(std::uint8_t(n.record[k])));
                std::fprintf(stderr, "\n");
                break;
            }
        std::abort();
    }
    return 0;
}
