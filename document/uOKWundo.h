// Stable indices, the undo and redo lists and the backups they hold.
//
// A TOKWundoIndiciList numbers things that are rebuilt while their numbers
// must survive: the hypertext numbers its frameset editors, a frameset editor
// its pages, a page view its controls. Undo backups and working ids find them
// again by these numbers.
//
// Every editing command records one step before it changes anything: a
// caption and a backup that puts the old state back. A backup never keeps a
// pointer to the control it concerns; it keeps the chain of stable indices
// (control, page, frame set) and finds the control again when it is
// restored, because controls are destroyed and rebuilt as pages come and go.
//
// Undoing a step restores its backup and frees it. Before it restores, a
// backup that can do so records the state it is about to replace as a step
// of the other list, so that a restored step can be redone and a redone step
// undone again. Commands themselves never fill the redo list, and a new
// command step empties it.
//
// The backups of text boxes (paragraph ranges, deleted selections) live with
// the editor (editor/uOKWbackup.h); this header has the lists, the base class,
// the whole-object backup and the seams through which a chain is walked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavora {

class TOKWset;
class TOKWoggetto;
class TOKWundoList;
class TMemoryStream;
class TObjectRecord;

class TOKWundoIndiciList {
public:
    // Appends the entry; returns its index (last index + 1).
    std::int32_t Add(void* entry);
    // The entry at index; nullptr outside the list.
    void* Get(std::int32_t index) const;
    // Stores the entry at index, appending empty places first when needed.
    void Put(void* entry, std::int32_t index);
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    std::int32_t LastIndex() const { return last_; }

private:
    std::vector<void*> entries_;
    std::int32_t last_ = -1;
};

// ---------------------------------------------------------------------------
// Walking a chain. The hypertext's frame-set registry holds IFrameSetEditor
// pointers (uOKWset.h), whose PageIndices() registry holds IUndoPage
// pointers; a page's UndoIndices() registry holds its controls
// (TObjectControl pointers: text boxes, table cells, visual objects).

// What a chain asks of a page view.
class IUndoPage {
public:
    virtual ~IUndoPage() = default;
    // The registry of the page's controls.
    virtual TOKWundoIndiciList* UndoIndices() = 0;
    // The page changed (a step was recorded for one of its controls).
    virtual void MarkModified() {}
};

// Modes of a backup: which list it goes on.
inline constexpr std::uint8_t bmUndo = 0;
inline constexpr std::uint8_t bmRedo = 1;

// The answer of a restore that succeeded with no control to focus. One
// address for the whole program; never dereferenced.
void* RestoredMarker();

// The depth the program option "undoDeep" asks for: its number, 20 when the
// option is missing or not a number. (Values below 2 are ignored by SetDepth.)
int UndoDeepOption();

class TOKWbackup {
public:
    virtual ~TOKWbackup();
    TOKWbackup(const TOKWbackup&) = delete;
    TOKWbackup& operator=(const TOKWbackup&) = delete;

    // Stable indices, innermost first: control, (cell,) page, frame set.
    std::vector<std::int32_t> Chain;
    TOKWset* Hypertext = nullptr;           // whose undo list holds the backup
    TOKWundoList* UndoList = nullptr;       // that list
    std::unique_ptr<TObjectRecord> Record;  // copy of an object record, kinds that need it
    std::unique_ptr<TMemoryStream> MainCopy;
    std::unique_ptr<TMemoryStream> SecondCopy;
    std::string Caption;
    std::uint8_t Mode = bmUndo;
    void* Found = nullptr;  // the frame set (IFrameSetEditor*) of the last FindControl

    // Puts the saved state back. Result: the control to focus, nullptr when
    // nothing could be restored, or RestoredMarker().
    virtual void* Restore() = 0;

