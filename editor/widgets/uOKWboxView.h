// The text box a user types into: the box model (paragraphs, caret and
// selection, layout, painting, commands) as a widget on a page.
//
// The widget translates events into calls on the model and paints what the
// model renders; the model keeps every piece of state. Whatever changes the
// model (a key, a command from a menu, an undo step) does so inside its
// update lock, and releasing the last level of the lock is where the widget
// shows the outcome: the caret is placed or hidden, the highlight shown, the
// changed area repainted.
//
// What a box asks of the editor component around it (the frameset editor:
// active control, link following, pop-up menus, dropped files, the image from
// the clipboard) goes through IBoxFrameSet; without one, a box still edits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMenu>
#include <QPoint>
#include <QPointer>

#include "editor/uOKWbox.h"
#include "editor/uOKWpaste.h"
#include "foundation/u3Const.h"
#include "editor/widgets/u3timeElapse.h"
#include "editor/widgets/uDragCustom.h"
#include "editor/widgets/uOKWcursor.h"

class QMimeData;

namespace tavora {

class TOKWboxView;
class TRvSpellChecker;

// The pop-up menus the frameset keeps for page objects.
enum class TObjectPopup : std::uint8_t { Image, MapZone, Input, Din, Button, Multimedia, Floating, Comment, FormStart };

// The pop-up a click on a text opens: the text's own menu, or the menu of the
// special link or of the general (page, address) link under the mouse.
enum class TTextPopup : std::uint8_t { Text, SpecLink, GenLink };

// The editor component as a text box sees it. Every call has a harmless
// default so that previews and tests can do without most of them.
class IBoxFrameSet : public IFrameSetSelection {
public:
    void EditStart(TDragCustomControl* control) override {}
    void EditStop(TDragCustomControl* control) override {}
    // The box becomes the active control (the selection-change event fires).
    virtual void SetActiveControl(TOKWbox* box) {}
    // The caret's paragraph changed: the ruler follows.
    virtual void RulerPosChanged(TOKWbox* box) {}
    // Printing and text export of a read-only frameset act on this box's page.
    virtual void NoteLastActiveBox(TOKWbox* box) {}
    // Follows a link of the page (queued: it runs after the event that asked).
    virtual void PostLink(TOKWoggetto* link, TOKWbox* box) {}
    // A link clicked in an editable box becomes the current link.
    virtual void SetCurrentLink(TOKWoggetto* link) {}
    // A click in a read-only box.
    virtual void Click(TOKWbox* box) {}
    virtual bool Enabled() const { return true; }
    // A raw-HTML panel: only plain text goes to and comes from the clipboard,
    // and dropped files are ignored.
    virtual bool Wrapper() const { return false; }
    // The pop-up menus the frameset owns; nullptr when it has none.
    virtual QMenu* PopupInactive() { return nullptr; }
    virtual QMenu* PopupSpecLink() { return nullptr; }
    virtual QMenu* PopupGenLink() { return nullptr; }
    virtual QMenu* PopupSpell() { return nullptr; }
    virtual QMenu* DropMenu() { return nullptr; }
    // Files dropped on a box (nullptr: a read-only box hands a document to open).
    virtual void DropFiles(const std::vector<std::string>& files, TOKWbox* box) {}
    // An image object made from the clipboard's picture, or nullptr. The
    // caller that places it calls `placed`, when set, right after: what the
    // user changed after the picture came (a resample) is then recorded as
    // a step of its own.
    virtual TOKWoggetto* ImageFromClipboard(std::function<void()>* placed = nullptr) { return nullptr; }
    // The spell checker of the editor, or nullptr.
    virtual TRvSpellChecker* LinkedSpellChecker() { return nullptr; }
    // The interactive spell check of the box's page from a position.
    virtual void SpellCheckFrom(TOKWbox* box, TParaCharPos pos) {}
    // Gives the focus back to the active control.
    virtual void FocusFrameSet() {}
    // The background spell check runs (the user's setting).
    virtual bool AutoSpellCheck() const { return true; }
    // Typed straight quotes become typographic ones (the user's setting).
    virtual bool TypographicQuotes() const { return false; }
    // The editor is read-only (preview) as a whole.
    virtual bool IsReadOnly() const { return false; }
    // The main window is switching between edit and preview.
    virtual bool SwitchingToPreview() const { return false; }
    // The whole editor is being made read-only: spell marks are dropped.
    virtual bool SwitchingToReadOnly() const { return false; }
    // The options of the text search.
    virtual TRvSearchTypes SearchOptions() const { return 0; }

