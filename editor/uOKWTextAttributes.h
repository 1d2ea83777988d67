// The character commands of a text box: deleting, replacing and inserting
// text, paragraphs, inline objects and lists of links, and setting the
// character format of the selection (colour, font, size, style, position,
// link). Everything outside the box changes its characters through this
// object.
//
// Every changing command records one undo step with a caption before it
// changes anything and runs inside the box's update lock. Consecutive typed
// characters share one step ("Text insertion"), and so do consecutive
// deletions of text ("Selection deletion") -- except a deletion that joins
// two paragraphs, which always starts a step of its own: the step of a run
// keeps only the paragraph where the run began, and a join changes which
// paragraphs stand there.
//
// Text handed to a command (a replacement, a paragraph, link names) is
// character data: bytes below 32 are left out, as the tagged-text reader
// would drop them anyway and the records must match the text.
//
// Without a selection the format commands only store a pending value that
// the next typed character takes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/uOKWoggetto.h"
#include "editor/uOKWparag.h"
#include "foundation/u3Const.h"
#include "foundation/u3MyFont.h"
#include "platform/VclFont.h"

namespace tavora {

class TOKWbackup;
class TOKWbox;

// Undo captions of the character commands.
namespace caption {
inline constexpr const char* ObjectDeletion = "Object deletion";
inline constexpr const char* SelectionDeletion = "Selection deletion";
inline constexpr const char* ReplaceSelection = "Replace selection with: ";
inline constexpr const char* ParagraphInsertion = "Paragraph insertion";
inline constexpr const char* TextInsertion = "Text insertion";
inline constexpr const char* ObjectInsertion = "Object insertion";
inline constexpr const char* ApplyColor = "Apply color ";
inline constexpr const char* ApplyFont = "Apply font ";
inline constexpr const char* ApplyFontSize = "Apply font size ";
inline constexpr const char* ApplyFontStyle = "Apply font style: ";
inline constexpr const char* InsertLink = "Insert link ";
}  // namespace caption

// Which character GetFontAt reads.
enum TFontWhich : int {
    fwBeforeCaret = 0,
    fwAtCaret = 1,
    fwAfterCaret = 2,
    fwBeforeSelStart = 3,
    fwSelStart = 4,
    fwSelEnd = 5,
    fwBeforeSelEnd = 6,
};

// "Normal", "Subscript", "Superscript"; "" above 2.
std::string PositionWord(std::uint8_t position);
// A colour as undo captions name it: "Black" ... "White" for the sixteen
// named colours, "#RRGGBB" for any other.
std::string ColorCaptionName(TColor color);
// Bytes below 32 left out.
std::string WithoutControlBytes(std::string_view text);

// Where an entry of an inserted link list leads: to its page itself, or
// through a new special link that shows the page in the current frame or in
// the frame (window) named by the caller.
enum class TLinkListTarget : std::uint8_t { WholePage, CurrentFrame, NamedFrame };

class TOKWTextAttributes : public TPersistent {
public:
    explicit TOKWTextAttributes(TOKWbox& box);
    const char* ClassName() const override { return "TOKWTextAttributes"; }

    TMyFont WorkFont;
    TOKWbox& Box;
    TColor PendingColor = 0;
    std::int32_t PendingSize = 0;
    std::string PendingName;
    TFontStyles PendingStyle = 0;
    std::uint8_t PendingPosition = 0;
    bool Typing = false;
    bool Deleting = false;
    bool HasPendingColor = false;
    bool HasPendingSize = false;
    bool HasPendingName = false;
    bool HasPendingPosition = false;
    bool HasPendingStyle = false;
    // Typed straight quotes become typographic ones (the frameset's setting).
    bool AutoEngQuote = false;

    // Clears the five pending flags.
    void ClearPending();
    bool HasPending() const;
    // Ends the typing and deleting runs and clears the pending format (the
    // box calls it when the caret moves by key or mouse and after an undo).
    void EndRuns();
    // A run goes on only while its own undo step is the newest one: any
    // command that recorded a step since (a style, an indent, a list, a
    // click area, in this box or another) ends it, so that the keys after
    // the command make a step of their own and undo never puts back a state
    // that mixes the two. Nor does a typing run go on once the caret stands
    // anywhere but where its last character went in, however it got there
    // (an arrow key out of a cell or another box, a click, a command): its
    // step keeps the paragraphs where it began, and a character typed
    // elsewhere would outlive its undo. Called before the flags are read.
    void EndRunsOvertaken();

