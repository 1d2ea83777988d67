/*
 * Puts a hypertext box on screen as a Qt widget: the inherited text model keeps paragraphs, caret
 * and selection, and the code here feeds it keys, mouse, drops and clipboard data. Handlers set
 * Caret, SelAnchor, SelEnd and HasSelection first, then call SyncCaret, which decides whether the
 * caret widget shows, and ActivateInFrameSet, which tells the frameset. Text edits go through the
 * text attributes object or the paste routines. State outside the class holds replaceable hooks
 * for menus, drags and converters, and the box a running drag started from.
 */
#include "editor/widgets/uOKWboxView.h"

#include "foundation/uLinkPolicy.h"

#include <charconv>
#include <algorithm>
#include <optional>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QPainter>
#include <QUrl>

#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWcommandsKit.h"
#include "editor/uOKWtagged.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWsfondo.h"
#include "document/uDocText.h"
#include "foundation/CodePageInfo.h"
#include "foundation/RvSpellers.h"
#include "foundation/u3Const.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRvClipboard.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// Made on first use, so a setter may run before the other globals here are initialised. An empty
// function, the initial state, means that the real menu is executed.
TMenuRunner& MenuRunner() {
    static TMenuRunner runner;
    return runner;
}

// Empty means that MouseMove runs a QDrag itself. A starter that is set replaces the whole drag:
// MouseMove then sets no g_dragSource and leaves dragPending_ to DragDropBox.
TDragStarter& DragStarter() {
    static TDragStarter starter;
    return starter;
}

// While this is empty, copying offers no RTF and pasting skips the RTF branch.
TPasteConverterFactory& RtfFactory() {
    static TPasteConverterFactory factory;
    return factory;
}

// While this is empty, SelectionPlainText and PlainTextToPasteStream do the work of the text
// converter.
TPasteConverterFactory& TextFactory() {
    static TPasteConverterFactory factory;
    return factory;
}

// Asked by pasting only. Copying needs just the factory, so a converter that writes RTF but does
// not read it can still be installed.
bool g_rtfCanImport = false;

// The drag of a selection between boxes of this program: the source box and
// how the drag began. Qt carries only the mime data; the rest stays here.
const char* const BoxDragFormat = "application/x-tavora-text-drag";
// A QPointer, so it turns null when the box is destroyed during the drag. Being set also means "a
// drag is running": MouseMove and MouseUp return at once while it is.
QPointer<TOKWboxView> g_dragSource;
// Button and modifiers are those of the moment the drag began. dropEvent hands them to the target
// box, where the right button brings up a menu and Ctrl makes a copy.
Qt::MouseButton g_dragButton = Qt::LeftButton;
Qt::KeyboardModifiers g_dragShift;

// Written byte by byte, lowest first, so the stream is the same on any machine: 0x01020304 becomes
// 04 03 02 01, and -1 becomes four FF bytes.
void WriteI32(TStream& s, std::int32_t v) {
    const std::uint32_t u = std::uint32_t(v);
    const std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
    s.Write(b, 4);
}

// On a short stream v keeps its old value. Each byte is widened to unsigned 32 bits before its
// shift, so a top byte of 0x80 or more does not overflow a signed int.
bool ReadI32(TStream& s, std::int32_t& v) {
    std::uint8_t b[4];
    if (!s.ReadExact(b, 4)) return false;
    v = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                     std::uint32_t(b[3]) << 24);
    return true;
}

// Compares indexes only, so positions whose pixel geometry is out of date still order correctly.
// Equal positions give false.
bool Before(const TTextPos& a, const TTextPos& b) {
    return a.ParaIndex < b.ParaIndex || (a.ParaIndex == b.ParaIndex && a.CharIndex < b.CharIndex);
}

TParaCharPos PC(const TTextPos& p) { return {p.ParaIndex, p.CharIndex}; }

// The keys KeyDown hands to NavigationKey and then reports as used. A key added here needs its
// case in the switch there, or it is swallowed without moving the caret.
bool IsNavigationKey(int key) {
    switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: return true;
        default: return false;
    }
}

// Keys after which the selection collapses to its start rather than its end.
bool MovesBackward(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Up;
}

}  // namespace

void SetMenuRunner(TMenuRunner runner) { MenuRunner() = std::move(runner); }

// Blocks until the menu closes and returns the chosen action, or null when the user dismisses it.
QAction* RunMenu(QMenu& menu, const QPoint& globalPos) {
    if (MenuRunner()) return MenuRunner()(menu, globalPos);
    return menu.exec(globalPos);
}

// The component travels as a property of the menu, so that handlers of aboutToShow and of the
// actions can ask PopupComponent which box the menu is for. It has to be set before the menu
// opens.
QAction* RunMenu(QMenu& menu, const QPoint& globalPos, QObject* component) {
    menu.setProperty("popupComponent", QVariant::fromValue(QPointer<QObject>(component)));
    if (MenuRunner()) {
        // A real menu emits this itself when it opens.
        emit menu.aboutToShow();
        return MenuRunner()(menu, globalPos);
    }
    return menu.exec(globalPos);
}

// Null when the menu never got a component or when that component has been destroyed since; the
// QPointer inside the property takes care of the second case.
QObject* PopupComponent(const QMenu& menu) { return menu.property("popupComponent").value<QPointer<QObject>>().data(); }

void SetDragStarter(TDragStarter starter) { DragStarter() = std::move(starter); }
void SetRtfConverterFactory(TPasteConverterFactory factory, bool canImport) {
    RtfFactory() = std::move(factory);
    g_rtfCanImport = canImport;
}
void SetTextConverterFactory(TPasteConverterFactory factory) { TextFactory() = std::move(factory); }

// CopyToClipboard puts the number there as decimal digits beside our own format, so code page 1251
// is the four characters "1251". Without that entry the bytes count as being in this document's
// code page.
int ClipboardCodePage() {
    TMemoryStream stream;
    if (RvClipboard().GetStream(CodePageClipFormat, stream) == 0) return SameCodePage;
    const std::string& digits = stream.Bytes();
    int codePage = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), codePage);
    // Anything but a code page this program has tables for is no claim.
    return error == std::errc() && IsSupportedCodePage(codePage) ? codePage : SameCodePage;
}

std::string UnmappedPasteMessage(int count, int codePage) {
    const std::string cp = std::to_string(codePage);
    if (count == 1)
        return "1 character of the pasted text is not in the document's character set (code page " + cp +
               ") and was replaced by \"?\".";
    return std::to_string(count) +
           " characters of the pasted text are not in the document's character set (code page " + cp +
           ") and were replaced by \"?\".";
}

// The character is filled in before the number. TypeText passes a single letter, which cannot
// contain a second placeholder for the next arg to fill by mistake.
QString UnmappedTypingNote(const QString& character, int codePage) {
    return QStringLiteral("\"%1\" is not in the document's character set (code page %2) and cannot be typed.")
        .arg(character)
        .arg(codePage);
}

// Builds the stream PasteFromStream reads: a header, the number of paragraphs, each paragraph as a
// tagged string, and a closing zero byte. A break always opens a new paragraph, so "a", CR LF,
// "b", LF gives three, the last one empty, and empty text gives one empty paragraph.
void PlainTextToPasteStream(std::string_view text, TMemoryStream& stream) {
    std::vector<std::string> paragraphs(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            // CR LF is one break, so the LF is skipped here. A lone CR or a lone LF counts as a
            // break of its own.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            paragraphs.emplace_back();
        } else if (ch == '\t') {
            // As the text converter writes a TAB: eight blanks.
            paragraphs.back() += std::string(8, ' ');
        } else if (static_cast<unsigned char>(ch) >= 32) {
            // The test above compares as unsigned: a letter of the code page at 128 or more would
            // be negative as a signed char and would vanish together with the control characters.
            paragraphs.back() += ch;
        }
    }
    WritePasteEntries(stream, PasteVersionText, {}, {}, {});
    WriteI32(stream, std::int32_t(paragraphs.size()));
    // The reader takes these strings apart as tagged text, so characters of the user's text that
    // look like a tag must be escaped first.
    for (const std::string& p : paragraphs) stream.WriteBytes("<Z S0 >" + EscapeTaggedText(p));
    const char zero = 0;
    stream.Write(&zero, 1);
}