    // ---- page objects (images, form fields, buttons, media, frames) ----
    // The frameset's pop-up menu for a kind of page object.
    virtual QMenu* ObjectPopup(TObjectPopup which) { return nullptr; }
    // The properties dialog of an object (double click in edit mode).
    virtual void ShowProperties(TOKWoggetto* object) {}
    // Links clicked in preview are followed at once (no multimedia starts).
    virtual bool AutoJump() const { return false; }
    // Anchors show their icon in preview.
    virtual bool AnchorPreview() const { return false; }
    // An object of a page changed (a click zone added or deleted).
    virtual void MarkModified() {}
    // Something shown was changed since the pages were shown or stored.
    virtual bool IsModified() const { return false; }
};

// Shows a pop-up menu at a global point and answers the action chosen
// (nullptr when none). Tests install their own so that nothing blocks.
using TMenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
void SetMenuRunner(TMenuRunner runner);
QAction* RunMenu(QMenu& menu, const QPoint& globalPos);
// The same for a menu opened on a control: the menu carries the control in
// its "popupComponent" property while it is shown, and its aboutToShow is
// emitted also when a test's runner stands in for the real menu.
QAction* RunMenu(QMenu& menu, const QPoint& globalPos, QObject* component);
// The control a menu was opened on last (nullptr: none, or freed since).
QObject* PopupComponent(const QMenu& menu);

// Starts the drag of a box's selection (a QDrag by default; tests record it).
using TDragStarter = std::function<void(TOKWboxView& source)>;
void SetDragStarter(TDragStarter starter);

// Converters the clipboard uses for rich text and plain text; the converters
// of the export and import layer install them at start. A converter is made
// for one copy or paste, with what the box's text refers to: the hypertext,
// the page text whose local objects it names and the page's registry of
// working objects (inline references by index). Without an RTF converter
// rich text is neither copied nor pasted; an RTF converter that cannot read
// (canImport false) only copies, and a rich paste takes the plain text.
// Without a text converter the copy's plain text is the selection's
// characters and plain text is pasted paragraph by paragraph in the caret's
// format.
using TPasteConverterFactory = std::function<std::unique_ptr<IPasteConverter>(TOKWset* hypertext, TOKWtesto* pageText,
                                                                              TOKWundoIndiciList* workingObjects)>;
void SetRtfConverterFactory(TPasteConverterFactory factory, bool canImport);
void SetTextConverterFactory(TPasteConverterFactory factory);

// Plain text (paragraphs split at line ends, a TAB as eight blanks, other
// control bytes dropped) as a paste stream of version 1 without objects.
void PlainTextToPasteStream(std::string_view text, TMemoryStream& stream);
// What the user is told when pasted text holds characters that the
// document's code page cannot: the warning of a paste (with the count) and
// the status-bar note of a refused typed character.
std::string UnmappedPasteMessage(int count, int codePage);
// The code page the clipboard's objects say their text is in
// (CodePageClipFormat); SameCodePage when they say none.
int ClipboardCodePage();
QString UnmappedTypingNote(const QString& character, int codePage);
// The selection of a box as plain text, paragraphs ended by a line break
// except the last; an inline object counts as nothing.
std::string SelectionPlainText(const TOKWbox& box);

class TOKWboxView : public TDragCustomControl, public TOKWbox, public ICaretHost {
    Q_OBJECT
public:
    // parent: the widget the box lies on (the page's viewport, a table);
    // page: the page whose body or cell this box is.
    TOKWboxView(QWidget* parent, TTextPage* page, ITextMeasurer* measurer = nullptr);
    ~TOKWboxView() override;

    // ---- TObjectControl / TDragCustomControl ----
    int Width() const override { return TOKWbox::Width(); }
    int Height() const override { return TOKWbox::Height(); }
    void SetBounds(int left, int top, int width, int height) override;
    // A page body lays out for its page; the widget follows the model's bounds.
    void SyncGeometry();
    void SetReadOnly(bool value) override;
    void SetLocked(bool value) override;
    void SetAnimated(bool value) override;
    bool IsOpaque() const override;
    IFrameSetSelection* GetFrameSet() override;
    // The frameset as this box needs it; nullptr when there is none.
    IBoxFrameSet* BoxFrameSet();

    // ---- carets ----
    TOKWcursor* CaretControl() const { return caret_; }
    TOKWcursor* DropCaret() const { return dropCaret_; }
    // Puts the caret widget where the model says, shown when the box is
    // focused, editable, unlocked and without selection.
    void SyncCaret();

    // ---- focus ----
    void GotFocus() override;
    void LostFocus() override;
    void FocusAtStart();
    TOKWbox* CaretToBodyStart();
    void FocusAndShowCaret();
    // The caret goes just after the object (an inline object of this box),
    // the box scrolls to it and takes the focus. Nothing when the object
    // does not stand in the box.
    void RevealObject(TOKWoggetto* object);
    void FollowLink(std::int32_t linkId);

    // ---- selection with repaint ----
    void SetSelectionAndRepaint(TParaCharPos start, TParaCharPos end);
    void SelectAll();
    void ClearSelectionAndRepaint();
    void HideSelection();
    void ShowSelection();
    std::int32_t SelectLinkAtCaret();
    // Selects the one character of an inline page object or table of this
    // box and focuses the box; false (nothing changed) when it is not here.
    bool SelectObject(QWidget* control);
    // 100 bytes: has selection, shown, key selecting, anchor, end, caret, caret shown.
    void SaveSelection(TStream& stream);
    void RestoreSelection(TStream& stream);
    void GetPlainText(std::string& text);
    bool KeySelecting() const { return keySelecting_; }
    bool MouseSelecting() const { return mouseSelecting_; }
    bool DragPending() const { return dragPending_; }

