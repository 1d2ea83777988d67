#include "document/uOKWundo.h"

#include <algorithm>
#include <charconv>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Streams.h"

namespace tavora {

// ---- stable indices ----

std::int32_t TOKWundoIndiciList::Add(void* entry) {
    ++last_;
    if (last_ >= Count()) entries_.resize(static_cast<std::size_t>(last_) + 1, nullptr);
    entries_[static_cast<std::size_t>(last_)] = entry;
    return last_;
}

void* TOKWundoIndiciList::Get(std::int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return entries_[static_cast<std::size_t>(index)];
}

void TOKWundoIndiciList::Put(void* entry, std::int32_t index) {
    if (index < 0) return;
    if (index >= Count()) entries_.resize(static_cast<std::size_t>(index) + 1, nullptr);
    entries_[static_cast<std::size_t>(index)] = entry;
}

// ---- helpers ----

void* RestoredMarker() {
    static char marker;
    return &marker;
}

int UndoDeepOption() {
    const std::string text = ReadOptionString("undoDeep");
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first < last && *first == ' ') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first) return 20;
    return value;
}

// ---- backups ----

TOKWbackup::TOKWbackup(std::uint8_t mode, std::string caption) : Caption(std::move(caption)), Mode(mode) {}

TOKWbackup::~TOKWbackup() = default;

void* TOKWbackup::FindControl() { return WalkChain(true); }

void* TOKWbackup::WalkChain(bool report) {
    Found = nullptr;
    const std::size_t n = Chain.size();
    if (n == 0 || !Hypertext) return nullptr;
    IFrameSetEditor* frameSet = Hypertext->FrameSetAt(Chain[n - 1]);
    Found = frameSet;
    if (n == 1) return frameSet;
    if (!frameSet) {
        if (report) ShowError("Error in undo list chain!");
        return nullptr;
    }
    TOKWundoIndiciList* pages = frameSet->PageIndices();
    auto* page = pages ? static_cast<IUndoPage*>(pages->Get(Chain[n - 2])) : nullptr;
    if (n == 2) return page;
    if (!page) {
        if (report) ShowError("Error in undo list chain!");
        return nullptr;
    }
    TOKWundoIndiciList* controls = page->UndoIndices();
    return controls ? controls->Get(Chain[0]) : nullptr;
}

void TOKWbackup::MarkChainPage() {
    const std::size_t n = Chain.size();
    if (n < 2 || !Hypertext) return;
    IFrameSetEditor* frameSet = Hypertext->FrameSetAt(Chain[n - 1]);
    TOKWundoIndiciList* pages = frameSet ? frameSet->PageIndices() : nullptr;
    if (auto* page = pages ? static_cast<IUndoPage*>(pages->Get(Chain[n - 2])) : nullptr) page->MarkModified();
}

TOKWbackup* TOKWbackup::Push(std::unique_ptr<TOKWbackup> backup) {
    if (!backup || !backup->UndoList) return nullptr;
    TOKWbackup* raw = backup.get();
    std::string caption = raw->Caption;
    if (raw->Mode == bmRedo)
        raw->UndoList->PushRedo(std::move(caption), std::move(backup));
    else
        raw->UndoList->PushUndo(std::move(caption), std::move(backup));
    return raw;
}

// ---- whole objects ----

TogBackup::TogBackup(std::uint8_t mode, std::string caption) : TOKWbackup(mode, std::move(caption)) {}

TogBackup::~TogBackup() = default;

namespace {

// An unregistered copy of an object through its object stream.
std::unique_ptr<TOKWoggetto> CopyOfObject(TOKWoggetto& object) {
    TMemoryStream stream;
    object.SaveToStream(stream);
    stream.SetPosition(0);
    auto copy = std::make_unique<TOKWoggetto>();
    copy->SetKind(object.Kind());
    copy->SetHypertext(object.Hypertext());
    if (!copy->LoadFromStream(stream)) return nullptr;
    copy->SetIndex(object.Index());
    return copy;
}

}  // namespace

