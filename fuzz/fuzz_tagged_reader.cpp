// The tagged-text reader on arbitrary bytes, the way the editor meets them:
// as a page body (with its page-object paragraphs, header and footer), as
// single paragraphs in every read mode with id maps, and as the texts of
// table cells. The page knows two pictures and two tables (one 2 x 2, one
// 1 x 2), at control indices 0 to 3, so references to them are followed.
//
// Besides the sanitizers, one property is checked: what the writer makes of
// a text reads back to the same bytes (write, read, write is stable).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"
#include "editor/uOKWtagged.h"
#include "editor/uTextMeasure.h"
#include "platform/Messages.h"
#include "tests/editor/InlineControlFakes.h"

using namespace tavora;

namespace {

class SilentResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override { return DefaultAnswer(request.kind); }
};

// One hypertext and page with their objects, made fresh for every input, so
// that what one input leaves behind (styles, fonts, registered objects) never
// changes how the next one reads and every saved crash input reproduces alone.
struct World {
    World() {
        page.workingText = &text;
        current = this;
        AddObject(immagineNew, 0, 0);
        AddObject(tabellaHtml, 2, 2);
        AddObject(tabellaHtml, 1, 2);
        AddObject(immagineNew, 0, 0);
        current = nullptr;
    }
    ~World() {
        boxes.clear();
        objects.clear();
    }
    void AddObject(TOggettiHel kind, int rows, int cols) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(kind);
        obj->Rec().Set<rec::table::Rows>(std::uint8_t(rows));
        obj->Rec().Set<rec::table::Columns>(std::uint8_t(cols));
        obj->CreateVisual(&host);
        objects.push_back(std::move(obj));
    }
    TOKWbox& NewBox() {
        auto box = std::make_unique<TOKWbox>(&measurer);
        box->Page = &page;
        box->Hypertext = &set;
        box->SetBoundsRaw(0, 0, 600, 400);
        boxes.push_back(std::move(box));
        return *boxes.back();
    }

    static World* current;
    TOKWset set;
    TFixedTextMeasurer measurer;
    TTextPage page;
    TOKWtesto text;
    TControlHost host;
    std::vector<std::unique_ptr<TOKWoggetto>> objects;
    std::vector<std::unique_ptr<TOKWbox>> boxes;
};
World* World::current = nullptr;

std::unique_ptr<TObjectControl> MakeControl(TOKWoggetto& obj, TControlHost&) {
    World* w = World::current;
    if (!w) return nullptr;
    if (obj.Kind() == tabellaHtml)
        return std::make_unique<testkit::RegisteredTable>(obj, w->page, &w->set, &w->measurer,
                                                          obj.Rec().Get<rec::table::Rows>(),
                                                          obj.Rec().Get<rec::table::Columns>());
    return std::make_unique<testkit::RegisteredVisual>(obj, w->page);
}

std::string WriteBody(TOKWbox& box) {
    TMemoryStream out;
    box.WriteBodyText(out);
    return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentResponder responder;
    static const bool installed = [] {
        SetMessageResponder(&responder);
        SetVisualFactory(MakeControl);
        return true;
    }();
    (void)installed;
    const std::string input(reinterpret_cast<const char*>(data), size);
    World world;

    // Write, read, write: the second writing gives the first one's bytes.
    // First, while the tables' cells hold nothing from another reading.
    TOKWbox& first = world.NewBox();
    TMemoryStream in(input);
    first.LoadParagraphs(pkBody, &in, nullptr, nullptr);
    const std::string once = WriteBody(first);
    TOKWbox& second = world.NewBox();
    TMemoryStream again(once + '\0');
    second.LoadParagraphs(pkBody, &again, nullptr, nullptr);
    const std::string twice = WriteBody(second);
    if (once != twice) {
        std::fprintf(stderr, "write-read-write differs:\n%s\n%s\n", once.c_str(), twice.c_str());
        std::abort();
    }

    // As a page body, with page objects, header and footer.
    world.text.SetMainBlock(std::make_unique<TMemoryStream>(input));
    TOKWbox& page = world.NewBox();
    page.LoadText();
    TMemoryStream header(input), footer(input), body(input);
    page.LoadParagraphs(pkBody, &body, &header, &footer);

    // As the text of a table's cell (which may name that table).
    TMemoryStream cellText(input);
    TableCellsOf(world.objects[1].get())->CellAt(1, 1)->LoadParagraphs(pkBody, &cellText, nullptr, nullptr);

    // Paragraph by paragraph in every mode, with maps.
    const TIdMap map1{0, 1, 2}, map2{3, 2, 1}, map3{MakeObjectId(stileParagrafo, 5), 0x6F000001}, map4{1, 0x00000002};
    for (const TTaggedMode mode : {wmText, wmInEditor, wmContinuation, wmUndoSelection}) {
        TMemoryStream stream(input);
        TOKWbox& box = world.NewBox();
        for (int n = 0; n < 10000; ++n) {
            const std::int64_t before = stream.Position();
            TOKWparag para(&box);
            const bool ended = mode % 2 ? para.ReadTagged(stream, mode)
                                        : para.ReadTaggedMapped(stream, mode, &map1, &map2, &map3, &map4);
            if (para.Chars.size() != para.Text.size() + 1 || para.Lines.empty()) std::abort();
            // The objects stay with the page; the paragraph is thrown away.
            para.Objects.clear();
            if (ended || stream.Position() == before) break;
        }
    }
    return 0;
}
