// Undo backups of text boxes and the chain from a box to its frame set.
//
// TboBackup keeps a range of whole paragraphs as tagged text; restoring it
// replaces the paragraphs now standing in its new range by the saved ones.
// TcancelBackup keeps a deleted selection: the objects inside it (as object
// streams, so they can be made again) and the selected text; restoring it
// replaces the paragraph that remained after the deletion by the saved
// paragraphs. Both record their step when made (see TOKWbackup::Push) and
// find their box again through the chain when restored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"

namespace tavora {

// The chain of a box, innermost first: the box's stable index in its page's
// control registry (registered on first use), the page's index in its frame
// set editor and that editor's index in the hypertext. Empty when the box
// has no page or the page stands in no frame set: a step recorded with such
// a chain restores nothing.
std::vector<std::int32_t> UndoChainOf(TOKWbox& box);

// The box a chain names, or nullptr (with the chain messages of
// TOKWbackup::FindControl when `report`).
TOKWbox* FindBox(TOKWbackup& backup, bool report = true);

// The box of `chain` got `by` paragraphs more (fewer when negative) in front
// of paragraph `from` (a page shown again with another header): the places
// its text steps keep move with the text. A step that names a paragraph in
// front of `from`, no longer there, is freed.
void MoveBoxSteps(TOKWundoList& list, const std::vector<std::int32_t>& chain, std::int32_t from, std::int32_t by);

// Frees an inline object of a box with its visual: its place in the page's
// control registry is emptied and the page lets go of an object it holds.
void FreeInlineObject(TOKWbox& box, TOKWoggetto* object);

// Every paragraph-range and deleted-selection step gets a number of its own
// when made, never given again while the program runs: a run of typed or
// deleted characters knows its step by it, also after a newer step took the
// address of a freed one. 0 for any other step and for nullptr.
std::uint64_t BoxStepSerial(const TOKWbackup* step);

// A command that records more than one step (typing, Enter or a paste over
// a selection; a paragraph break made for what follows): `step`, just
// recorded, finishes the command whose step `before` is, so that the undo
// list never frees one of them without the other (TOKWundoList::
// JoinToStepBefore). Nothing when either is nullptr.
void JoinCommandSteps(const TOKWbackup* before, const TOKWbackup* step);

// A frame set editor's share of the chains: the registry of its pages. The
// frameset editor derives from it; previews and tests use it as it stands.
class TUndoFrameSet : public IFrameSetEditor {
public:
    // Registers with the hypertext; leaves it again when destroyed.
    explicit TUndoFrameSet(TOKWset& hypertext);
    ~TUndoFrameSet() override;
    TUndoFrameSet(const TUndoFrameSet&) = delete;
    TUndoFrameSet& operator=(const TUndoFrameSet&) = delete;

    void ClearFrames() override {}
    void* FindFrame(const std::string& /*name*/) override { return nullptr; }
    // Drops the pages it holds and forgets the hypertext: its destruction
    // no longer leaves a registry that is gone.
    void HypertextGoing() override;
    TOKWundoIndiciList* PageIndices() override { return &pages_; }
    // Re-lays out every page it holds (after a style or image came back).
    void RelayoutFramePages() override;

    // Registers the page (its PageUndoIndex and FrameSetUndoIndex are set).
    std::int32_t AddPage(TTextPage& page);
    // Takes the page out: a step recorded for it then finds no page view.
    void RemovePage(TTextPage& page);
    std::int32_t Index() const { return index_; }
    TOKWset& Hypertext() const { return *hypertext_; }
    // Boxes to re-lay out with RelayoutFramePages, by page.
    std::vector<TOKWbox*> Boxes;

private:
    TOKWset* hypertext_;
    TOKWundoIndiciList pages_;
    std::int32_t index_ = -1;
};

// A range of paragraphs of a text box (typing, paragraph and object
// insertion, paste, format commands).
class TboBackup : public TOKWbackup {
public:
    // Saves the paragraphs from the box's selection start to its selection
    // end (the caret's paragraph without a selection; a position of -1 counts
    // as paragraph 0, character 0) and pushes the step. Saved range and new
    // range are both that selection. nullptr when the box has no hypertext.
    static TboBackup* Create(TOKWbox& box, std::uint8_t mode, const std::string& caption);
    // The same for a given range.
    static TboBackup* CreateRange(TOKWbox& box, std::uint8_t mode, const std::string& caption, TParaCharPos start,
                                  TParaCharPos end);
    ~TboBackup() override;

    // The paragraphs the restore removes: from start's paragraph to end's.
    // A command calls it after a change that made more or fewer paragraphs.
    void SetNewRange(TParaCharPos start, TParaCharPos end);

    TParaCharPos SavedStart, SavedEnd;  // selection when recorded
    TParaCharPos NewStart, NewEnd;      // range standing in the box now
    std::int32_t SavedCount = 0;        // paragraphs saved
    std::string Text;                   // the saved paragraphs (tagged, mode 1) and a zero byte
    const std::uint64_t Serial;         // see BoxStepSerial
    TOKWbox::TPendingFormat Pending;    // the format waiting at the caret when recorded

    // Result: the box (nullptr when it cannot be found).
    void* Restore() override;

protected:
    TboBackup(std::uint8_t mode, std::string caption);
    std::unique_ptr<TOKWbackup> MakeReverse() override;
    void ReverseRestored(TOKWbackup& reverse) override;
    friend class TcancelBackup;

public:
    // Inline objects of the saved paragraphs that the restore may need to
    // make again (they may be gone by then): control index, kind and object
    // stream, tables with their cells' indices.
    struct TSavedObject {
        std::int32_t ControlIndex = -1;
        std::int32_t Kind = -1;
        std::string Stream;
        // A table: its cells' control indices, row by row. A table made
        // again gives its cells these places, so that the steps recorded in
        // the cells find them.
        std::vector<std::int32_t> Cells;
    };
    std::vector<TSavedObject> Objects;
};

// A deleted selection ("Selection deletion", "Object deletion").
class TcancelBackup : public TOKWbackup {
public:
    // Saves the box's selection (nothing to save without one: the step is
    // recorded all the same and restores the paragraph as it is) and pushes
    // the step. nullptr when the box has no hypertext.
    static TcancelBackup* Create(TOKWbox& box, std::uint8_t mode, const std::string& caption);
    ~TcancelBackup() override;

    TParaCharPos SavedStart, SavedEnd;
    // Paragraphs standing at SavedStart after the deletion, which the
    // restore replaces: 1, or 2 when a table paragraph stayed apart from the
    // text before it (the command sets it).
    std::int32_t RemainingCount = 1;
    // Stable indices of the inline objects inside the selection.
    std::vector<std::int32_t> ObjectIndices;
    // Per object: control index, kind, object stream; then the selected
    // text (first paragraph from the start, middle ones whole, last up to
    // the end) and a zero byte.
    std::vector<TboBackup::TSavedObject> Objects;
    std::string Text;
    const std::uint64_t Serial;  // see BoxStepSerial

    // Result: the box (nullptr when it cannot be found).
    void* Restore() override;

protected:
    TcancelBackup(std::uint8_t mode, std::string caption);
    std::unique_ptr<TOKWbackup> MakeReverse() override;
    void ReverseRestored(TOKWbackup& reverse) override;
};

}  // namespace tavora