TogBackup* TogBackup::Create(TOKWoggetto& object, std::uint8_t mode, const std::string& caption) {
    TOKWset* set = object.Hypertext();
    if (!set || !object.Registered()) return nullptr;
    std::unique_ptr<TogBackup> backup(new TogBackup(mode, caption));
    backup->Hypertext = set;
    backup->UndoList = &set->UndoList();
    backup->Kind = object.Kind();
    backup->Index = object.Index();
    backup->Copy = CopyOfObject(object);
    if (!backup->Copy) return nullptr;
    set->Modified = true;
    return static_cast<TogBackup*>(Push(std::move(backup)));
}

std::unique_ptr<TOKWbackup> TogBackup::MakeReverse() {
    if (!Copy || !Hypertext || (Kind != immagine && Kind != stileParagrafo)) return nullptr;
    TOKWoggetto* current = Hypertext->GetObjectAt(AsKind(Kind), Index);
    if (!current || !current->Registered()) return nullptr;
    std::unique_ptr<TogBackup> reverse(new TogBackup(Mode == bmUndo ? bmRedo : bmUndo, Caption));
    reverse->Hypertext = Hypertext;
    reverse->UndoList = UndoList;
    reverse->Kind = Kind;
    reverse->Index = Index;
    reverse->Copy = CopyOfObject(*current);
    if (!reverse->Copy) return nullptr;
    return reverse;
}

void* TogBackup::Restore() {
    if (!Copy || !Hypertext) return nullptr;
    std::unique_ptr<TOKWoggetto> copy = std::move(Copy);
    bool restored = false;
    if (Kind == immagine) {
        // The image in the slot takes the copy's content and stays the object
        // the pages and windows hold; its picture is decoded again when it is
        // next shown. An empty slot takes the copy itself.
        if (TOKWoggetto* old = Hypertext->GetObjectAt(AsKind(Kind), Index)) old->ReleasePicture();
        copy->SetRegistered(false);
        Hypertext->RegisterObject(AsKind(Kind), Index, copy.get());
        if (copy->Registered()) (void)copy.release();
        restored = true;
        // The pages that show it take its size back, as they took the new one.
        FollowPictureSizes(*Hypertext, MakeObjectId(immagine, Index));
    } else if (Kind == stileParagrafo) {
        if (TOKWoggetto* style = Hypertext->GetObjectAt(AsKind(Kind), Index)) {
            TMemoryStream stream;
            copy->SaveToStream(stream);
            stream.SetPosition(0);
            restored = style->LoadFromStream(stream);
        }
    }
    if (!restored) return nullptr;
    Hypertext->Modified = true;
    for (std::int32_t i = 0; i < Hypertext->FrameSetCount(); ++i)
        if (IFrameSetEditor* editor = Hypertext->FrameSetAt(i)) editor->RelayoutFramePages();
    return RestoredMarker();
}

// ---- objects a command made ----

namespace {

bool InUse(const TOKWoggetto* object) { return object && object->Registered() && !object->IsFree(); }

}  // namespace

TMadeObjectsBackup::TMadeObjectsBackup(std::uint8_t mode, std::string caption) : TOKWbackup(mode, std::move(caption)) {}

TMadeObjectsBackup::~TMadeObjectsBackup() = default;

TMadeObjectsBackup::TUsedSlots TMadeObjectsBackup::UsedSlots(const TOKWset& set) {
    TUsedSlots used(KindCount);
    for (int k = 0; k < KindCount; ++k) {
        const TOggettiHel kind = AsKind(k);
        if (!KindHoldsObjects(kind)) continue;
        const std::int32_t count = set.Count(kind);
        used[std::size_t(k)].resize(std::size_t(std::max(count, 0)));
        for (std::int32_t i = 0; i < count; ++i) used[std::size_t(k)][std::size_t(i)] = InUse(set.GetObjectAt(kind, i));
    }
    return used;
}