    // ---- clipboard ----
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // ---- keys, mouse, drag and drop (the handlers, callable by tests) ----
    // Answers whether the key was handled.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A typed character of the document's code page.
    void KeyPress(unsigned char ch);
    // Text typed or composed: each character the code page can hold is
    // typed; any other is refused with a beep and a status-bar note (never
    // stored as "?").
    void TypeText(const QString& text);
    void DragOverBox(TOKWboxView* source, QPoint point, bool& accept);
    void DragDropBox(TOKWboxView* source, QPoint point, Qt::MouseButton startButton, Qt::KeyboardModifiers startShift);
    void DropMove();
    void DropCopy();
    void DroppedFiles(const std::vector<std::string>& files, QPoint point);
    // The box's own pop-up menu (the page's).
    QPointer<QMenu> PopupMenu;

    // ---- spelling pop-up ----
    void ReplaceWithSuggestion(const std::string& word);
    void SpellCommand(int tag);
    // The misspelt word of the last spelling pop-up.
    const std::string& SpellWord() const { return spellWord_; }

    // ---- ICaretHost ----
    TOKWparag* CaretFirstParagraph() const override;
    bool CaretActive() const override;
    void ScrollRectIntoView(const QRect& rect) override;

    // ---- the model's invalidation lands on the widget ----
    void Invalidate(const QRect& rect) override;
    const QImage* BackgroundImage() const override;
    bool BackgroundImageOpaque() const override { return backgroundOpaque_; }

    // Page Up/Down in a read-only box scroll by the page height minus this.
    static constexpr int PageScrollMargin = 20;
    // A drag or a mouse selection starts past this many pixels.
    static constexpr int DragThreshold = 4;

protected:
    bool IsTextBox() const override { return true; }
    bool TellsFrameSet() const override { return !IsTable; }
    void Unlocked() override;

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

public:
    // The mouse handlers of the box in box coordinates.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point);
    void MouseMove(Qt::KeyboardModifiers shift, QPoint point);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point);
    // Where the mouse button last went up over this box, on the screen.
    QPoint LastMouseUpGlobal() const { return mouseUpGlobal_; }
    void DblClick();

private:
    // The box changed mode: its inline controls and their lines follow.
    void SyncInlineControls(bool readOnly);
    // A clipboard converter for this box's text, nullptr without a factory.
    std::unique_ptr<IPasteConverter> MakeConverter(const TPasteConverterFactory& factory);
    // The selection as the clipboard's plain text: the text converter's
    // when one is installed.
    std::string CopyPlainText();
    friend class TOKWpage;
    TOKWcursor* caret_;
    TOKWcursor* dropCaret_;
    TPasteProgress pasteProgress_;
    mutable QImage backgroundImage_;
    mutable const TOKWoggetto* backgroundOf_ = nullptr;
    mutable bool backgroundOpaque_ = true;

    bool noPressYet_ = true;
    bool mouseSelecting_ = false;
    bool keySelecting_ = false;
    bool mouseArmed_ = false;
    bool dragPending_ = false;
    bool dblClickSeen_ = false;
    bool inDragOver_ = false;
    // Where a mouse move or release after a press looks: the body when the
    // press was on a body paragraph, otherwise nowhere.
    TParRange pressedRange_ = TParRange::Body;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    Qt::KeyboardModifiers dragShift_;
    QPoint pressPoint_;
    TTextPos pressPos_;
    TTextPos dropPos_;
    QPoint mouseUpGlobal_;
    TOKWboxView* lastDragOver_ = nullptr;
    TOKWboxView* dragSource_ = nullptr;
    std::int32_t hintLink_ = -1;
    // The misspelt word under the last spelling pop-up.
    TParaCharPos spellStart_{-1, 0}, spellEnd_{-1, 0};
    std::string spellWord_;

    TTextPos PosAt(TParRange range, QPoint point) const;
    void RepaintRange(const TTextPos& a, const TTextPos& b);
    void NavigationKey(int key, Qt::KeyboardModifiers modifiers);
    void DeleteAtCaret();
    void FollowLinkAtCaret();
    void CrossAfterMove(std::uint8_t code);
    // Tab (Shift+Tab: backward) in a table cell: to the next (previous) cell.
    void TabToCell(bool backward);
    void ActivateInFrameSet();
    void EndTypingRuns();
    void ShowPopup(TTextPopup kind, QPoint point, Qt::MouseButton button);
    void BuildSpellMenu(QMenu& menu);
    void DropInsert(bool move);
    TOKWoggetto* LinkObject(std::int32_t linkId) const;
    void OpenLink(TOKWoggetto* link);
    void ScrollPage(int dx, int dy);
};

}  // namespace tavora