// Returns document bytes, not UTF-8; callers convert. Objects in the text are left out, and
// paragraphs are joined by a line feed with none after the last: from character 1 of "abc" to
// character 2 of "def" gives "bc", a line feed, "de".
std::string SelectionPlainText(const TOKWbox& box) {
    if (!box.HasSelection) return {};
    const TTextPos& a = box.SelStartPos();
    const TTextPos& e = box.SelEndPos();
    std::string out;
    const std::int32_t n = std::int32_t(box.Paragraphs.size());
    for (std::int32_t i = std::max(a.ParaIndex, 0); i <= e.ParaIndex && i < n; ++i) {
        const TOKWparag& p = *box.Paragraphs[std::size_t(i)];
        const int len = int(p.Text.size());
        // Only the first paragraph starts at the selection's start and only the last stops at its
        // end; a selection within one paragraph uses both. Clamping keeps an index beyond the text
        // from reading outside it.
        const int from = i == a.ParaIndex ? std::clamp(a.CharIndex, 0, len) : 0;
        const int to = i == e.ParaIndex ? std::clamp(e.CharIndex, 0, len) : len;
        for (int c = from; c < to; ++c)
            if (!p.HasObjectAt(c)) out += p.Text[std::size_t(c)];
        if (i < e.ParaIndex) out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------

TOKWboxView::TOKWboxView(QWidget* parent, TTextPage* page, ITextMeasurer* measurer)
    : TDragCustomControl(parent), TOKWbox(measurer) {
    Page = page;
    // caret_ is the text caret and also marks the drop place for text coming from another box.
    // dropCaret_ marks it while a selection is dragged within its own box.
    caret_ = new TOKWcursor(this, this);
    dropCaret_ = new TOKWcursor(this, this);
    caret_->SetPage(page);
    dropCaret_->SetPage(page);
    setFocusPolicy(Qt::ClickFocus);
    // Without this attribute Qt sends no inputMethodEvent, and composed characters would not reach
    // the box.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    // Tracking delivers moves with no button down, which MouseMove needs for the link cursor and
    // the tool tip.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
}

TOKWboxView::~TOKWboxView() {
    // The pointer would clear itself only in the base class destructor; until then drag code could
    // still reach a box that is half destroyed.
    if (g_dragSource == this) g_dragSource = nullptr;
    // The carets are children; the model's destructor frees the paragraphs
    // and leaves the page's registry.
    // Page objects shown in the box belong to their document objects, which
    // may outlive the box: they are handed back (hidden, without parent)
    // before Qt frees the children.
    const QObjectList kids = children();  // a copy: handing back changes the list
    for (QObject* child : kids) {
        auto* widget = qobject_cast<QWidget*>(child);
        auto* inl = dynamic_cast<IInlineControl*>(widget);
        // Only a widget that its document object still names as its visual is handed back. The
        // carets, and a widget whose object shows another one by now, stay children and are freed
        // with the box.
        if (!inl || !inl->Object() || dynamic_cast<QWidget*>(inl->Object()->Visual()) != widget) continue;
        widget->hide();
        widget->setParent(nullptr);
    }
}

// The page is asked when no window above the box knows the editor component. A found one is
// cached; a null answer is not, so a box created before its page has a frameset finds it later.
IFrameSetSelection* TOKWboxView::GetFrameSet() {
    if (IFrameSetSelection* cached = TDragCustomControl::GetFrameSet()) return cached;
    if (auto* source = dynamic_cast<IFrameSetSource*>(Page)) {
        if (IFrameSetSelection* fs = source->GetFrameSet()) {
            SetFrameSet(fs);
            return fs;
        }
    }
    return nullptr;
}

// Null when there is no frameset or when it lacks this wider interface, so callers test the result
// before use.
IBoxFrameSet* TOKWboxView::BoxFrameSet() { return dynamic_cast<IBoxFrameSet*>(GetFrameSet()); }

// ---- bounds and state ----

void TOKWboxView::SetBounds(int left, int top, int width, int height) {
    // The model takes the bounds first, because SyncGeometry reads them back from it to place the
    // widget.
    TOKWbox::SetBounds(left, top, width, height);
    SyncGeometry();
}

// The model counts in page coordinates, the widget in those of the scrolled window: a box at Left
// 20, Top 500 with the page scrolled down by 300 stands at 20, 200. A cell lies inside its table,
// which scrolls with the page, so no scroll position is taken off.
void TOKWboxView::SyncGeometry() {
    QPoint origin(Left(), Top());
    if (!IsTableCell() && Page) origin -= QPoint(Page->HScrollPos(), Page->VScrollPos());
    const QRect want(origin, QSize(std::max(TOKWbox::Width(), 0), std::max(TOKWbox::Height(), 0)));
    if (geometry() != want) setGeometry(want);
}

// The widget base and the text model each have a flag, and both must agree; the key, mouse and
// caret code here asks the model's. When the model already has the value, only the base's flag is
// set and the walk over children and paragraphs is skipped.
void TOKWboxView::SetReadOnly(bool value) {
    if (value == TOKWbox::ReadOnly) {
        TDragCustomControl::SetReadOnly(value);
        return;
    }
    TDragCustomControl::SetReadOnly(value);
    TOKWbox::ReadOnly = value;
    if (value) ClearSelectionAndRepaint();
    // Children come and go while they change state: walk a snapshot.
    const QList<TDragCustomControl*> children = findChildren<TDragCustomControl*>(Qt::FindDirectChildrenOnly);
    for (const QPointer<TDragCustomControl>& child :
         QList<QPointer<TDragCustomControl>>(children.begin(), children.end()))
        if (child) child->SetReadOnly(value);
    // Must follow the loop over the children: their new state decides the extents that are
    // compared with the laid-out lines here.
    SyncInlineControls(value);
    if (value) {
        if (!IsTableCell() && Page) Page->CancelSpellCheck();
        caret_->Show(false);
        IBoxFrameSet* fs = BoxFrameSet();
        // Spelling marks go only when the frameset itself is switching to read-only; a single box
        // made read-only keeps them.
        if (fs && fs->SwitchingToReadOnly())
            for (auto& p : Paragraphs) p->SpellMarker.clear();
    }
}

void TOKWboxView::SyncInlineControls(bool readOnly) {
    // A control joins its box only when it is first painted: one made while
    // the page was read-only (a document opens on a read-only page that turns
    // editable at once) and not painted yet is no child here. It takes the
    // state now, or it keeps the size and the answers of the other mode.
    for (const auto& p : Paragraphs)
        for (TOKWoggetto* object : p->Objects) {
            auto* control = dynamic_cast<TDragCustomControl*>(InlineControlOf(object));
            if (control && control->parentWidget() != this) control->SetReadOnly(readOnly);
        }
    // Anchors and hidden fields take room in one mode only: a line laid out
    // with the extents of the other mode is laid out again.
    const int zoom = readOnly ? 1 : 0;
    bool changed = false;
    for (std::size_t index = 0; index < Paragraphs.size(); ++index) {
        const TOKWparag& p = *Paragraphs[index];
        if (p.Objects.empty()) continue;
        for (std::size_t i = 0; i + 1 < p.Chars.size(); ++i) {
            const TOKWoggetto* object = p.ObjectAt(int(i));
            if (!object || !object->Visual()) continue;
            int width = 0, height = 0;
            object->GetVisualExtent(zoom, width, height);
            const TCharRec rec = p.Chars[i];
            // The character record holds the size the line was laid out with. While it equals what
            // the object reports for the new mode, the line stands as it is.
            if (rec.Width == width && rec.Height == height) continue;
            TOKWbox::RelayoutParagraphsOf(*this, std::int32_t(index), std::int32_t(index));
            changed = true;
            // One mismatch is enough, since the whole paragraph was just laid out again. Going on
            // would compare against records the layout has rewritten.
            break;
        }
    }
    if (changed) update();
}

void TOKWboxView::SetLocked(bool value) {
    TDragCustomControl::SetLocked(value);
    TOKWbox::Locked = value;
    update();
}

// Reaches direct children only; a child that is a box itself passes the value on to its own
// children in the same way.
void TOKWboxView::SetAnimated(bool value) {
    TDragCustomControl::SetAnimated(value);
    for (TDragCustomControl* child : findChildren<TDragCustomControl*>(Qt::FindDirectChildrenOnly))
        child->SetAnimated(value);
}

// BackgroundImage is called for its side effect: it decodes a newly set picture and updates
// backgroundOpaque_, which would otherwise still describe the picture before.
bool TOKWboxView::IsOpaque() const {
    if (Transparent) return false;
    if (BackgroundPicture) {
        (void)BackgroundImage();
        return backgroundOpaque_;
    }
    return true;
}

// ---- caret ----

TOKWparag* TOKWboxView::CaretFirstParagraph() const { return Paragraphs.empty() ? nullptr : Paragraphs.front().get(); }

// CaretShown is the wish, this is the permission, and SyncCaret needs both. During an update lock
// the caret stays away until Unlocked places it again.
bool TOKWboxView::CaretActive() const {
    return hasFocus() && !TOKWbox::ReadOnly && !TOKWbox::Locked && !IsUpdateLocked();
}

// The rectangle comes in this box's coordinates and leaves in page coordinates. At 5, 10 in a cell
// that stands at 40, 100 inside a body at Left 20, Top 30, it ends up at 65, 140.
void TOKWboxView::ScrollRectIntoView(const QRect& rect) {
    // Up to the box that is the page's body: cells sit inside tables inside it.
    QWidget* body = this;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* box = dynamic_cast<TOKWboxView*>(w);
        if (!box) continue;
        body = box;
        // The climb ends at the first box that is no table cell. With no box above at all, this
        // box counts as the body.
        if (!box->IsTableCell()) break;
    }
    auto* bodyBox = static_cast<TOKWboxView*>(body);
    if (!bodyBox->Page) return;
    QRect r = rect.translated(mapTo(body, QPoint(0, 0)));
    r.translate(bodyBox->Left(), bodyBox->Top());
    // The qualified name reaches the free function; without it the member of the same name would
    // hide it.
    tavora::ScrollRectIntoView(*bodyBox->Page, r);
}

// The one place that brings the caret widget in line with the model. Whoever changes Caret,
// CaretShown, the selection or the box's state calls it afterwards. The position is resolved again
// from its indexes, so pixels left from before a new layout are not used.
void TOKWboxView::SyncCaret() {
    TTextPos placed = Caret;
    if (placed.ParaIndex >= 0 && !Paragraphs.empty()) ResolvePos(Caret, placed);
    const bool show = CaretShown && !HasSelection && CaretActive();
    if (show) {
        caret_->SetPos(placed);
        // Show(true) is needed when the caret is hidden or when the blink timer serves another
        // box's caret. Otherwise moving it is enough.
        if (!caret_->Shown() || TOKWcursor::BlinkTimerCaret() != caret_)
            caret_->Show(true);
        else
            caret_->PlaceAndScroll(placed);
    } else {
        // A hidden caret is moved as well, so that it stands in the right place when it is next
        // shown or scrolled to.
        caret_->SetPos(placed);
        if (caret_->Shown() || caret_->Drawn()) caret_->Show(false);
    }
}

// Catches up on what was put off during the update lock. The widget takes the model's bounds
// before the caret is placed, because bringing the caret into view reckons with the position of
// the box.
void TOKWboxView::Unlocked() {
    SyncGeometry();
    (void)TakeInvalid();
    SyncCaret();
}

void TOKWboxView::Invalidate(const QRect& rect) {
    TOKWbox::Invalidate(rect);
    if (!rect.isEmpty()) update(rect);
}

// The decoded image is cached under the picture it came from, so it takes a different picture
// object to decode again. Null means that there is nothing to draw, either for want of a picture
// or because it could not be decoded.
const QImage* TOKWboxView::BackgroundImage() const {
    if (!BackgroundPicture) return nullptr;
    if (backgroundOf_ != BackgroundPicture) {
        backgroundImage_ = QImage();
        bool opaque = true;
        if (!TOKWsfondo::PictureOf(*BackgroundPicture, backgroundImage_, opaque)) backgroundImage_ = QImage();
        backgroundOpaque_ = opaque;
        // Noted even when decoding failed, so that an unreadable picture is tried once and not
        // again at every paint.
        backgroundOf_ = BackgroundPicture;
    }
    return backgroundImage_.isNull() ? nullptr : &backgroundImage_;
}

void TOKWboxView::paintEvent(QPaintEvent* event) {
    // Nothing is drawn during an update lock, when the paragraphs may be between two layouts.
    if (IsUpdateLocked()) return;
    QPainter painter(this);
    TOKWbox::render(painter, event->rect());
}

// ---- focus ----

void TOKWboxView::ActivateInFrameSet() {
    // Usually the last step of an operation, after caret and selection have their final values,
    // because the listeners read them from the box. The callback runs even when there is no
    // frameset.
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->SetActiveControl(this);
    if (OnSelectionChanged) OnSelectionChanged(*this);
}

// Consecutive letters, or consecutive deletions, form one undo step. Ending the runs makes the
// next key start a new step, which is wanted whenever the caret goes elsewhere.
void TOKWboxView::EndTypingRuns() {
    if (TOKWTextAttributes* ta = GetTextAttributes()) ta->EndRuns();
}

void TOKWboxView::GotFocus() {
    TOKWbox::Focused = true;
    mouseSelecting_ = false;
    // A read-only or locked box notes that it has the focus but reports no start of editing and
    // shows no caret.
    if (TOKWbox::ReadOnly || TOKWbox::Locked) return;
    // Spell checking pauses while the box is being activated; the timer at the end of this method
    // starts it again for changed text.
    if (Page) Page->CancelSpellCheck();
    if (!IsTable) {
        if (IBoxFrameSet* fs = BoxFrameSet()) {
            fs->RulerPosChanged(this);
            fs->SetActiveControl(this);
            fs->EditStart(this);
            fs->NoteLastActiveBox(this);
        }
    }
    if (IsTableCell() && Table) {
        // A cell cannot be selected as an object, so its focus marks the surrounding table as
        // selected; LostFocus takes that back.
        if (auto* table = dynamic_cast<TDragCustomControl*>(Table)) table->SetSelected(true);
    }
    if (!HasSelection) {
        CaretShown = true;
        SyncCaret();
    } else {
        // With a selection the caret stays hidden, and only its place is brought into view.
        caret_->KeepInView();
    }
    ShowSelection();
    if (Page) Page->StartSpellTimer(TSpellCheckMode::Changed);
}

// Ends the carets and any unfinished mouse or key gesture. The selection itself stays in the
// model, so it is there again when GotFocus shows it.
void TOKWboxView::LostFocus() {
    TOKWbox::Focused = false;
    if (!IsTable) {
        if (IBoxFrameSet* fs = BoxFrameSet()) fs->EditStop(this);
    }
    if (IsTableCell() && Table) {
        if (auto* table = dynamic_cast<TDragCustomControl*>(Table)) table->SetSelected(false);
    }
    caret_->Show(false);
    dropCaret_->Show(false);
    mouseSelecting_ = keySelecting_ = mouseArmed_ = false;
}

// Puts the caret at the first body position. If the body begins with a table, the call repeats in
// its first cell, and in that cell's first cell if it begins with a table too, so the caret ends
// up in text.
void TOKWboxView::FocusAtStart() {
    ClearSelectionAndRepaint();
    const bool wasFocused = hasFocus();
    if (!TOKWbox::ReadOnly && !wasFocused && CanFocus()) setFocus(Qt::OtherFocusReason);
    BodyStart(Caret);
    const std::int32_t first = FirstBodyIndex();
    // The index can lie behind the last paragraph when the box has no body paragraph, hence the
    // bounds test before the access.
    if (ITableCells* table =
            first < std::int32_t(Paragraphs.size()) ? Paragraphs[std::size_t(first)]->TableOf() : nullptr) {
        if (auto* cell = dynamic_cast<TOKWboxView*>(table->CellAt(0, 0))) {
            cell->FocusAtStart();
            return;
        }
    }
    CaretShown = true;
    SyncCaret();
}

// The same descent as FocusAtStart without touching the focus. The result is the cell of this
// box's own table, even when the caret went on into a table nested inside it, and null when the
// caret stayed in this box.
TOKWbox* TOKWboxView::CaretToBodyStart() {
    ClearSelectionAndRepaint();
    BodyStart(Caret);
    SelAnchor = SelEnd = Caret;
    const std::int32_t first = FirstBodyIndex();
    if (first < std::int32_t(Paragraphs.size())) {
        if (ITableCells* table = Paragraphs[std::size_t(first)]->TableOf()) {
            if (auto* cell = dynamic_cast<TOKWboxView*>(table->CellAt(0, 0))) {
                cell->CaretToBodyStart();
                return cell;
            }
        }
    }
    return nullptr;
}

void TOKWboxView::FocusAndShowCaret() {
    if (!TOKWbox::ReadOnly && !IsUpdateLocked() && !hasFocus() && CanFocus()) setFocus(Qt::OtherFocusReason);
    // Set whether or not the focus was taken; SyncCaret still keeps the caret hidden in a box
    // without focus or in a read-only one.
    CaretShown = true;
    SyncCaret();
}

void TOKWboxView::RevealObject(TOKWoggetto* object) {
    if (!object) return;
    const auto* control = dynamic_cast<const IInlineControl*>(object->Visual());
    TTextPos pos;
    FindObjectPos(control, object, pos);
    // A negative index means that the object does not stand in this box's text; caret and
    // selection are then left alone.
    if (pos.ParaIndex < 0) return;
    ClearSelectionAndRepaint();
    // The caret goes behind the object, and both selection ends follow, so that a later
    // Shift+arrow does not start from an old anchor.
    CharRight(pos, Caret);
    SelAnchor = SelEnd = Caret;
    FocusAndShowCaret();
    // Needed besides SyncCaret, which scrolls only for a caret that may show; in a read-only box
    // the object would stay out of view.
    caret_->ScrollIntoView();
}

// A negative id means "no link here". Callers pass ids on unchecked and test only the object that
// comes back.
TOKWoggetto* TOKWboxView::LinkObject(std::int32_t linkId) const {
    if (linkId < 0) return nullptr;
    TOKWtesto* text = WorkingText();
    return text ? text->GetObjectByRef(linkId) : nullptr;
}

void TOKWboxView::FollowLink(std::int32_t linkId) {
    ClearSelectionAndRepaint();
    caret_->Show(false);
    TOKWoggetto* link = LinkObject(linkId);
    IBoxFrameSet* fs = BoxFrameSet();
    if (link && fs && fs->Enabled()) fs->PostLink(link, this);
}

// ---- selection ----

void TOKWboxView::RepaintRange(const TTextPos& a, const TTextPos& b) {
    // Works on ordered copies, so callers may pass anchor and end in either order. Resolving them
    // again gives the pixels of the present layout; if a position still has no height, the whole
    // box is repainted.
    TTextPos p = a, q = b;
    if (Before(q, p)) std::swap(p, q);
    if (p.ParaIndex < 0 || q.ParaIndex < 0) return;
    ResolvePos(p, p);
    ResolvePos(q, q);
    if (p.Height < 0 || q.Height < 0) {
        update();
        return;
    }
    if (p.ParaIndex == q.ParaIndex && p.LineIndex == q.LineIndex) {
        // One pixel is added on either side: for X 30 to 90 the columns 29 to 91 are repainted,
        // since a QRect made from two corners includes both.
        update(QRect(QPoint(p.X - 1, p.Top), QPoint(q.X + 1, p.Top + p.Height)));
    } else {
        // From the first line's top to the last line's bottom, the box's width:
        // every line in between changes its highlight wholly.
        update(QRect(0, p.Top, width(), q.Top + q.Height - p.Top + 1));
    }
    if (Page) Page->RefreshFloatingFrames();
}

// The old range is repainted before it is replaced and the new one after; left out, the old
// highlight would stay on screen. Equal ends leave no selection, and then the caret returns if the
// box has the focus.
void TOKWboxView::SetSelectionAndRepaint(TParaCharPos start, TParaCharPos end) {
    caret_->Show(false);
    if (HasSelection) RepaintRange(SelAnchor, SelEnd);
    SetSelection(start, end);
    if (!HasSelection && !TOKWbox::ReadOnly && hasFocus()) CaretShown = true;
    if (HasSelection) RepaintRange(SelAnchor, SelEnd);
    SyncCaret();
}

// Takes the body only; copied header and footer lines stay out of the selection.
void TOKWboxView::SelectAll() {
    TTextPos a, e;
    BodyStart(a);
    BodyEnd(e);
    SetSelectionAndRepaint(PC(a), PC(e));
}

// The repaint comes first because ClearSelection gives up the range. This also ends any mouse, key
// or drag gesture, so a caller that wants one of those flags must set it after this call.
void TOKWboxView::ClearSelectionAndRepaint() {
    if (HasSelection) RepaintRange(SelAnchor, SelEnd);
    ClearSelection();
    mouseSelecting_ = keySelecting_ = mouseArmed_ = dragPending_ = false;
}

// Takes away the highlight and leaves HasSelection and both ends alone, so that ShowSelection can
// bring the same selection back.
void TOKWboxView::HideSelection() {
    mouseSelecting_ = keySelecting_ = false;
    if (HasSelection || SelectionShown) {
        SelectionShown = false;
        RepaintRange(SelAnchor, SelEnd);
    }
}

void TOKWboxView::ShowSelection() {
    if (!HasSelection) return;
    SelectionShown = true;
    RepaintRange(SelAnchor, SelEnd);
}

// Selects the whole stretch of text that belongs to the link, wherever in it the caret stands, and
// returns its id. Without a link it returns -1 and changes nothing.
std::int32_t TOKWboxView::SelectLinkAtCaret() {
    const std::int32_t k = Caret.ParaIndex;
    if (k < 0 || k >= std::int32_t(Paragraphs.size())) return -1;
    int start = 0, stop = 0;
    const std::int32_t link = Paragraphs[std::size_t(k)]->LinkRangeAt(Caret.CharIndex, start, stop);
    if (link < 0) return -1;
    SetSelectionAndRepaint({k, start}, {k, stop});
    return link;
}

// An object takes one character place in the text, so one at character 4 is the selection 4 to 5.
// False means that the widget has no place in this text, which TakeFocusFromObject uses to
// recognise a free object.
bool TOKWboxView::SelectObject(QWidget* control) {
    auto* inl = dynamic_cast<IInlineControl*>(control);
    if (!inl || !inl->Object()) return false;
    TTextPos pos;
    FindObjectPos(inl, inl->Object(), pos);
    if (pos.ParaIndex < 0) return false;
    SetSelection({pos.ParaIndex, pos.CharIndex}, {pos.ParaIndex, pos.CharIndex + 1});
    update();
    ActivateInFrameSet();
    if (CanFocus()) setFocus(Qt::OtherFocusReason);
    return true;
}

namespace {

void WritePos(TStream& s, const TTextPos& p) {
    // Eight 32-bit fields: the paragraph is named by its index; the pointer
    // slot stays zero (a pointer means nothing once the text is re-read).
    const std::int32_t fields[8] = {0, p.ParaIndex, p.LineIndex, p.CharIndex, p.Top, p.Height, p.X, p.RightX};
    for (std::int32_t f : fields) WriteI32(s, f);
}

// Reads the fields in the order WritePos writes them and drops the first. The pointer is empty
// afterwards, so the position must go through ResolvePos before it is drawn. A short stream leaves
// p as it was.
bool ReadPos(TStream& s, TTextPos& p) {
    std::int32_t f[8];
    for (std::int32_t& v : f)
        if (!ReadI32(s, v)) return false;
    p = TTextPos();
    p.ParaIndex = f[1];
    p.LineIndex = f[2];
    p.CharIndex = f[3];
    p.Top = f[4];
    p.Height = f[5];
    p.X = f[6];
    p.RightX = f[7];
    return true;
}

}  // namespace

// Three flag bytes, three positions of 32 bytes each and one byte for the caret make 100 bytes.
// RestoreSelection reads them in exactly this order, so both change together.
void TOKWboxView::SaveSelection(TStream& stream) {
    const std::uint8_t head[3] = {std::uint8_t(HasSelection), std::uint8_t(SelectionShown),
                                  std::uint8_t(keySelecting_)};
    stream.Write(head, 3);
    WritePos(stream, SelAnchor);
    WritePos(stream, SelEnd);
    WritePos(stream, Caret);
    const std::uint8_t shown = caret_->Shown() ? 1 : 0;
    stream.Write(&shown, 1);
}

// Everything is read before anything is changed, so a stream that ends early leaves the present
// selection untouched.
void TOKWboxView::RestoreSelection(TStream& stream) {
    std::uint8_t head[3] = {0, 0, 0};
    if (stream.Read(head, 3) != 3) return;
    TTextPos anchor, end, caret;
    if (!ReadPos(stream, anchor) || !ReadPos(stream, end) || !ReadPos(stream, caret)) return;
    std::uint8_t shown = 0;
    if (stream.Read(&shown, 1) != 1) return;
    const std::int32_t n = std::int32_t(Paragraphs.size());
    // The text may have changed since the save. If either end names a paragraph that no longer
    // exists, the selection is dropped; a lost caret paragraph leaves Caret where it is.
    auto valid = [n](const TTextPos& p) { return p.ParaIndex >= 0 && p.ParaIndex < n; };
    HasSelection = head[0] && valid(anchor) && valid(end);
    SelectionShown = head[1] && HasSelection;
    keySelecting_ = head[2];
    if (HasSelection) {
        ResolvePos(anchor, SelAnchor);
        ResolvePos(end, SelEnd);
    }
    if (valid(caret)) ResolvePos(caret, Caret);
    CaretShown = shown;
    SyncCaret();
    update();
}

// Selects the whole body for a moment, since SelectionPlainText works on the selection, and then
// puts the user's selection back. SetSelection is used because nothing of this should show on
// screen.
void TOKWboxView::GetPlainText(std::string& text) {
    TMemoryStream saved;
    SaveSelection(saved);
    TTextPos a, e;
    BodyStart(a);
    BodyEnd(e);
    SetSelection(PC(a), PC(e));
    text = SelectionPlainText(*this);
    // Writing left the stream at its end; without going back, RestoreSelection would find nothing
    // to read and the whole body would stay selected.
    saved.SetPosition(0);
    RestoreSelection(saved);
}

// ---- clipboard ----

void TOKWboxView::CopyToClipboard() {
    TOKWTextAttributes* ta = GetTextAttributes();
    if (!ta || !HasSelection) return;
    TMemoryStream paste, rtf;
    TOKWoggetto* picture = nullptr;
    std::string text;
    {
        // The lock and the wait cursor cover the block only. It must be over before
        // ActivateInFrameSet, so that listeners meet an unlocked box.
        cmdkit::TBoxLock lock(*this);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        picture = CopyToStream(*this, paste, cmOutside);
        if (RtfFactory()) WriteSelection(*this, rtf, MakeConverter(RtfFactory()));
        text = CopyPlainText();
        const IBoxFrameSet* fs = BoxFrameSet();
        const bool wrapper = fs && fs->Wrapper();
        TRvClipboard& clip = RvClipboard();
        clip.Open();
        // For a wrapper only the plain text at the end goes out. Otherwise our own format is put
        // first, then its code page, the picture and RTF, all between one Open and one Close.
        if (!wrapper) {
            clip.PutStream(ObjectsClipFormat, paste);
            // The stream holds this hypertext's bytes: say in which code page.
            clip.PutStream(CodePageClipFormat, TMemoryStream(std::to_string(TextCodePage())));
            if (picture) {
                try {
                    if (TOKWpicture* pic = picture->GetPicture()) pic->CopyToClipboard();
                } catch (...) {
                    // The text copies all the same.
                }
            }
            if (rtf.Size() > 0) clip.PutStream(RtfClipFormat, rtf);
        }
        // The document's bytes are in its own code page, while the clipboard's text is UTF-8,
        // hence the two conversions.
        TMemoryStream plain(ToUtf8(ShownText(Hypertext, text)));
        clip.PutStream(QStringLiteral("text/plain"), plain);
        clip.Close();
        QGuiApplication::restoreOverrideCursor();
    }
    ActivateInFrameSet();
}

std::unique_ptr<IPasteConverter> TOKWboxView::MakeConverter(const TPasteConverterFactory& factory) {
    if (!factory) return nullptr;
    return factory(GetHypertext(), WorkingText(), UndoIndices());
}

// The result is in document bytes whichever way it is made. If the converter's output has no zero
// byte, find gives npos, and the smaller of the two lengths keeps the whole text.
std::string TOKWboxView::CopyPlainText() {
    if (!TextFactory()) return SelectionPlainText(*this);
    TMemoryStream out;
    WriteSelection(*this, out, MakeConverter(TextFactory()));
    std::string text = out.Bytes();
    // The converter ends its text with a zero byte, which the clipboard's
    // text does not carry.
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

void TOKWboxView::CutToClipboard() {
    CopyToClipboard();
    if (TOKWTextAttributes* ta = GetTextAttributes()) ta->DeleteSelection();
}

// Takes the first format that fits: our own, then an image, then RTF if it can be imported, then
// plain text. A wrapper accepts plain text only. Characters lost on the way are counted in every
// text path and reported once at the end.
void TOKWboxView::PasteFromClipboard() {
    TOKWTextAttributes* ta = GetTextAttributes();
    if (!ta || TOKWbox::ReadOnly) return;
    // True means that the caret stood in copied header or footer lines and has been moved into the
    // body, so it must be redrawn before text goes in.
    if (KeepCaretInBody()) {
        update();
        SyncCaret();
    }
    IBoxFrameSet* fs = BoxFrameSet();
    const bool wrapper = fs && fs->Wrapper();
    TRvClipboard& clip = RvClipboard();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const int codePage = TextCodePage();
    int unmapped = 0;
    auto pasteText = [&] {
        if (!mime || !mime->hasText()) return;
        // Letters the code page lacks come back already replaced by "?" and are counted in
        // unmapped.
        const std::string bytes = DocumentBytes(Hypertext, mime->text(), &unmapped);
        if (bytes.empty()) return;
        TMemoryStream source(bytes);
        if (TextFactory()) {
            PasteThroughConverter(*this, source, MakeConverter(TextFactory()), caption::ClipboardInsertion, wrapper);
        } else {
            TMemoryStream stream;
            PlainTextToPasteStream(bytes, stream);
            stream.SetPosition(0);
            PasteFromStream(*this, stream, wrapper ? caption::TextInWrapper : caption::ClipboardInsertion, false);
        }
    };

    pasteProgress_.Start();
    if (wrapper) {
        pasteText();
    } else {
        TMemoryStream stream;
        if (clip.GetStream(ObjectsClipFormat, stream) == 0) clip.GetStream(PictureClipFormat, stream);
        if (stream.Size() > 0) {
            // Our own format wins; a version this program does not read is
            // ignored without trying the other formats.
            std::int32_t version = 0;
            stream.SetPosition(0);
            if (ReadI32(stream, version) && (version == PasteVersionText || version == PasteVersionImage)) {
                // Reading the version moved the stream by four bytes; PasteFromStream expects the
                // version at the start.
                stream.SetPosition(0);
                const TPasteResult pasted =
                    PasteFromStream(*this, stream, caption::ClipboardInsertion, false, ClipboardCodePage());
                unmapped += pasted.Unmapped;
            }
        } else if (mime && mime->hasImage()) {
            pasteProgress_.StopDelay();
            if (fs) {
                std::function<void()> placed;
                if (TOKWoggetto* image = fs->ImageFromClipboard(&placed)) {
                    ta->InsertObject(image, true);
                    // The callback belongs to an image that is already in the text, so it runs
                    // after InsertObject.
                    if (placed) placed();
                }
            }
        } else if (clip.HasFormat(RtfClipFormat) && RtfFactory() && g_rtfCanImport) {
            pasteProgress_.ShowPasteProgress();
            TFTimeElapse* window = TPasteProgress::Window();
            if (window)
                window->LabelPhase->setText(QStringLiteral("The source application is rendering the clipboard..."));
            // The clipboard answers on this thread; the window stays up while
            // the source application renders its data.
            TMemoryStream rtf;
            clip.GetStream(RtfClipFormat, rtf);
            // The window may have been closed while the source application was rendering; its
            // closed state must not be overwritten.
            if (window && window->State != TFTimeElapse::StateClosed) window->State = TFTimeElapse::StateArrived;
            if (window) window->LabelPhase->setText(QStringLiteral("Importing, phase 1"));
            if (rtf.Size() > 0) {
                rtf.SetPosition(0);
                std::unique_ptr<IPasteConverter> converter = MakeConverter(RtfFactory());
                // Bookmarks of the text become anchors of this page, after
                // those it has, so its own links still find theirs.
                if (auto* page = dynamic_cast<TOKWpage*>(Page); page && converter)
                    converter->NumberAnchorsFrom(page->NextAnchorNumber());
                PasteThroughConverter(*this, rtf, std::move(converter), caption::ClipboardInsertion);
            }
        } else if (mime && mime->hasText()) {
            pasteProgress_.ShowPasteProgress();
            pasteText();
        }
    }
    // No branch above returns once the progress has started, so this line ends it in each case. A
    // new branch must keep to that.
    pasteProgress_.Finish();
    ActivateInFrameSet();
    // The text is 8-bit in the document's code page: say what it could not
    // hold rather than let "?" marks turn up unnoticed.
    if (unmapped > 0) ShowWarning(UnmappedPasteMessage(unmapped, codePage));
}

// ---- keys ----

void TOKWboxView::ScrollPage(int dx, int dy) {
    if (!Page) return;
    // The position never goes below 0: at 5, a step of -10 gives 0 and not -5.
    if (dx) Page->SetHScroll(Page->HScrollRange(), std::max(0, Page->HScrollPos() + dx));
    if (dy) Page->SetVScroll(Page->VScrollRange(), std::max(0, Page->VScrollPos() + dy));
}

// True means that the key is used up. False lets keyPressEvent go on and type the key's text,
// which is why C, V and X without Ctrl return false. During an update lock keys are swallowed.
bool TOKWboxView::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (IsUpdateLocked()) return true;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (TOKWbox::ReadOnly || TOKWbox::Locked) {
        // Paging leaves a margin of the old view visible, so the reader keeps the place. A very
        // low window still moves by 10.
        const int pageStep = std::max(Page ? Page->ClientHeight() - PageScrollMargin : 10, 10);
        switch (key) {
            case Qt::Key_PageUp: ScrollPage(0, -pageStep); return true;
            case Qt::Key_PageDown: ScrollPage(0, pageStep); return true;
            case Qt::Key_Left: ScrollPage(-10, 0); return true;
            case Qt::Key_Right: ScrollPage(10, 0); return true;
            case Qt::Key_Up: ScrollPage(0, -10); return true;
            case Qt::Key_Down: ScrollPage(0, 10); return true;
            case Qt::Key_C:
                if (ctrl) {
                    CopyToClipboard();
                    return true;
                }
                return false;
            default: return false;
        }
    }
    // The caret moves below set this when they run over the edge of a cell or into a table. A
    // value left from an earlier key would carry the caret to another cell.
    CellCrossing = ccNone;
    if (IsNavigationKey(key)) {
        NavigationKey(key, modifiers);
        return true;
    }
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Tab and Shift+Tab go from cell to cell; outside a table they do
            // nothing. Either way the key stays in the page: passed on, it
            // would move the focus into a tool bar.
            if (ctrl || alt) return false;
            if (IsTableCell()) TabToCell(key == Qt::Key_Backtab || shift);
            return true;
        case Qt::Key_Backspace: {
            if (ctrl || shift || alt) return true;
            if (HasSelection) {
                // A selection goes as a whole, as Delete does.
                DeleteAtCaret();
                return true;
            }
            TTextPos moved;
            CharLeft(Caret, moved);
            // The caret did not move, so it is at the very start and there is nothing before it to
            // delete.
            if (moved.ParaIndex == Caret.ParaIndex && moved.CharIndex == Caret.CharIndex) return true;
            if (CellCrossing != ccNone) {
                // Stepping back into a table: nothing to delete.
                CellCrossing = ccNone;
                return true;
            }
            // Backspace is a Delete from one place further left: with the caret at 3 in "abc" it
            // goes to 2 and the "c" is deleted. From the start of a paragraph it goes to the end
            // of the one before, and the two are joined.
            Caret = moved;
            DeleteAtCaret();
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (TOKWTextAttributes* ta = GetTextAttributes()) ta->InsertParagraphBreak();
            ActivateInFrameSet();
            return true;
        case Qt::Key_Delete:
            // Shift+Delete cuts and plain Delete deletes. With Ctrl the key does nothing but still
            // counts as used.
            if (shift && !ctrl) {
                CutToClipboard();
            } else if (!ctrl) {
                DeleteAtCaret();
            }
            return true;
        case Qt::Key_C:
            if (!ctrl) return false;
            CopyToClipboard();
            return true;
        case Qt::Key_V:
            if (!ctrl) return false;
            PasteFromClipboard();
            return true;
        case Qt::Key_X:
            if (!ctrl) return false;
            CutToClipboard();
            return true;
        case Qt::Key_F2: FollowLinkAtCaret(); return true;
        default: return false;
    }
}

namespace {

// A page object of `box` that holds the focus (it shows its handles) hands it
// to the box: an inline one becomes the box's selection, as SelectObject
// makes it, so that a caret move starts from it; a free one, which has no
// place in the text, just loses it. A focus in a table (or one of its cells)
// is that box's own.
void TakeFocusFromObject(TOKWboxView& box) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == &box || !box.isAncestorOf(focused)) return;
    QWidget* object = focused;
    // The focus may be in a field deep inside the object, so this climbs to the direct child of
    // the box, which is the object's own widget. It always ends there, because the box was just
    // found to be an ancestor.
    for (;; object = object->parentWidget()) {
        if (dynamic_cast<TOKWboxView*>(object)) return;
        if (object->parentWidget() == &box) break;
    }
    if (!box.SelectObject(object) && box.CanFocus()) box.setFocus(Qt::OtherFocusReason);
}

}  // namespace