TMadeObjectsBackup* TMadeObjectsBackup::Create(TOKWset& set, const TUsedSlots& before, std::uint8_t mode,
                                               const std::string& caption) {
    std::unique_ptr<TMadeObjectsBackup> backup(new TMadeObjectsBackup(mode, caption));
    backup->Hypertext = &set;
    backup->UndoList = &set.UndoList();
    const TUsedSlots now = UsedSlots(set);
    for (int k = 0; k < KindCount; ++k) {
        const std::vector<bool>& was = std::size_t(k) < before.size() ? before[std::size_t(k)] : std::vector<bool>();
        const std::vector<bool>& is = now[std::size_t(k)];
        for (std::size_t i = 0; i < is.size(); ++i)
            if (is[i] && (i >= was.size() || !was[i]))
                if (const TOKWoggetto* object = set.GetObjectAt(AsKind(k), std::int32_t(i)))
                    backup->Ids.push_back(object->GetId());
    }
    if (backup->Ids.empty()) return nullptr;
    return static_cast<TMadeObjectsBackup*>(Push(std::move(backup)));
}

std::unique_ptr<TOKWbackup> TMadeObjectsBackup::MakeReverse() {
    if (!Hypertext) return nullptr;
    std::unique_ptr<TMadeObjectsBackup> reverse(new TMadeObjectsBackup(Mode == bmUndo ? bmRedo : bmUndo, Caption));
    reverse->Hypertext = Hypertext;
    reverse->UndoList = UndoList;
    reverse->Ids = Ids;
    // Releasing now: the reverse keeps what is released, to put it back.
    if (Streams.empty())
        for (const std::int32_t id : Ids) {
            TMemoryStream stream;
            if (TOKWoggetto* object = Hypertext->GetObject(id); InUse(object)) object->SaveToStream(stream);
            reverse->Streams.push_back(stream.Bytes());
        }
    return reverse;
}

void* TMadeObjectsBackup::Restore() {
    if (!Hypertext) return nullptr;
    if (Streams.empty()) {
        // A page takes the objects of its text along; each is released once.
        for (const std::int32_t id : Ids)
            if (TOKWoggetto* object = Hypertext->GetObject(id); InUse(object)) {
                // A page made by the step goes: whatever shows it lets go first.
                if (object->Kind() == testoHtml) Hypertext->PageGoing(object->Index());
                object->Release();
            }
    } else {
        for (std::size_t i = 0; i < Ids.size() && i < Streams.size(); ++i) {
            TOKWoggetto* slot = Hypertext->GetObjectAt(IdKind(Ids[i]), IdIndex(Ids[i]));
            // A slot taken again meanwhile keeps what it holds.
            if (!slot || !slot->Registered() || !slot->IsFree() || Streams[i].empty()) continue;
            TMemoryStream stream(Streams[i]);
            stream.SetPosition(0);
            slot->LoadFromStream(stream);
        }
    }
    Hypertext->Modified = true;
    return RestoredMarker();
}

// ---- steps made of several steps ----

namespace {

// The steps of one command, oldest first. Restoring goes newest first; each
// part's reverse is made right before the part is restored, so the reverse
// group holds them in the order a later restore needs (its newest part is
// the reverse of the part restored last).
class TGroupBackup : public TOKWbackup {
public:
    TGroupBackup(std::uint8_t mode, std::string caption) : TOKWbackup(mode, std::move(caption)) {}
    std::vector<std::unique_ptr<TOKWbackup>> Parts;

    void* Restore() override {
        TGroupBackup* reverse = pendingReverse_;
        pendingReverse_ = nullptr;
        void* result = nullptr;
        for (auto it = Parts.rbegin(); it != Parts.rend(); ++it) {
            TOKWbackup& part = **it;
            std::unique_ptr<TOKWbackup> partReverse = reverse ? MakeReverseOf(part) : nullptr;
            void* restored = part.Restore();
            if (restored) result = restored;
            if (partReverse && restored) {
                ReverseRestoredOf(part, *partReverse);
                partReverse->UndoList = UndoList;
                partReverse->Mode = reverse->Mode;
                reverse->Parts.push_back(std::move(partReverse));
            }
        }
        Parts.clear();
        return result;
    }