    // ---- character editing ----
    // Font and link id at the character `which` names; the paragraph (nullptr
    // when the box has none).
    TOKWparag* GetFontAt(TMyFont& font, std::int32_t& linkId, TFontWhich which);
    // The selected characters, paragraphs joined with nothing between them.
    void GetSelectedText(std::string& text);
    std::string GetSelectedText();
    // Deletes the selection. The undo step that keeps what it deleted (its
    // own, or the step of the deleting run it went on with); nullptr when
    // nothing was deleted or no step recorded it.
    const TOKWbackup* DeleteSelection();
    // Replaces the selection (within one paragraph) by `text` as one undo
    // step; false, with nothing recorded, when there was nothing to replace.
    // Inside a command that replaces place after place (TUndoCommand: a
    // Replace all), a place in the paragraph the command's newest step
    // already holds records nothing: that step puts the whole paragraph
    // back, so the command keeps one copy per paragraph, not one per place.
    bool ReplaceSelection(const std::string& text);
    // Replace all without a question at each place: the selection, a place
    // of `word` the search found, and the places of `word` after it in the
    // same paragraph that replacing one after the other would reach (see
    // PlacesReplacedInTurn), replaced by `text` in one sweep over the
    // paragraph, with the undo step ReplaceSelection would record. It stops
    // before the first place that is not replaced in place (ReplaceSelection
    // takes that one) and leaves the last replacement selected. How many
    // places it replaced; 0, with nothing changed, when it did none.
    int ReplaceSelectionAndFollowing(const std::string& word, const std::string& text, TRvSearchTypes options);
    // A paragraph break at the caret, in place of the selection if there is
    // one. The last step it recorded (nullptr when none was).
    const TOKWbackup* InsertParagraphBreak();
    bool InsertChar(unsigned char ch);
    bool InsertObject(TOKWoggetto* obj, bool focusWhenPlaced);
    void InsertTextParagraph(const std::string& text, std::int32_t linkId);
    // Items "level.text", each with its object (or nullptr), linked as
    // `mode` says.
    void InsertLinkList(const std::vector<std::pair<std::string, TOKWoggetto*>>& list, TLinkListTarget mode,
                        const std::string& target);
    bool NoFormStartBefore();

    // ---- character format ----
    void SetColor(TColor color);
    void SetName(const std::string& name);
    void SetSize(std::int32_t size);
    void SetStyle(TFontStyles bits);
    void ChangeStyle(TFontStyles include, TFontStyles exclude);
    void SetPosition(std::uint8_t position);
    void SetLink(TOKWoggetto* obj);
    TOKWparag* GetCurrentFont(TMyFont& font, std::int32_t& linkId);
    TColor GetColor();
    std::string GetName();
    void GetName(std::string& name) { name = GetName(); }
    std::int32_t GetSize();
    TFontStyles GetStyle();
    std::uint8_t GetPosition();
    TOKWoggetto* GetLink();
    // Current name (32 characters at most), size, colour, style bits and
    // position 0 into a paragraph-style object's record. No undo step.
    void StoreInStyle(TOKWoggetto& styleObj);
    bool DiffersFromStyle(const std::string& styleName);
    // From a TFont, a TMyFont or another TOKWTextAttributes; anything else
    // raises EConvertError.
    void Assign(const TPersistent& source);
    void AssignTo(TPersistent& dest);

    // ---- pieces shared with the paste ----
    // Splits paragraph at.Para at at.Char as a paragraph break does (the
    // second half gets the style and the given font); no undo step, no lock.
    static void SplitParagraph(TOKWbox& box, TParaCharPos at, const TMyFont& font);
    // Joins paragraph index + 1 onto paragraph index (tagged text, the second
    // keeps its own character format); no undo step, no lock, no layout.
    static void JoinWithNext(TOKWbox& box, std::int32_t index);

private:
    // One format attribute applied to the selection (the family of SetColor).
    struct TFormatOp;
    void ApplyFormat(const TFormatOp& op, const std::string& captionText);
    void DeleteSelectionRange(TParaCharPos start, TParaCharPos end);
    // The step the run started with, by its serial (0: none recorded).
    void NoteRunStep(const TOKWbackup* step);
    std::uint64_t runStep_ = 0;
    // Where the caret stands after the run's last character typed (after it)
    // or deleted (where it was): the next key goes on with the run only
    // there (see EndRunsOvertaken and DeleteSelection).
    TParaCharPos runAt_{-1, -1};
    // The step the last replacement recorded, by its serial, the paragraph
    // it holds and how many paragraphs the box had then.
    // Records the undo step of a replacement in the paragraph of `s`, unless
    // the newest step of the running command holds that paragraph already.
    void CoverReplacement(const TParaCharPos& s, const std::string& text);
    std::uint64_t replaceStep_ = 0;
    std::int32_t replacePara_ = -1;
    std::size_t replaceCount_ = 0;
};

}  // namespace tavora