    // The frame set (chain of 1), the page view (IUndoPage*, chain of 2) or
    // the control (TObjectControl*, chain of 3 or more: the page's registry
    // entry of the innermost index) the chain names. nullptr, with the
    // message "Errore nella catena undo list!" (no frame set) or "Error in
    // undo list chain!" (no page view), when the chain is broken; nullptr
    // without a message for an empty chain or an empty registry place.
    void* FindControl();
    // Tells the page view the chain names (chain of 2 or more) that it
    // changed; nothing for a step of no page or a page no longer shown.
    void MarkChainPage();
    // The same walk; `report` false keeps the chain messages back.
    void* WalkChain(bool report);

    // Pushes a recorded backup: mode bmUndo onto its undo list
    // (TOKWundoList::PushUndo), bmRedo onto the redo list. Returns the
    // backup, now owned by the list; nullptr (and the backup freed) when it
    // has no undo list.
    static TOKWbackup* Push(std::unique_ptr<TOKWbackup> backup);

protected:
    TOKWbackup(std::uint8_t mode, std::string caption);

    // The step that undoes this restore: a backup of the state the restore is
    // about to replace, in the other mode, not pushed. Called right before
    // Restore(); nullptr when the restore cannot be reversed (the default).
    virtual std::unique_ptr<TOKWbackup> MakeReverse() { return nullptr; }
    // Called after Restore() with the backup MakeReverse() made, so that it
    // can take what only the restore knows (the range it put back).
    virtual void ReverseRestored(TOKWbackup& /*reverse*/) {}
    // The same calls on another backup (a step made of steps).
    static std::unique_ptr<TOKWbackup> MakeReverseOf(TOKWbackup& part);
    static void ReverseRestoredOf(TOKWbackup& part, TOKWbackup& reverse);

    friend class TOKWundoList;
};

// A whole document object (dialogs that change an image or a paragraph
// style): an unregistered copy of it. Restoring puts the copy back into the
// object's slot (an image) or streams it into the registered style of the
// same index, then every frameset editor re-lays out its pages; other kinds
// restore nothing.
class TogBackup : public TOKWbackup {
public:
    // Copies a registered object and pushes the step; nullptr (nothing
    // recorded) for an object that is not registered or has no undo list.
    static TogBackup* Create(TOKWoggetto& object, std::uint8_t mode, const std::string& caption);
    ~TogBackup() override;

    std::unique_ptr<TOKWoggetto> Copy;  // the saved object; empty once restored
    std::int32_t Kind = -1;
    std::int32_t Index = -1;

    void* Restore() override;

protected:
    TogBackup(std::uint8_t mode, std::string caption);
    std::unique_ptr<TOKWbackup> MakeReverse() override;
};

// The objects a command made and registered in the hypertext (the pages,
// pictures and links of a photo album), found as the slots in use after the
// command that were not in use before it. Undoing the step releases them;
// redoing it puts them back into the same slots from their object streams.
// A command whose text edit refers to such objects records this step and its
// edit as one (TUndoGroup), so that no page it made outlives the undo.
class TMadeObjectsBackup : public TOKWbackup {
public:
    // Which slots of each kind's table are in use (registered, not free).
    using TUsedSlots = std::vector<std::vector<bool>>;
    static TUsedSlots UsedSlots(const TOKWset& set);
    // Records the step for every object in use now in a slot `before` had
    // free, and pushes it; nullptr (nothing recorded) when there is none.
    static TMadeObjectsBackup* Create(TOKWset& set, const TUsedSlots& before, std::uint8_t mode,
                                      const std::string& caption);
    ~TMadeObjectsBackup() override;

    // The objects, by id, in the order they were found.
    std::vector<std::int32_t> Ids;
    // Their object streams while they are released (a step that puts them
    // back); empty for a step that releases them.
    std::vector<std::string> Streams;

    void* Restore() override;

protected:
    TMadeObjectsBackup(std::uint8_t mode, std::string caption);
    std::unique_ptr<TOKWbackup> MakeReverse() override;
};

// One entry of an undo or redo list.
struct TUndoStep {
    std::string Caption;
    std::unique_ptr<TOKWbackup> Backup;
    // The step finishes the command of the step done right before it: below
    // it on the undo list, above it on the redo list (TOKWundoList::
    // JoinToStepBefore). The list frees the two together.
    bool FinishesCommand = false;
};