    bool AnyPart(const std::function<bool(const TOKWbackup&)>& which) const {
        for (const auto& part : Parts)
            if (part && (which(*part) || (dynamic_cast<const TGroupBackup*>(part.get()) &&
                                          static_cast<const TGroupBackup&>(*part).AnyPart(which))))
                return true;
        return false;
    }

protected:
    std::unique_ptr<TOKWbackup> MakeReverse() override {
        auto reverse = std::make_unique<TGroupBackup>(Mode == bmUndo ? bmRedo : bmUndo, Caption);
        reverse->Hypertext = Hypertext;
        reverse->UndoList = UndoList;
        reverse->Chain = Chain;
        pendingReverse_ = reverse.get();
        return reverse;
    }

private:
    // Made by MakeReverse, filled by the next Restore.
    TGroupBackup* pendingReverse_ = nullptr;
};

}  // namespace

std::unique_ptr<TOKWbackup> TOKWbackup::MakeReverseOf(TOKWbackup& part) { return part.MakeReverse(); }
void TOKWbackup::ReverseRestoredOf(TOKWbackup& part, TOKWbackup& reverse) { part.ReverseRestored(reverse); }

void TOKWundoList::BeginGroup() {
    if (groupDepth_++ == 0) groupStart_ = undo_.size();
}

void TOKWundoList::EndGroup(const std::string& caption) {
    if (groupDepth_ == 0 || --groupDepth_ > 0) return;
    const std::size_t start = std::min(groupStart_, undo_.size());
    std::vector<std::unique_ptr<TOKWbackup>> parts;
    for (std::size_t i = start; i < undo_.size(); ++i)
        if (undo_[i].Backup) parts.push_back(std::move(undo_[i].Backup));
    const std::string name = caption.empty() && !undo_.empty() && start < undo_.size() ? undo_.back().Caption : caption;
    // The joined step finishes what its first part finished.
    const bool finishes = start < undo_.size() && undo_[start].FinishesCommand;
    undo_.erase(undo_.begin() + static_cast<std::ptrdiff_t>(start), undo_.end());
    if (parts.size() == 1) {
        parts.front()->Caption = name;
        undo_.push_back(TUndoStep{name, std::move(parts.front()), finishes});
    } else if (parts.size() > 1) {
        auto group = std::make_unique<TGroupBackup>(bmUndo, name);
        group->Hypertext = parts.front()->Hypertext;
        group->UndoList = this;
        group->Chain = parts.front()->Chain;
        group->Parts = std::move(parts);
        undo_.push_back(TUndoStep{name, std::move(group), finishes});
    }
    TrimToDepth();
}

void TOKWundoList::TrimToDepth() {
    // As one push at a time would leave it: at most one step over the depth.
    if (depth_ != 0 && commandDepth_ == 0) TrimUndoTo(static_cast<std::size_t>(depth_) + 1);
}

void TOKWundoList::TrimUndoTo(std::size_t keep) {
    keep = std::max<std::size_t>(keep, 1);
    // From the newest end: the first step of the keep-th newest command; the
    // steps below it go (FreeOldest takes no command apart).
    std::size_t commands = 0;
    for (std::size_t i = undo_.size(); i-- > 0;) {
        if (undo_[i].FinishesCommand) continue;
        if (++commands == keep) {
            if (i > 0) FreeOldest(undo_, i);
            return;
        }
    }
}

std::size_t TOKWundoList::CommandCount() const {
    return static_cast<std::size_t>(
        std::count_if(undo_.begin(), undo_.end(), [](const TUndoStep& step) { return !step.FinishesCommand; }));
}

void TOKWundoList::BeginCommand() {
    if (commandDepth_++ == 0) commandStart_ = undo_.size();
}

