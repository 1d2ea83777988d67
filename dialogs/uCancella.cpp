#include "dialogs/uCancella.h"

#include <QMetaObject>

#include <unordered_map>
#include <unordered_set>

#include "document/uOKWoggetto.h"
#include "document/uOKWorder.h"
#include "document/uOKWprototype.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Const.h"

namespace tavora {

std::string UsageHeaderLine(const std::string& name) {
    return "+ \"" + UpperAZ(name) + "\" is present in/ linked from/ used by:";
}

std::string UsageUserLine(const std::string& userName, int code) {
    const std::string text =
        code >= 0 && code < int(ImageReferenceTexts.size()) ? std::string(ImageReferenceTexts[std::size_t(code)]) : "";
    return "    - " + userName + "   {" + text + "}";
}

std::string UsageUnusedLine(const std::string& name) { return "- \"" + UpperAZ(name) + "\" seems unused"; }

std::string UsageSummaryLine(std::size_t given, std::int64_t givenSize, std::size_t unused, std::int64_t unusedSize) {
    return std::to_string(given) + "(" + std::to_string(givenSize) + ") -" + std::to_string(unused) + "(" +
           std::to_string(unusedSize) + ")";
}

std::vector<std::string> UsageReportLines(const std::string& name,
                                          const std::vector<std::pair<std::string, int>>& users) {
    if (users.empty()) return {UsageUnusedLine(name)};
    std::vector<std::string> lines{UsageHeaderLine(name)};
    for (const auto& [user, code] : users) lines.push_back(UsageUserLine(user, code));
    return lines;
}

TRvSearchThread::TRvSearchThread(TOKWset& set, std::vector<std::int32_t> ids, QObject* receiver, TReportEvent onReport,
                                 TEndEvent onEnd)
    : set_(set), ids_(std::move(ids)), receiver_(receiver), onReport_(std::move(onReport)), onEnd_(std::move(onEnd)) {
    // Main data still lying in the document file is read in here, on the
    // GUI thread, so that the worker only ever reads memory.
    for (const TOggettiHel kind : {testoHtml, custom})
        for (std::int32_t i = 0, n = set_.Count(kind); i < n; ++i)
            if (TOKWoggetto* o = set_.GetObjectAt(kind, i); o && !o->IsFree() && o->MainInDocumentFile())
                o->LoadMainBlock();
    thread_ = std::thread([this] { Work(); });
}

TRvSearchThread::~TRvSearchThread() { Stop(); }

void TRvSearchThread::Stop() {
    stop_ = true;
    *live_ = false;
    if (thread_.joinable()) thread_.join();
}

void TRvSearchThread::Work() {
    const auto post = [this](std::function<void()> call) {
        std::shared_ptr<bool> live = live_;
        QMetaObject::invokeMethod(
            receiver_,
            [live, call = std::move(call)] {
                if (*live) call();
            },
            Qt::QueuedConnection);
    };
    // The lines go to the window in a hundred parts or so, not one event
    // per object: each event posted to it made the window's own events
    // wait behind thousands of others.
    const std::size_t part = std::max<std::size_t>(1, ids_.size() / 100);
    std::vector<std::string> lines;
    std::size_t inPart = 0;
    const auto send = [&] {
        if (lines.empty()) return;
        post([this, lines = std::move(lines)] {
            if (onReport_) onReport_(lines);
        });
        lines.clear();
        inPart = 0;
    };
    try {
        // Every user is read once for all the objects asked about: a pass
        // over the document per object made the search grow with the square
        // of the selection.
        const TGoneIds asked(ids_);
        std::unordered_map<std::int32_t, std::vector<std::pair<std::string, int>>> usersOf;
        TObjectUses uses;
        for (const TOggettiHel kind : {testoHtml, custom})
            for (std::int32_t i = 0, n = set_.Count(kind); i < n && !stop_; ++i) {
                TOKWoggetto* user = set_.GetObjectAt(kind, i);
                if (!user || user->IsFree()) continue;
                uses.clear();
                ObjectsUsedBy(*user, asked, uses);
                for (const auto& [id, code] : uses) usersOf[id].emplace_back(user->GetName(), code);
            }
        for (const std::int32_t id : ids_) {
            if (stop_) break;
            TOKWoggetto* object = set_.GetObject(id);
            if (!object) continue;
            std::vector<std::pair<std::string, int>> users;
            if (const auto found = usersOf.find(id); found != usersOf.end()) users = found->second;
            // A page can be the header or footer of the whole hypertext.
            if (IdKind(id) == testoHtml)
                for (std::size_t field : {hdr::HeaderPage, hdr::FooterPage})
                    if (set_.Header().I32(field) == id) {
                        users.emplace_back("Hypertext", 4);
                        break;
                    }
            if (users.empty()) unused_.push_back(id);
            for (std::string& line : UsageReportLines(object->GetName(), users)) lines.push_back(std::move(line));
            if (++inPart == part) send();
        }
    } catch (...) {
        // An error ends the search quietly; what was reported stays.
    }
    send();
    post([this] {
        if (onEnd_) onEnd_();
    });
}

namespace {

// The files a prototype lists as its own.
std::vector<std::int32_t> PrototypeFiles(TOKWoggetto& prototype) {
    TPrototypeBlock block;
    if (const std::string* bytes = MainBytes(prototype)) ReadPrototypeBlock(*bytes, block);
    return block.Files;
}

// The ids among `asked` that something alive still names: a page, a
// prototype or a jump (not counting an object naming itself). Every user is
// read once for all the ids. Empty, with false, when the users could not be
// read: then nothing may go.
bool IdsStillUsed(TOKWset& set, const std::vector<std::int32_t>& asked, std::unordered_set<std::int32_t>& used) {
    try {
        const TGoneIds gone(asked);
        TObjectUses uses;
        for (const TOggettiHel kind : {testoHtml, custom, speclink})
            for (std::int32_t i = 0, n = set.Count(kind); i < n; ++i)
                if (TOKWoggetto* user = set.GetObjectAt(kind, i); user && !user->IsFree()) {
                    uses.clear();
                    ObjectsUsedBy(*user, gone, uses);
                    for (const auto& use : uses)
                        if (use.first != user->GetId()) used.insert(use.first);
                }
        return true;
    } catch (...) {
        used.clear();
        return false;
    }
}

// The jumps to pages that went, which the pages no longer link through:
// a jump nothing alive names any more (a page, a prototype, another jump)
// goes too, rather than stay stored with no target and no user.
void ReleaseJumpsLeftUnused(TOKWset& set, const std::vector<std::int32_t>& jumps) {
    if (jumps.empty()) return;
    std::unordered_set<std::int32_t> used;
    if (!IdsStillUsed(set, jumps, used)) return;
    for (const std::int32_t id : jumps) {
        try {
            TOKWoggetto* jump = set.GetObject(id);
            if (!jump || jump->IsFree() || jump->Kind() != speclink || used.count(id) != 0) continue;
            jump->Release();
        } catch (...) {
        }
    }
}

}  // namespace

void ReleaseFilesLeftUnused(TOKWset& set, const std::vector<std::int32_t>& files) {
    std::unordered_set<std::int32_t> used;
    // Unsure what is used, nothing goes.
    if (!IdsStillUsed(set, files, used)) return;
    for (const std::int32_t id : files) {
        try {
            TOKWoggetto* file = id != 0 ? set.GetObject(id) : nullptr;
            if (!file || file->IsFree() || file->Kind() != genLink) continue;
            if (used.count(id) != 0) continue;
            TOKWset::RemoveProgramTempFile(file->ExternalFileName);
            file->Release();
        } catch (...) {
        }
    }
}

void DeleteLibraryObjects(TOKWset& set, const std::vector<std::int32_t>& ids, const std::function<void()>& step,
                          const std::function<void(std::int32_t id)>& deleted) {
    // Every user is visited once for all the objects together: a visit per
    // object and user made deleting half of a large hypertext take minutes.
    std::vector<std::int32_t> going;
    for (const std::int32_t id : ids)
        if (id != 0) going.push_back(id);
    std::vector<std::int32_t> deadJumps;
    if (!going.empty()) {
        const TGoneIds gone(going);
        for (std::int32_t i = 0, n = set.Count(speclink); i < n; ++i)
            if (const TOKWoggetto* jump = set.GetObjectAt(speclink, i);
                jump && !jump->IsFree() && !gone.Has(jump->GetId()) &&
                jump->Rec().Get<rec::slink::Action>() == status::slink::ShowPage &&
                gone.Has(jump->Rec().Get<rec::slink::Target>()))
                deadJumps.push_back(jump->GetId());
        // Jumps last: pages and custom objects unlink the text and fields
        // that reach an object through a jump while the jump still names it.
        for (const TOggettiHel kind : {testoHtml, custom, speclink})
            for (std::int32_t i = 0, n = set.Count(kind); i < n; ++i) {
                if (TOKWoggetto* user = set.GetObjectAt(kind, i); user && !user->IsFree()) user->RemoveReferences(gone);
                if (step) step();
            }
    }
    if (deleted)
        for (const std::int32_t id : going) deleted(id);
    std::vector<std::int32_t> prototypeFiles;
    std::vector<std::int32_t> released;
    for (const std::int32_t id : ids) {
        try {
            TOKWoggetto* object = set.GetObject(id);
            if (!object || object->IsFree() || object->GetId() == 0) continue;
            if (object->Kind() == genLink) TOKWset::RemoveProgramTempFile(object->ExternalFileName);
            if (object->Kind() == custom) {
                const std::vector<std::int32_t> files = PrototypeFiles(*object);
                prototypeFiles.insert(prototypeFiles.end(), files.begin(), files.end());
            }
            // Every window showing the page lets go of it while it is whole.
            if (object->Kind() == testoHtml) set.PageGoing(object->Index());
            object->Release();
            released.push_back(id);
        } catch (...) {
        }
    }
    // The hypertext is changed whoever asked: its own flag says so, for a
    // window that decides its mark from it.
    if (!released.empty()) set.Modified = true;
    ReleaseFilesLeftUnused(set, prototypeFiles);
    ReleaseJumpsLeftUnused(set, deadJumps);
    // A deleted page or prototype leaves no node in its tree; each stored
    // tree is read and rewritten once for all of them.
    try {
        ForgetStoredTreeNodes(set, released);
    } catch (...) {
    }
}

}  // namespace tavora