void TOKWboxView::NavigationKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Every key that moves the caret ends an object's selection. A page
    // object leaves these keys to the box it stands in: were the focus left
    // on it, its handles would stay drawn with the caret elsewhere, and a
    // key typed later would still act on it. An inline object becomes the
    // box's selection first, so that the caret moves from it as from any
    // selection.
    TakeFocusFromObject(*this);
    TTextPos from = Caret, to;
    // Without Shift a selection first collapses to the edge the key moves
    // toward: Left and Right stop there, the other keys move on from it
    // (Home from the start of the selection still goes to its line start).
    const bool collapse = !shift && SelectionShown && HasSelection;
    // With characters 3 to 7 selected, Left ends at 3 and Right at 7, while Home starts from 3 and
    // End from 7.
    if (collapse) from = MovesBackward(key) ? SelStartPos() : SelEndPos();
    switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            to = from;
            // In an editable box a page is eleven line steps, whatever the height of the window.
            for (int i = 0; i < 11; ++i) {
                TTextPos next;
                if (key == Qt::Key_PageUp)
                    LineUp(to, next);
                else
                    LineDown(to, next);
                to = next;
            }
            break;
        case Qt::Key_End:
            if (ctrl)
                BodyEnd(to);
            else
                LineEnd(from, to);
            break;
        case Qt::Key_Home:
            if (ctrl)
                BodyStart(to);
            else
                LineStart(from, to);
            break;
        case Qt::Key_Left:
            if (ctrl)
                WordLeft(from, false, to);
            else
                CharLeft(from, to);
            break;
        case Qt::Key_Right:
            if (ctrl)
                WordRight(from, false, to);
            else
                CharRight(from, to);
            break;
        case Qt::Key_Up:
            if (ctrl)
                ParagraphUp(from, to);
            else
                LineUp(from, to);
            break;
        case Qt::Key_Down:
            if (ctrl)
                ParagraphDown(from, to);
            else
                LineDown(from, to);
            break;
        default: return;
    }
    // The move found no place to go; caret and selection stay, and the key counts as used.
    if (to.ParaIndex < 0) return;

    // Says whether the move ran over a cell's edge or into a table. The branches below clear this
    // copy when the key only changed or ended a selection, so that it does not also change the
    // box.
    std::uint8_t code = CellCrossing;
    if (shift) {
        if (keySelecting_ && HasSelection) {
            // The anchor stays and only the end moves, so repainting the stretch between the old
            // and the new end is enough, whether the selection grows or shrinks.
            const TTextPos oldEnd = SelEnd;
            SelEnd = to;
            Caret = to;
            HasSelection = !(SelAnchor.ParaIndex == SelEnd.ParaIndex && SelAnchor.CharIndex == SelEnd.CharIndex);
            SelectionShown = HasSelection;
            RepaintRange(oldEnd, to);
            caret_->SetPos(to);
            caret_->ScrollIntoView();
        } else {
            caret_->PlaceAt(to, false);
            if (HasSelection) RepaintRange(SelAnchor, SelEnd);
            keySelecting_ = true;
            // The anchor is where the caret stood before this key. Later Shift keys take the other
            // branch and leave it alone.
            SelAnchor = from;
            SelEnd = to;
            Caret = to;
            HasSelection = !(from.ParaIndex == to.ParaIndex && from.CharIndex == to.CharIndex);
            SelectionShown = HasSelection;
            CaretShown = false;
            caret_->Show(false);
            RepaintRange(SelAnchor, SelEnd);
            caret_->SetPos(to);
            caret_->ScrollIntoView();
        }
        code = ccNone;
        CellCrossing = ccNone;
        // The end has come back to the anchor: this is a plain caret again, and the next Shift key
        // starts a new selection.
        if (!HasSelection) {
            keySelecting_ = false;
            CaretShown = true;
        }
    } else {
        if (collapse) {
            // Left and Right only end the selection and stop at its edge; the step computed above
            // is given up.
            if (key == Qt::Key_Left || key == Qt::Key_Right) to = from;
            ClearSelectionAndRepaint();
            code = ccNone;
        } else if (HasSelection) {
            // A selection not shown ends too: the caret moves, and typing
            // must not replace text (or an object) away from it.
            ClearSelectionAndRepaint();
        }
        keySelecting_ = false;
        Caret = to;
        SelAnchor = SelEnd = to;
        CaretShown = true;
    }
    EndTypingRuns();
    SyncCaret();
    if (!shift && caret_->Shown()) caret_->KeepInView();
    CrossAfterMove(code);
}