void TOKWundoList::EndCommand() {
    if (commandDepth_ == 0 || --commandDepth_ > 0) return;
    TrimToDepth();
}

// ---- the lists ----

TOKWundoList::TOKWundoList(TOKWset* hypertext) : hypertext_(hypertext) {}

TOKWundoList::~TOKWundoList() { Clear(); }

void TOKWundoList::Clear() {
    // Moved out first: a backup's destructor never sees a half-emptied list.
    std::vector<TUndoStep> undo;
    std::vector<TUndoStep> redo;
    undo.swap(undo_);
    redo.swap(redo_);
}

void TOKWundoList::ClearRedo() {
    std::vector<TUndoStep> redo;
    redo.swap(redo_);
}

// Each list is a stack read from its end: the undo list back into the past,
// the redo list on into what was undone. A step further from the end was
// recorded on the text as the steps before it left it, so once one step must
// go, those behind it would name paragraphs by places they no longer have:
// the list is cut there, never emptied in the middle. Nor in the middle of a
// command: a step finishing the command of one that goes goes too, as the
// end of the list it would undo (redo) only half of the command.
void TOKWundoList::FreeOldest(std::vector<TUndoStep>& list, std::size_t count) {
    count = std::min(count, list.size());
    if (count == 0) return;
    // Such a step stands right above the step it finishes on the undo list,
    // right below it on the redo list.
    const bool redo = &list == &redo_;
    while (count < list.size() && (redo ? list[count - 1] : list[count]).FinishesCommand) ++count;
    // Moved out first: a backup's destructor never sees a half-cut list.
    std::vector<TUndoStep> freed(std::make_move_iterator(list.begin()),
                                 std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(count)));
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

bool TOKWundoList::JoinToStepBefore(const TOKWbackup& step, const TOKWbackup& before) {
    const std::size_t n = undo_.size();
    if (n < 2 || undo_[n - 1].Backup.get() != &step || undo_[n - 2].Backup.get() != &before) return false;
    undo_[n - 1].FinishesCommand = true;
    return true;
}

namespace {

bool ChangeStep(TOKWbackup& backup, const std::function<bool(TOKWbackup&)>& change) {
    if (auto* group = dynamic_cast<TGroupBackup*>(&backup)) {
        bool kept = true;
        for (const auto& part : group->Parts)
            if (part && !ChangeStep(*part, change)) kept = false;
        return kept;
    }
    return change(backup);
}

}  // namespace

void TOKWundoList::DropSteps(const std::function<bool(const TOKWbackup&)>& which) {
    if (keepSteps_) return;
    // A joined step goes when any of its parts goes through the page.
    auto goes = [&](const TOKWbackup& backup) {
        if (which(backup)) return true;
        const auto* group = dynamic_cast<const TGroupBackup*>(&backup);
        return group && group->AnyPart(which);
    };
    for (std::vector<TUndoStep>* list : {&undo_, &redo_})
        for (std::size_t i = list->size(); i-- > 0;)
            if ((*list)[i].Backup && goes(*(*list)[i].Backup)) {
                FreeOldest(*list, i + 1);
                ++dropCount_;
                break;
            }
}

void TOKWundoList::ChangeSteps(const std::function<bool(TOKWbackup&)>& change) {
    for (std::vector<TUndoStep>* list : {&undo_, &redo_})
        for (std::size_t i = list->size(); i-- > 0;)
            if ((*list)[i].Backup && !ChangeStep(*(*list)[i].Backup, change)) {
                FreeOldest(*list, i + 1);
                break;
            }
}

void TOKWundoList::TakeBack(const TOKWbackup* from) {
    for (std::size_t i = undo_.size(); i-- > 0;)
        if (undo_[i].Backup.get() == from) {
            std::vector<TUndoStep> dropped(std::make_move_iterator(undo_.begin() + static_cast<std::ptrdiff_t>(i)),
                                           std::make_move_iterator(undo_.end()));
            undo_.erase(undo_.begin() + static_cast<std::ptrdiff_t>(i), undo_.end());
            return;
        }
}