// The undo and redo steps of a hypertext (it owns the list and makes it anew
// when the document is cleared).
class TOKWundoList {
public:
    explicit TOKWundoList(TOKWset* hypertext = nullptr);
    ~TOKWundoList();
    TOKWundoList(const TOKWundoList&) = delete;
    TOKWundoList& operator=(const TOKWundoList&) = delete;

    TOKWset* Hypertext() const { return hypertext_; }
    void SetHypertext(TOKWset* hypertext) { hypertext_ = hypertext; }

    // Frees every backup of both lists.
    void Clear();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Takes back one command: the newest step, and with it each step its
    // command began with (JoinToStepBefore). What the last restore answered
    // that was not nullptr.
    void* Undo();
    // Restores and frees the newest undo step. nullptr on an empty list;
    // otherwise what the restore answered. A reversible restore leaves its
    // reverse as the newest redo step.
    void* UndoStep();
    // The same on the redo list; the reverse goes onto the undo list without
    // emptying the redo list.
    void* RedoStep();
    void ClearRedo();
    // Frees the steps of both lists whose backup `which` names (a page that
    // closes takes the steps that go through it), each with every step behind
    // it: older ones on the undo list, later ones on the redo list. A step is
    // never taken out of the middle, where the steps around it would name
    // paragraphs by places they no longer have; nor is a command cut in two
    // (JoinToStepBefore).
    void DropSteps(const std::function<bool(const TOKWbackup&)>& which);
    // While kept, DropSteps frees nothing: a save takes the pages away only
    // while it writes and shows them again should it fail, and the steps
    // recorded on them must still be there then.
    void KeepStepsOfClosingPages(bool keep) { keepSteps_ = keep; }
    // How many times DropSteps has freed steps: a window tells the user when
    // it grows.
    std::uint64_t DropCount() const { return dropCount_; }
    // Calls `change` on the steps of both lists, newest first, on a joined
    // step's parts one by one; a step it answers false for (a joined step
    // with any such part) is freed with every step behind it, which `change`
    // is not called for.
    void ChangeSteps(const std::function<bool(TOKWbackup&)>& change);
    // Frees the undo step `from` and every newer one: a command that recorded
    // them and then changed nothing takes them back. Nothing when `from` is
    // not on the undo list.
    void TakeBack(const TOKWbackup* from);
    // The depth counts commands: the steps a command recorded (a Replace
    // all, typing over a selection: see JoinToStepBefore and BeginCommand)
    // count as one, however many they are.
    // Below 2 ignored; else the depth, and the oldest commands are freed
    // until at most that many remain.
    void SetDepth(int depth);
    int Depth() const { return depth_; }
    // Empties the redo list; when the undo list holds more commands than the
    // depth (and the depth is not 0) frees its oldest command (one per push);
    // appends. So between two depth settings at most depth + 1 commands stay.
    void PushUndo(std::string caption, std::unique_ptr<TOKWbackup> backup);
    // How many commands the undo list holds.
    std::size_t CommandCount() const;
    // A command that records more than one step (typing over a selection:
    // the deleted selection, then the text put in its place): `step`, the
    // newest undo step, finishes the command whose step right below it is
    // `before`. Whatever frees steps (the depth, DropSteps, ChangeSteps)
    // then frees the two together, on both lists: left alone at the end of a
    // list, the second would undo (the first redo) half a command, to a page
    // it never stood in. False, nothing marked, unless `step` is the newest
    // undo step and `before` the one right below it.
    bool JoinToStepBefore(const TOKWbackup& step, const TOKWbackup& before);
    // Appends to the redo list.
    void PushRedo(std::string caption, std::unique_ptr<TOKWbackup> backup);
    void Refresh() {}