// Uses the codes for a caret that runs out of the cell at the left or right, so Tab moves as the
// arrow keys do at the edge, but from anywhere in the text.
void TOKWboxView::TabToCell(bool backward) {
    if (HasSelection) ClearSelectionAndRepaint();
    keySelecting_ = false;
    EndTypingRuns();
    CrossAfterMove(backward ? ccLeftOut : ccRightOut);
}

void TOKWboxView::CrossAfterMove(std::uint8_t code) {
    // Leaving makes sense only inside a table cell; a code for entering a table goes on from any
    // box.
    if (code >= ccLeftOut && code <= ccDownOut && !IsTableCell()) code = ccNone;
    if (code == ccNone) {
        ActivateInFrameSet();
        return;
    }
    const TCellMove move = CrossCell(code);
    auto* target = dynamic_cast<TOKWboxView*>(move.Box);
    // There is no cell to go to, so the caret stays in this box, which is reported as usual.
    if (!target) {
        ActivateInFrameSet();
        return;
    }
    CellCrossing = ccNone;
    caret_->Show(false);
    target->ClearSelectionAndRepaint();
    // The box entered types and deletes in steps of their own, whatever it
    // did before the caret left it.
    target->EndTypingRuns();
    // The position is set before the focus moves, because GotFocus shows and scrolls to whatever
    // caret the target has at that time.
    target->Caret = move.Pos;
    target->SelAnchor = target->SelEnd = move.Pos;
    target->CaretShown = true;
    if (target->CanFocus()) target->setFocus(Qt::OtherFocusReason);
    target->SyncCaret();
    target->ActivateInFrameSet();
}