void TOKWundoList::SetDepth(int depth) {
    if (depth < 2) return;
    depth_ = depth;
    if (commandDepth_ == 0) TrimUndoTo(static_cast<std::size_t>(depth_));
}

void TOKWundoList::PushUndo(std::string caption, std::unique_ptr<TOKWbackup> backup) {
    ClearRedo();
    if (groupDepth_ == 0 && commandDepth_ == 0 && depth_ != 0 && CommandCount() > static_cast<std::size_t>(depth_))
        FreeOldest(undo_, 1);
    if (backup) {
        backup->UndoList = this;
        backup->Mode = bmUndo;
    }
    // Inside a command every step after its first finishes it. Steps of the
    // command freed meanwhile (a page it left) leave the next one first.
    commandStart_ = std::min(commandStart_, undo_.size());
    const bool finishes = commandDepth_ > 0 && undo_.size() > commandStart_;
    undo_.push_back(TUndoStep{std::move(caption), std::move(backup), finishes});
}

void TOKWundoList::PushRedo(std::string caption, std::unique_ptr<TOKWbackup> backup) {
    if (backup) {
        backup->UndoList = this;
        backup->Mode = bmRedo;
    }
    redo_.push_back(TUndoStep{std::move(caption), std::move(backup), false});
}

void* TOKWundoList::Step(std::vector<TUndoStep>& from, std::vector<TUndoStep>& to) {
    if (from.empty()) return nullptr;
    TUndoStep step = std::move(from.back());
    from.pop_back();
    if (!step.Backup) return nullptr;
    // A step taken back on a page is an edit of that page like the one it
    // reverses: the page is stored anew.
    step.Backup->MarkChainPage();
    std::unique_ptr<TOKWbackup> reverse = step.Backup->MakeReverse();
    void* result = step.Backup->Restore();
    if (reverse && result) {
        step.Backup->ReverseRestored(*reverse);
        reverse->UndoList = this;
        reverse->Mode = &to == &undo_ ? bmUndo : bmRedo;
        reverse->Caption = step.Caption;
        // The reverse of a redo goes back on the undo list without emptying
        // the redo list, unlike a new command's step.
        if (&to == &undo_ && !step.FinishesCommand && depth_ != 0 && CommandCount() > static_cast<std::size_t>(depth_))
            FreeOldest(undo_, 1);
        // The reverse finishes the same command: undone, the command's steps
        // go onto the redo list newest first, and come back the other way.
        to.push_back(TUndoStep{step.Caption, std::move(reverse), step.FinishesCommand});
    }
    return result;
}

void* TOKWundoList::UndoStep() { return Step(undo_, redo_); }

void* TOKWundoList::Undo() {
    void* result = nullptr;
    bool more = true;
    while (more && !undo_.empty()) {
        more = undo_.back().FinishesCommand;
        if (void* restored = UndoStep()) result = restored;
    }
    return result;
}

void* TOKWundoList::RedoStep() { return Step(redo_, undo_); }

std::vector<std::string> TOKWundoList::UndoCaptions() const {
    std::vector<std::string> captions;
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) captions.push_back(it->Caption);
    return captions;
}

std::vector<std::string> TOKWundoList::RedoCaptions() const {
    std::vector<std::string> captions;
    for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) captions.push_back(it->Caption);
    return captions;
}

namespace {
TOKWundoList::TDropDownHandler& DropDownHandler() {
    static TOKWundoList::TDropDownHandler handler;
    return handler;
}
}  // namespace

void TOKWundoList::SetDropDownHandler(TDropDownHandler handler) { DropDownHandler() = std::move(handler); }

void* TOKWundoList::ShowDropDown(bool redo, void* button) {
    if (!button || !DropDownHandler()) return nullptr;
    return DropDownHandler()(*this, redo, button);
}

}  // namespace tavora