    // ---- commands made of several edits ----
    // The undo steps pushed between BeginGroup and the matching EndGroup
    // become one step (a moved selection, several objects inserted at
    // once): undoing it restores them newest first, redoing it the other
    // way round. Groups nest; the outermost one joins. `caption` names the
    // joined step; empty keeps the newest step's caption. While a group is
    // open no step is freed for the depth.
    void BeginGroup();
    void EndGroup(const std::string& caption = {});
    // The steps pushed between BeginCommand and the matching EndCommand
    // stay steps of their own (each is undone by itself) but make one
    // command: it counts as one against the depth, and the depth, DropSteps
    // and ChangeSteps keep or free its steps together (a Replace all run, a
    // spell-check run). Commands nest; the outermost one counts. While one
    // is open no step is freed for the depth; when it ends the oldest
    // commands go until the depth holds.
    void BeginCommand();
    void EndCommand();
    // A command is open and the newest undo step was recorded in it: a
    // command that changes one place after another may let that step,
    // which already holds what the place stood in, answer for the next
    // place too, rather than keep a copy per place.
    bool NewestInOpenCommand() const { return commandDepth_ > 0 && undo_.size() > commandStart_; }

    // ---- reading the lists (the multi-step drop-down, menus) ----
    std::int32_t UndoCount() const { return static_cast<std::int32_t>(undo_.size()); }
    std::int32_t RedoCount() const { return static_cast<std::int32_t>(redo_.size()); }
    // Captions newest first, as the drop-down lists them.
    std::vector<std::string> UndoCaptions() const;
    std::vector<std::string> RedoCaptions() const;
    // The newest step's backup; nullptr on an empty list.
    TOKWbackup* NewestUndo() const { return undo_.empty() ? nullptr : undo_.back().Backup.get(); }
    TOKWbackup* NewestRedo() const { return redo_.empty() ? nullptr : redo_.back().Backup.get(); }

    // ---- the multi-step drop-down ----
    // Shows the steps of one list under `button` and performs the chosen
    // number of them; the widget layer installs the handler at start. The
    // result is what the last step answered; nullptr without a handler or a
    // button.
    using TDropDownHandler = std::function<void*(TOKWundoList& list, bool redo, void* button)>;
    static void SetDropDownHandler(TDropDownHandler handler);
    void* ShowDropDown(bool redo, void* button);
    bool Busy = false;         // the drop-down is open
    void* DropDown = nullptr;  // the drop-down while it is shown

private:
    TOKWset* hypertext_ = nullptr;
    std::vector<TUndoStep> undo_;  // oldest first
    std::vector<TUndoStep> redo_;  // oldest first
    int depth_ = 10;
    bool keepSteps_ = false;
    std::uint64_t dropCount_ = 0;
    int groupDepth_ = 0;
    std::size_t groupStart_ = 0;
    int commandDepth_ = 0;
    std::size_t commandStart_ = 0;
    void TrimToDepth();
    // Frees whole oldest commands of the undo list until at most `keep`
    // commands remain, never the newest command.
    void TrimUndoTo(std::size_t keep);
    // Frees the `count` oldest steps of a list (undo_ or redo_) with any
    // step next to them that finishes the command of one of them.
    void FreeOldest(std::vector<TUndoStep>& list, std::size_t count);
    // Restores the newest step of `from`; its reverse goes onto `to`.
    void* Step(std::vector<TUndoStep>& from, std::vector<TUndoStep>& to);
};

// BeginCommand on construction, EndCommand when it goes.
class TUndoCommand {
public:
    explicit TUndoCommand(TOKWundoList& list) : list_(list) { list_.BeginCommand(); }
    ~TUndoCommand() { list_.EndCommand(); }
    TUndoCommand(const TUndoCommand&) = delete;
    TUndoCommand& operator=(const TUndoCommand&) = delete;

private:
    TOKWundoList& list_;
};

// BeginGroup on construction, EndGroup with the caption when it goes.
class TUndoGroup {
public:
    TUndoGroup(TOKWundoList& list, std::string caption) : list_(list), caption_(std::move(caption)) {
        list_.BeginGroup();
    }
    ~TUndoGroup() { list_.EndGroup(caption_); }
    TUndoGroup(const TUndoGroup&) = delete;
    TUndoGroup& operator=(const TUndoGroup&) = delete;

private:
    TOKWundoList& list_;
    std::string caption_;
};

}  // namespace tavora