void TOKWboxView::DeleteAtCaret() {
    TOKWTextAttributes* ta = GetTextAttributes();
    if (!ta) return;
    if (HasSelection) {
        ta->DeleteSelection();
        // Deleting a selection is a step of its own, so a Delete pressed next must not count as
        // part of a run.
        ta->Deleting = false;
        keySelecting_ = false;
        ActivateInFrameSet();
        return;
    }
    const TParaCharPos at = PC(Caret);
    if (at.Para < 0 || at.Para >= std::int32_t(Paragraphs.size())) return;
    TParaCharPos end{at.Para, at.Char + 1};
    // At the end of a paragraph the range reaches to the start of the next: from the end of
    // paragraph 2 to 3, 0, which joins the two. At the end of the last body paragraph nothing is
    // deleted, since only lines outside the body can follow.
    if (IsAtParagraphEnd(at)) {
        if (IsInLastBodyParagraph(at)) return;
        end = {at.Para + 1, 0};
    }
    ta->EndRunsOvertaken();
    // Noted before the deletion opens the run, so that a held Delete key tells the frameset once
    // and not for every character.
    const bool first = !ta->Deleting;
    SetSelectionInRun(at, end);
    ta->DeleteSelection();
    if (first) ActivateInFrameSet();
}

void TOKWboxView::OpenLink(TOKWoggetto* link) {
    if (!link) return;
    if (link->Kind() == internetLink) {
        // Web and mail addresses open straight away; everything else goes to
        // the frameset's owner, which follows it through the link policy.
        const std::string target = link->LinkAddress();
        if (IsWebAddress(target)) {
            // As the policy hands it on (a mail address without attachments).
            const TLaunchRequest request = DecideLink(target, TLinkPlace{});
            OpenWithDesktop(ShownText(Hypertext, request.Target));
            return;
        }
    }
    // Only links handed to the frameset come this far. A web or mail address has returned above,
    // with selection and caret left as they were.
    ClearSelectionAndRepaint();
    caret_->Show(false);
    IBoxFrameSet* fs = BoxFrameSet();
    if (fs && fs->Enabled()) fs->PostLink(link, this);
}

void TOKWboxView::FollowLinkAtCaret() {
    const std::int32_t k = Caret.ParaIndex;
    if (k < 0 || k >= std::int32_t(Paragraphs.size())) return;
    const TOKWparag& p = *Paragraphs[std::size_t(k)];
    if (p.Text.empty()) return;
    int at = std::clamp(Caret.CharIndex, 0, int(p.Text.size()));
    // A caret behind the last character counts as being on it: in a text of 5, position 5 becomes
    // 4. Without a link there, LinkObject gives null and OpenLink does nothing.
    if (at >= int(p.Text.size())) at = int(p.Text.size()) - 1;
    OpenLink(LinkObject(p.Chars.LinkIdAt(std::size_t(at))));
}

// Takes one byte in the document's code page, not a Unicode value; TypeText does the conversion.
// Control characters are refused, as line breaks and tabs have their own handling in KeyDown.
void TOKWboxView::KeyPress(unsigned char ch) {
    if (IsUpdateLocked() || TOKWbox::ReadOnly || TOKWbox::Locked || ch < 32) return;
    TOKWTextAttributes* ta = GetTextAttributes();
    if (!ta) return;
    ta->EndRunsOvertaken();
    // Asked before the letter goes in: only the first letter of a typing run tells the frameset,
    // so that fast typing does not notify it each time.
    const bool runOpen = ta->Typing && !CaretOnObject();
    if (IBoxFrameSet* fs = BoxFrameSet()) ta->AutoEngQuote = fs->TypographicQuotes();
    if (ta->InsertChar(ch)) CaretShown = true;
    CaretRight();
    keySelecting_ = false;
    if (!runOpen) ActivateInFrameSet();
    SyncCaret();
}

void TOKWboxView::TypeText(const QString& text) {
    // Letter by letter (a letter outside the Basic Multilingual Plane is two
    // UTF-16 units), each as the hypertext's byte.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString letter = text.mid(i, n);
        // Together with the loop's own step this passes both halves of a surrogate pair: from 4 it
        // goes to 5 here and to 6 in the loop.
        i += n - 1;
        if (letter[0].unicode() < 32) continue;
        int unmapped = 0;
        const std::string byte = DocumentBytes(Hypertext, letter, &unmapped);
        // KeyPress takes exactly one byte, so a letter that is missing from the code page, or that
        // does not become one byte, is refused with a beep rather than typed as "?".
        if (unmapped > 0 || byte.size() != 1) {
            QApplication::beep();
            // A note in the window's status bar says why nothing appeared.
            QStatusTipEvent note(UnmappedTypingNote(letter, TextCodePage()));
            QCoreApplication::sendEvent(this, &note);
            continue;
        }
        KeyPress(static_cast<unsigned char>(byte[0]));
    }
}

void TOKWboxView::keyPressEvent(QKeyEvent* event) {
    if (IsUpdateLocked()) {
        event->accept();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // A key never goes into copied header or footer lines; copying from
    // them and a modifier alone leave the caret where it is.
    const bool copying = (mods & Qt::ControlModifier) && (key == Qt::Key_C || key == Qt::Key_Insert);
    const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
    if (!TOKWbox::ReadOnly && !copying && !modifier && KeepCaretInBody()) {
        update();
        SyncCaret();
    }
    if (KeyDown(key, mods)) {
        event->accept();
        return;
    }
    // Ctrl together with Alt does not count as Ctrl, because Windows reports AltGr that way, and
    // the characters typed with it must get in.
    const bool ctrl = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    const QString text = event->text();
    if (!ctrl && !text.isEmpty() && text.at(0).unicode() >= 32 && !TOKWbox::ReadOnly && !TOKWbox::Locked) {
        TypeText(text);
        event->accept();
        return;
    }
    TDragCustomControl::keyPressEvent(event);
}

void TOKWboxView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && !TOKWbox::ReadOnly && KeepCaretInBody()) {
        update();
        SyncCaret();
    }
    // Only committed text enters the document; text still being composed is not drawn in the box.
    // Read-only and locked boxes are turned away in KeyPress.
    if (!event->commitString().isEmpty()) TypeText(event->commitString());
    event->accept();
}

QVariant TOKWboxView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method places its candidate window by this rectangle, so it follows the model's
    // caret. A caret without height still gives one pixel.
    if (query == Qt::ImCursorRectangle)
        return QRect(Caret.X, Caret.Top, TOKWcursor::CaretWidth, std::max(Caret.Height, 1));
    if (query == Qt::ImEnabled) return !TOKWbox::ReadOnly && !TOKWbox::Locked;
    return TDragCustomControl::inputMethodQuery(query);
}

// ---- mouse ----

TTextPos TOKWboxView::PosAt(TParRange range, QPoint point) const {
    // The range limits which paragraphs can be hit: the body only, or copied header and footer
    // lines too. A negative ParaIndex in the result means that no position was found.
    TTextPos pos;
    PosFromPoint(range, point.x(), point.y(), pos);
    return pos;
}

void TOKWboxView::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point) {
    noPressYet_ = false;
    // After a double click presses are ignored until the release, where MouseUp does the work and
    // clears the flag.
    if (IsUpdateLocked() || dblClickSeen_) return;
    const TTextPos body = PosAt(TParRange::Body, point);
    const TTextPos all = PosAt(TParRange::All, point);
    if (all.ParaIndex < 0 || !all.Parag) return;
    const std::uint8_t pressedKind = body.Parag ? body.Parag->Kind : all.Parag->Kind;
    // Moves that extend a selection search in this range, so a selection begun in the body stays
    // in the body wherever the pointer goes.
    pressedRange_ = pressedKind == pkBody ? TParRange::Body : TParRange::None;
    // Both searches must give the same body paragraph; that tells a point in body text from one
    // beside it for which the body search gave another paragraph.
    const bool inBody = body.ParaIndex >= 0 && body.Parag && body.Parag->Kind == pkBody && all.Parag == body.Parag;
    // A read-only box takes presses anywhere, an editable one only in its body, a locked one none.
    if (!(TOKWbox::ReadOnly || (!TOKWbox::Locked && inBody))) return;
    const TTextPos pos = TOKWbox::ReadOnly ? all : body;
    Caret = pos;
    dragPending_ = false;
    if (HasSelection) {
        // A press on a selected character keeps the selection, because it may be the start of
        // dragging it. Anywhere else a press clears it, except with the right button, whose menu
        // may act on it.
        if (!TOKWbox::ReadOnly && IsOverChar(point.x(), point.y(), pos) && IsInSelection(pos)) {
            if (!hasFocus() && CanFocus()) setFocus(Qt::MouseFocusReason);
            dragPending_ = true;
            pressButton_ = button;
        } else if (button != Qt::RightButton) {
            ClearSelectionAndRepaint();
        }
    }
    mouseSelecting_ = keySelecting_ = false;
    // Arms the gesture that MouseMove turns into a selection or a drag once the pointer has gone
    // far enough. A right press outside the selection arms nothing.
    if (!(button == Qt::RightButton && !dragPending_)) {
        pressPoint_ = point;
        pressPos_ = pos;
        mouseArmed_ = true;
        if (!dragPending_) {
            SelAnchor = SelEnd = pos;
            if (!hasFocus() && CanFocus()) setFocus(Qt::MouseFocusReason);
        }
        CaretShown = false;
        caret_->Show(false);
    }
    (void)shift;
}

void TOKWboxView::MouseMove(Qt::KeyboardModifiers shift, QPoint point) {
    if (IsUpdateLocked() || dblClickSeen_ || g_dragSource) return;
    TTextPos pos;
    if (TOKWbox::ReadOnly) {
        pos = PosAt(TParRange::All, point);
    } else if (mouseArmed_) {
        // Until the threshold is passed this stays at the pressed character, or one to its right
        // if the pointer went right: pressed at 5 it is 6 with the pointer at 8, and 5 with the
        // pointer at 3. It becomes the anchor.
        pos = pressPos_;
        const TTextPos hit = PosAt(pressedRange_, point);
        if (hit.ParaIndex == pressPos_.ParaIndex && hit.CharIndex > pressPos_.CharIndex) CharRight(pressPos_, pos);
    } else if (mouseSelecting_) {
        pos = PosAt(pressedRange_, point);
    } else {
        pos = PosAt(TParRange::All, point);
    }
    if (pos.ParaIndex < 0 || Paragraphs.empty()) return;

    // Each axis is tested by itself and must exceed the threshold, so the small shake of a normal
    // click starts neither a selection nor a drag.
    if (mouseArmed_ && (std::abs(point.x() - pressPoint_.x()) > DragThreshold ||
                        std::abs(point.y() - pressPoint_.y()) > DragThreshold)) {
        mouseArmed_ = false;
        if (dragPending_) {
            dragShift_ = shift;
            g_dragButton = pressButton_;
            g_dragShift = shift;
            lastDragOver_ = nullptr;
            if (DragStarter()) {
                DragStarter()(*this);
            } else {
                // Set only while exec runs its own event loop; the drop handlers find the source
                // box through it.
                g_dragSource = this;
                auto* drag = new QDrag(this);
                auto* mime = new QMimeData;
                // The content is a mere marker, as the target box takes the text from the source
                // box itself. The plain text beside it is for other programs.
                mime->setData(FromUtf8(BoxDragFormat), QByteArray("1"));
                mime->setText(ShownText(Hypertext, SelectionPlainText(*this)));
                drag->setMimeData(mime);
                // The result is not used: in a move between boxes, DropInsert has already taken
                // the text out of the source.
                drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
                g_dragSource = nullptr;
                dragPending_ = false;
            }
            return;
        }
        if (!TOKWbox::ReadOnly) {
            if (HasSelection) RepaintRange(SelAnchor, SelEnd);
            mouseSelecting_ = true;
            SelAnchor = SelEnd = pos;
            HasSelection = false;
            SelectionShown = true;
            EndTypingRuns();
            ActivateInFrameSet();
            if (IBoxFrameSet* fs = BoxFrameSet()) fs->NoteLastActiveBox(this);
        }
    }
    if (mouseSelecting_) {
        pressPoint_ = point;
        // Only the stretch between the old and the new end changes its highlight, so only that is
        // repainted.
        const TTextPos oldEnd = SelEnd;
        SelEnd = pos;
        HasSelection = !(SelAnchor.ParaIndex == SelEnd.ParaIndex && SelAnchor.CharIndex == SelEnd.CharIndex);
        RepaintRange(oldEnd, pos);
        Caret = pos;
        caret_->SetPos(pos);
        caret_->ScrollIntoView();
        return;
    }
    if (mouseArmed_) return;
    // Hovering: the cursor and the hint follow the link under the pointer.
    const TTextPos over = PosAt(TParRange::All, point);
    const bool onChar = over.ParaIndex >= 0 && IsOverChar(point.x(), point.y(), over);
    const std::int32_t link = onChar ? LinkAtPos(over) : -1;
    const bool outsideBody = over.Parag && over.Parag->Kind != pkBody;
    const bool overSelection = HasSelection && onChar && IsInSelection(over);
    if (link < 0) {
        hintLink_ = -1;
        setToolTip(QString());
        if (TOKWbox::ReadOnly || outsideBody)
            setCursor(Qt::ArrowCursor);
        else if (overSelection)
            setCursor(Qt::DragMoveCursor);
        else
            setCursor(Qt::IBeamCursor);
        return;
    }
    if (overSelection && !TOKWbox::ReadOnly)
        setCursor(Qt::DragMoveCursor);
    else
        setCursor(Qt::PointingHandCursor);
    // The tip is set when the pointer reaches another link, not at every move over the same one.
    if (link != hintLink_ || toolTip().isEmpty()) {
        hintLink_ = link;
        if (TOKWoggetto* object = LinkObject(link)) setToolTip(ShownText(Hypertext, object->GetDescription()));
    }
}

void TOKWboxView::DblClick() { dblClickSeen_ = true; }

void TOKWboxView::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint point) {
    // Kept for ShowPopup, which opens its menu there; the box may have scrolled or moved by then.
    mouseUpGlobal_ = mapToGlobal(point);
    if (dblClickSeen_) {
        dblClickSeen_ = false;
        const TTextPos over = PosAt(TParRange::All, point);
        const bool onChar = over.ParaIndex >= 0 && IsOverChar(point.x(), point.y(), over);
        const std::int32_t link = onChar ? LinkAtPos(over) : -1;
        // A double click on a link follows it; elsewhere it selects the word, from its left to its
        // right boundary.
        if (link >= 0 && !HasSelection) {
            OpenLink(LinkObject(link));
        } else if (!IsUpdateLocked() && over.ParaIndex >= 0) {
            TTextPos a, e;
            WordLeft(over, true, a);
            WordRight(over, true, e);
            caret_->Show(false);
            SetSelectionAndRepaint(PC(a), PC(e));
            Caret = a;
            EndTypingRuns();
            ActivateInFrameSet();
        }
        mouseArmed_ = dragPending_ = false;
        return;
    }
    // A release is ignored until the box has had its first press: such a release ends a click that
    // began somewhere else.
    if (IsUpdateLocked() || g_dragSource || noPressYet_) return;
    dragPending_ = false;
    mouseArmed_ = false;
    if (mouseSelecting_) {
        mouseSelecting_ = false;
        // Lets a following Shift+arrow extend the selection made with the mouse from its anchor
        // instead of starting a new one.
        keySelecting_ = true;
        HasSelection = !(SelAnchor.ParaIndex == SelEnd.ParaIndex && SelAnchor.CharIndex == SelEnd.CharIndex);
    }
    IBoxFrameSet* fs = BoxFrameSet();
    if (!HasSelection) {
        if (TOKWbox::ReadOnly || TOKWbox::Locked || button == Qt::RightButton) {
            const TTextPos over = PosAt(TParRange::All, point);
            const bool onChar = over.ParaIndex >= 0 && IsOverChar(point.x(), point.y(), over);
            const std::int32_t link = onChar ? LinkAtPos(over) : -1;
            if (link < 0) {
                if (TOKWbox::ReadOnly && fs) fs->Click(this);
                ShowPopup(TTextPopup::Text, point, button);
            } else {
                if (!TOKWbox::ReadOnly && !hasFocus() && CanFocus()) setFocus(Qt::MouseFocusReason);
                TOKWoggetto* object = LinkObject(link);
                if (TOKWbox::ReadOnly) {
                    OpenLink(object);
                } else if (object) {
                    const int kind = object->Kind();
                    if (kind == testoHtml || kind == internetLink || kind == genLink || kind == speclink) {
                        // The menu's commands work on the current link, so it is set before the
                        // menu opens.
                        if (fs) fs->SetCurrentLink(object);
                        hintLink_ = -1;
                        setToolTip(QString());
                    }
                    if (kind == testoHtml || kind == internetLink || kind == genLink) {
                        ClearSelectionAndRepaint();
                        Caret = over;
                        ShowPopup(TTextPopup::GenLink, point, button);
                    } else if (kind == speclink) {
                        ShowPopup(TTextPopup::SpecLink, point, button);
                    } else {
                        OpenLink(object);
                    }
                }
            }
        } else {
            // A plain click in an editable box only places the caret, even on a link; following it
            // takes a double click, F2 or the menu.
            ClearSelectionAndRepaint();
            Caret = PosAt(pressedRange_, point);
        }
        if (!TOKWbox::ReadOnly && !TOKWbox::Locked) {
            CaretShown = true;
        } else {
            CaretShown = false;
        }
    } else if (button == Qt::RightButton) {
        ShowPopup(TTextPopup::Text, point, button);
    }
    SyncCaret();
    EndTypingRuns();
    // A locked box in an editable page does not become the active one through a click.
    if (!(TOKWbox::Locked && !TOKWbox::ReadOnly)) ActivateInFrameSet();
    if (fs) fs->NoteLastActiveBox(this);
    (void)shift;
}

void TOKWboxView::mousePressEvent(QMouseEvent* event) {
    MouseDown(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void TOKWboxView::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(event->modifiers(), event->position().toPoint());
    event->accept();
}

void TOKWboxView::mouseReleaseEvent(QMouseEvent* event) {
    MouseUp(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void TOKWboxView::mouseDoubleClickEvent(QMouseEvent* event) {
    DblClick();
    event->accept();
}

// ---- pop-up menus ----

void TOKWboxView::ShowPopup(TTextPopup kind, QPoint point, Qt::MouseButton button) {
    // Menus belong to the right button: a left click on a read-only or
    // locked box only clicks.
    if (button != Qt::RightButton || IsTable) return;
    IBoxFrameSet* fs = BoxFrameSet();
    const TTextPos over = PosAt(TParRange::All, point);
    QMenu* menu = nullptr;
    std::unique_ptr<QMenu> spellMenu;
    // A locked box, or a header or footer line in an editable one, gets the menu for inactive
    // text. After that a misspelled word goes before the link menus and the box's own.
    if (!TOKWbox::ReadOnly && (TOKWbox::Locked || (over.Parag && over.Parag->Kind != pkBody))) {
        menu = fs ? fs->PopupInactive() : nullptr;
    } else if (const TSpellMarks::TRun* run = over.Parag && over.CharIndex >= 0
                                                  ? over.Parag->SpellMarker.RunAt(std::size_t(over.CharIndex))
                                                  : nullptr) {
        const int a = int(run->Start), e = int(run->End);
        // Place and word are kept in members because the menu's actions run later and take them
        // from there. A mark from 4 to 9 gives a word of five bytes.
        spellStart_ = {over.ParaIndex, a};
        spellEnd_ = {over.ParaIndex, e};
        spellWord_ = over.Parag->Text.substr(std::size_t(a), std::size_t(e - a));
        menu = fs ? fs->PopupSpell() : nullptr;
        if (!menu) {
            // Lives until the end of this method, so its actions have run before it is freed.
            spellMenu = std::make_unique<QMenu>(this);
            menu = spellMenu.get();
        }
        BuildSpellMenu(*menu);
    } else if (kind == TTextPopup::Text) {
        menu = PopupMenu;
    } else if (kind == TTextPopup::SpecLink) {
        menu = fs ? fs->PopupSpecLink() : nullptr;
    } else {
        menu = fs ? fs->PopupGenLink() : nullptr;
    }
    if (menu) RunMenu(*menu, mouseUpGlobal_, this);
    // After the menu the keyboard goes back to the box; from a locked box it goes to the page's
    // body, where typing is possible.
    if (!TOKWbox::ReadOnly) {
        if (!TOKWbox::Locked) {
            if (!hasFocus() && CanFocus()) setFocus(Qt::OtherFocusReason);
        } else if (Page) {
            if (auto* body = dynamic_cast<TOKWboxView*>(Page->WorkingText() ? Page->WorkingText()->Visual() : nullptr))
                body->FocusAndShowCaret();
        }
    }
}

void TOKWboxView::BuildSpellMenu(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        // The frameset's menu is used again each time, so the entries of the last word go and only
        // those with the number 10 stay. The type is tested as well, because a suggestion "10",
        // stored as bytes, would also convert to 10.
        if (action->data().toInt() == 10 && action->data().typeId() == QMetaType::Int) continue;
        menu.removeAction(action);
        // Only actions the menu owns are deleted; those of another owner are just taken out.
        if (action->parent() == &menu) delete action;
    }
    std::vector<std::string> suggestions;
    if (IBoxFrameSet* fs = BoxFrameSet())
        if (TRvSpellChecker* checker = fs->LinkedSpellChecker()) checker->GetSuggestions(spellWord_, suggestions);
    QList<QAction*> top;
    for (const std::string& s : suggestions) {
        auto* action = new QAction(ShownText(Hypertext, s), &menu);
        // The replacement travels in the data: a caption may gain an
        // accelerator ampersand on its way through the menu.
        action->setData(QByteArray(s.data(), qsizetype(s.size())));
        connect(action, &QAction::triggered, this, [this, s] { ReplaceWithSuggestion(s); });
        top << action;
    }
    if (suggestions.empty()) {
        auto* none = new QAction(QStringLiteral("(no suggestions)"), &menu);
        none->setEnabled(false);
        top << none;
    }
    auto* separator = new QAction(&menu);
    separator->setSeparator(true);
    top << separator;
    // The suggestions go before the entries that stayed and the fixed commands after them. With an
    // empty menu this is null, and insertActions then appends.
    QAction* before = menu.actions().isEmpty() ? nullptr : menu.actions().first();
    menu.insertActions(before, top);
    // The numbers are those SpellCommand switches on; 2 is the separator and has no command.
    for (int tag = 0; tag < 4; ++tag) {
        auto* action = new QAction(FromUtf8(SpellMenuTexts[std::size_t(tag)]), &menu);
        if (tag == 2) {
            action->setSeparator(true);
        } else {
            action->setData(tag);
            if (tag == 3) action->setShortcut(QKeySequence(Qt::Key_F7));
            connect(action, &QAction::triggered, this, [this, tag] { SpellCommand(tag); });
        }
        menu.addAction(action);
    }
}

// A negative paragraph means that no misspelled word has been clicked yet. Otherwise the
// remembered range is selected and then replaced, so the whole word goes at once.
void TOKWboxView::ReplaceWithSuggestion(const std::string& word) {
    if (spellStart_.Para < 0) return;
    SetSelectionAndRepaint(spellStart_, spellEnd_);
    if (TOKWTextAttributes* ta = GetTextAttributes()) ta->ReplaceSelection(word);
}

void TOKWboxView::SpellCommand(int tag) {
    IBoxFrameSet* fs = BoxFrameSet();
    TRvSpellChecker* checker = fs ? fs->LinkedSpellChecker() : nullptr;
    switch (tag) {
        case 0:
            if (checker) checker->IgnoreAll(spellWord_);
            break;
        case 1:
            if (checker) checker->AddToUserDictionary(spellWord_);
            break;
        case 3:
            if (fs) fs->SpellCheckFrom(this, spellStart_);
            break;
        default: return;
    }
    // After ignoring or learning a word everything is checked again, so that its marks disappear
    // in other places too.
    if (Page) Page->StartSpellTimer(TSpellCheckMode::Every);
    if (fs) fs->FocusFrameSet();
}

// ---- drag and drop ----

void TOKWboxView::DragOverBox(TOKWboxView* source, QPoint point, bool& accept) {
    // Refusing leaves accept as the caller set it. The flag keeps out a second call that arrives
    // while the page is being scrolled below.
    if (inDragOver_ || !source || source->IsTable || IsTable) return;
    inDragOver_ = true;
    accept = true;
    TTextPos pos = PosAt(TParRange::Body, point);
    if (source->lastDragOver_ != this) {
        source->lastDragOver_ = this;
        caret_->Show(false);
    }
    // Within its own box the source uses dropCaret_ and leaves the text caret alone; any other box
    // shows its own caret at the drop place.
    TOKWcursor* shown = source == this ? dropCaret_ : caret_;
    shown->SetPos(pos);
    // Near an edge the page scrolls toward it, by half of how far the
    // pointer went into the 30-pixel margin.
    if (Page && !IsTableCell()) {
        // Turns the box's coordinates into those of the visible window. At 10 pixels from the top
        // the page scrolls up by (30 - 10) / 2 = 10; at 29 the half of 1 is 0 and nothing moves.
        const int cx = point.x() - Page->HScrollPos() + Left();
        const int cy = point.y() - Page->VScrollPos() + Top();
        const int margin = 30;
        int dx = 0, dy = 0;
        if (cx < margin) dx = -(margin - cx) / 2;
        if (cx > Page->ClientWidth() - margin) dx = (cx - (Page->ClientWidth() - margin)) / 2;
        if (cy < margin) dy = -(margin - cy) / 2;
        if (cy > Page->ClientHeight() - margin) dy = (cy - (Page->ClientHeight() - margin)) / 2;
        if (dx || dy) {
            ScrollPage(dx, dy);
            // Scrolling moves the box under the pointer, so the widget is placed again and the
            // position searched anew.
            SyncGeometry();
            pos = PosAt(TParRange::Body, point);
            shown->SetPos(pos);
        }
    }
    if (source == this && IsInSelection(pos)) accept = false;
    inDragOver_ = false;
}

void TOKWboxView::DragDropBox(TOKWboxView* source, QPoint point, Qt::MouseButton startButton,
                              Qt::KeyboardModifiers startShift) {
    if (!source || source->IsTable || IsTable) return;
    const TTextPos pos = PosAt(TParRange::Body, point);
    if (pos.ParaIndex < 0) return;
    // Kept in members because DropMove and DropCopy take no arguments.
    dropPos_ = pos;
    dragSource_ = source;
    source->dragPending_ = false;
    if (source == this) {
        if (IsInSelection(pos)) return;
        dropCaret_->Show(false);
    } else {
        ClearSelectionAndRepaint();
        caret_->SetPos(pos);
    }
    if (startButton == Qt::RightButton) {
        IBoxFrameSet* fs = BoxFrameSet();
        QMenu* menu = fs ? fs->DropMenu() : nullptr;
        std::unique_ptr<QMenu> own;
        if (!menu) {
            own = std::make_unique<QMenu>(this);
            menu = own.get();
            menu->addAction(QStringLiteral("&Move"))->setData(0);
            menu->addAction(QStringLiteral("&Copy"))->setData(1);
            menu->addAction(QStringLiteral("&Cancel"))->setData(2);
        }
        QAction* chosen = RunMenu(*menu, mapToGlobal(point));
        // A dismissed menu, like Cancel, leaves both boxes' text as it was.
        if (!chosen) return;
        const int choice = chosen->data().toInt();
        if (choice == 0) DropMove();
        if (choice == 1) DropCopy();
        return;
    }
    if (startShift & Qt::ControlModifier)
        DropCopy();
    else
        DropMove();
}

void TOKWboxView::DropInsert(bool move) {
    TOKWboxView* source = dragSource_;
    // Cleared at once, so that a second call without a new drop does nothing.
    dragSource_ = nullptr;
    if (!source || !source->HasSelection) return;
    if (source != this) {
        if (dropPos_.ParaIndex < 0 || dropPos_.ParaIndex >= std::int32_t(Paragraphs.size()) ||
            IsTableParagraph(dropPos_.ParaIndex))
            return;
    }
    // Text dragged from another hypertext leaves its own: like a copy, it
    // takes its styles and pictures along, and its bytes are read in its
    // code page on the way in.
    const bool otherHypertext = source->GetHypertext() != GetHypertext();
    const int sourceCodePage = otherHypertext ? source->TextCodePage() : SameCodePage;
    TMemoryStream stream;
    // The text is copied before anything is deleted, because a move takes it out of the source
    // below.
    CopyToStream(*source, stream, otherHypertext ? cmOutside : cmInside);
    if (stream.Size() == 0) return;
    // A move is one step: undoing it puts the text back where it was taken
    // from, never leaves it in neither place.
    std::optional<TUndoGroup> oneStep;
    if (move && GetHypertext()) oneStep.emplace(GetHypertext()->UndoList(), caption::DropInsertion);
    // The deletion starts a step of its own, never joins a deleting run.
    source->EndTypingRuns();
    EndTypingRuns();
    TParaCharPos drop = PC(dropPos_);
    if (source == this) {
        // Both ends are read before the deletion, which changes the selection; the correction of
        // the drop place needs them.
        const TParaCharPos a = PC(SelStartPos()), e = PC(SelEndPos());
        if (move) {
            if (TOKWTextAttributes* ta = GetTextAttributes()) ta->DeleteSelection();
            const bool after = drop.Para > a.Para || (drop.Para == a.Para && drop.Char >= a.Char);
            if (after) {
                // A drop place behind the deleted text moves back with it: with 2 to 5 deleted,
                // place 7 becomes 7 - 5 + 2 = 4. Over several paragraphs, deleting 1, 3 to 3, 2
                // turns 3, 6 into 1, 7. The character goes first, as its test needs the old
                // paragraph number.
                if (drop.Para == e.Para) drop.Char = drop.Char - e.Char + a.Char;
                drop.Para -= e.Para - a.Para;
                drop.Para = std::max(drop.Para, 0);
                drop.Char = std::max(drop.Char, 0);
            }
        } else {
            ClearSelectionAndRepaint();
        }
        SetSelection(drop, drop);
        caret_->SetPos(Caret);
        caret_->ScrollIntoView();
    } else {
        if (move) {
            if (TOKWTextAttributes* ta = source->GetTextAttributes()) ta->DeleteSelection();
            source->caret_->Show(false);
        }
        SetSelection(drop, drop);
    }
    // Copying left the stream at its end; pasting reads from the start.
    stream.SetPosition(0);
    const TPasteResult dropped = PasteFromStream(*this, stream, caption::DropInsertion, false, sourceCodePage);
    if (dropped.Unmapped > 0) ShowWarning(UnmappedPasteMessage(dropped.Unmapped, TextCodePage()));
    if (source != this) {
        if (IsTableCell()) {
            // The cell re-fits in its table after this event, then takes the focus.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (Table) Table->Relayout();
                    if (CanFocus()) setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        } else if (CanFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
    }
    ActivateInFrameSet();
}

void TOKWboxView::DropMove() { DropInsert(true); }
void TOKWboxView::DropCopy() { DropInsert(false); }

void TOKWboxView::DroppedFiles(const std::vector<std::string>& files, QPoint point) {
    IBoxFrameSet* fs = BoxFrameSet();
    if (!fs || files.empty() || fs->Wrapper()) return;
    // A read-only or locked box cannot take files in, but documents can still be opened from it:
    // the extension of the first file decides for all, in any case of letters. The null tells the
    // frameset that no box receives them.
    if (TOKWbox::ReadOnly || TOKWbox::Locked) {
        const std::string& first = files.front();
        const auto dot = first.rfind('.');
        std::string ext = dot == std::string::npos ? "" : first.substr(dot);
        // Taken as unsigned char, because tolower is undefined for the negative values that bytes
        // above 127 have as plain char.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".okw") fs->DropFiles(files, nullptr);
        return;
    }
    const TTextPos pos = PosAt(TParRange::Body, point);
    ClearSelectionAndRepaint();
    if (pos.ParaIndex >= 0) Caret = pos;
    KeepCaretInBody();
    if (CanFocus()) setFocus(Qt::OtherFocusReason);
    CaretShown = true;
    SyncCaret();
    fs->DropFiles(files, this);
}

void TOKWboxView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // The format alone is not enough: a drag from another running copy of the program carries it
    // too, but there is no source box here to take the text from.
    if ((mime->hasFormat(FromUtf8(BoxDragFormat)) && g_dragSource) || mime->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOKWboxView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() && !g_dragSource) {
        event->acceptProposedAction();
        return;
    }
    // Starts as refused, so that DragOverBox, which returns early without a source or over a
    // table, need not say so.
    bool accept = false;
    DragOverBox(g_dragSource, event->position().toPoint(), accept);
    event->setAccepted(accept);
}

void TOKWboxView::dragLeaveEvent(QDragLeaveEvent* event) {
    dropCaret_->Show(false);
    event->accept();
}

void TOKWboxView::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    const QPoint point = event->position().toPoint();
    if (g_dragSource && mime->hasFormat(FromUtf8(BoxDragFormat))) {
        DragDropBox(g_dragSource, point, g_dragButton, g_dragShift);
        event->acceptProposedAction();
        return;
    }
    if (mime->hasUrls()) {
        std::vector<std::string> files;
        // Addresses that are no local files are passed over; if none is left, DroppedFiles returns
        // at once.
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) files.push_back(ToFileName(url.toLocalFile()));
        DroppedFiles(files, point);
        event->acceptProposedAction();
    }
}

}  // namespace tavora
