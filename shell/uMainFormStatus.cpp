// What the main window shows of the editor's state: the four status-bar
// panels (caret or object size, "HY modified", "P modified", the edited
// object), the feedback for pictures, floating frames and other page objects;
// the save reminder; and the window-wide keys, seen before any control as a
// key preview would.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QWheelEvent>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "document/uDocText.h"
#include "foundation/uMsgDir.h"
#include "document/uOKWlistItems.h"
#include "platform/TextBytes.h"
#include "foundation/uRvTimer.h"
#include "platform/Environment.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// Keeps the status panels, the enabled state of actions and the modified flag in step with the
// editor, and looks at key and wheel events before the widgets get them. ConnectStatusFeedback
// must run first: it creates the four panels, sets the frame set's callbacks and installs the key
// preview on the application. The preview then calls FormKeyDown, ShowTextPanels and ReaderWheel.
// UpdateImageTools, UpdateFloatingTools and UpdateObjectTools read the frame set's active control,
// fill panels 0 and 3, and share UpdatingTools against re-entry. ActivePage finds the page a
// command is meant for and remembers it in CurrentPage.
QString Quoted(TOKWset* set, const std::string& bytes) { return u'"' + ShownText(set, bytes) + u'"'; }

// Controls where the user types text of their own: the window's Ctrl keys
// leave them alone, so Ctrl+V in the remarks memo pastes into the memo.
bool IsTextEntry(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // A combo box counts only while it is editable; a plain drop-down list leaves the Ctrl keys to
    // the window.
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

}  // namespace

// Sees every key and wheel event of the application and hands those meant
// for the main window's widgets to it first.
class TMainForm::TKeyPreview : public QObject {
public:
    // The form is also the QObject parent, so the preview is deleted along with it.
    explicit TKeyPreview(TMainForm& form) : QObject(&form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sits on the application, so events of dialogs and of objects that are no
        // widgets arrive here too. Only widgets whose top-level window is the main form go
        // further; false lets the others pass untouched.
        if (!widget || !widget->isWidgetType() || widget->window() != &form_) return false;
        switch (event->type()) {
            case QEvent::ShortcutOverride: {
                // Claim the keys the window handles, so that no shortcut of
                // a menu takes them first.
                auto* key = static_cast<QKeyEvent*>(event);
                // When a ShortcutOverride is accepted, Qt sends the key as an ordinary KeyPress
                // instead of firing a shortcut. That KeyPress comes through this filter again and
                // reaches FormKeyDown, which does the work.
                if (form_.HandlesKey(widget, key)) {
                    key->accept();
                    return true;
                }
                return false;
            }
            // A result of true swallows the key, so the widget it was meant for never sees it.
            case QEvent::KeyPress: return form_.FormKeyDown(widget, static_cast<QKeyEvent*>(event));
            case QEvent::KeyRelease:
                // The caret panel follows typing and caret keys.
                if (qobject_cast<TOKWboxView*>(widget)) form_.ShowTextPanels();
                return false;
            // ReaderWheel at most moves the focus; the event itself goes on to its widget.
            case QEvent::Wheel: form_.ReaderWheel(widget); return false;
            default: return false;
        }
    }

private:
    TMainForm& form_;
};

void TMainForm::ConnectStatusFeedback() {
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Panel 3 carries the long description of the edited object, so it gets the greatest
        // minimum width and is the only one with a stretch factor, which lets it take up the spare
        // room.
        panel->setMinimumWidth(i == 3 ? 200 : i == 0 ? 100 : 90);
        // Plain widgets: the single-panel text (a hint, reader mode) hides
        // them while it shows.
        statusBar()->addWidget(panel, i == 3 ? 1 : 0);
        statusPanels_[i] = panel;
    }
    // Without a frame set the two callbacks stay unset, but the key preview below is installed all
    // the same.
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        frameSet->OnFrameSetChanged = [this](TOKWCustomFrameSet&, QObject*) { EditorFrameSetChanged(); };
        frameSet->OnClickFrame = [this](TOKWCustomFrameSet&, QObject*) { EditorClickFrame(); };
    }
    keyPreview_ = new TKeyPreview(*this);
    qApp->installEventFilter(keyPreview_);
    ConnectActivation();
}

QString TMainForm::PanelText(int index) const {
    // An index outside 0 to 3, or a panel not created yet, gives an empty string; SetPanelText
    // ignores the same cases.
    return index >= 0 && index < 4 && statusPanels_[index] ? statusPanels_[index]->text() : QString();
}

void TMainForm::SetPanelText(int index, const QString& text) {
    if (index >= 0 && index < 4 && statusPanels_[index]) statusPanels_[index]->setText(text);
}

// ---- modified panels --------------------------------------------------------

void TMainForm::ShowModifiedPanels() {
    const TOKWCustomFrameSet* frameSet = FrameSet();
    // In help mode, in reader mode or without a frame set the panels keep what they showed last.
    if (HelpMode || !frameSet || frameSet->IsReadOnly()) return;
    // One changed page is enough, as is a change of the frame set itself. Panel 1 depends on
    // HypertextModified alone, so after a change to a page only, panel 1 is empty and panel 2
    // reads "P modified".
    bool pageModified = frameSet->Modified();
    for (TOKWpage* page : const_cast<TOKWCustomFrameSet*>(frameSet)->GetShownPages())
        pageModified = pageModified || (page && page->Modified);
    SetPanelText(1, HypertextModified ? QStringLiteral("HY modified") : QString());
    SetPanelText(2, pageModified ? QStringLiteral("P modified") : QString());
}

void TMainForm::RefreshModified() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    // Collects three sources: the frame set, the document set and the pages shown. The result is
    // set either way, so this call also clears the window's flag once none of them is modified.
    bool modified = frameSet->Modified() || mainOKWset().Modified;
    for (TOKWpage* page : frameSet->GetShownPages()) modified = modified || (page && page->Modified);
    SetModified(modified);
}

void TMainForm::EditorFrameSetChanged() {
    if (HelpMode) return;
    RefreshModified();
}

void TMainForm::EditorClickFrame() {
    const TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->IsReadOnly()) return;
    // Sets the flag outright without asking the sources; RefreshModified works it out anew the
    // next time it runs.
    SetModified(true);
}

// ---- the edited object ------------------------------------------------------

void TMainForm::ShowTextPanels() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (HelpMode || !frameSet) return;
    // Goes by the active control of the frame set, not by the widget that got the key. If that is
    // not a text box, the panels stay as they are.
    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    if (!box) return;
    auto* page = dynamic_cast<TOKWpage*>(box->Page);
    TOKWtesto* text = page ? (page->DocText ? page->DocText : page->WorkText) : nullptr;
    const std::string name = text ? text->GetName() : std::string();
    QAction* edit = Action("EditButton");
    // While EditButton is missing or unchecked, a single status message with the page name
    // replaces the panels, and neither caret nor frame is worked out.
    if (!edit || !edit->isChecked()) {
        statusBar()->showMessage("Text: " + Quoted(mainOKWset_.get(), name) + u' ');
        return;
    }
    QString description = "Text: " + Quoted(mainOKWset_.get(), name);
    // The second number is the last index, not the count: with 5 pages in the set, the page at
    // index 2 is shown as "@2/4". A page that is new or has no DocText has no such position.
    if (!page || page->IsNew || !page->DocText)
        description += " (new page)";
    else
        description += QStringLiteral(" @%1/%2").arg(page->TextIndex).arg(mainOKWset().Count(testoHtml) - 1);
    if (page && page->Frame) {
        const auto* frame = dynamic_cast<const TOKWFrame*>(page->Frame);
        // The root frame's name is added without the word "Frame:", which marks the frames inside
        // it.
        const bool root = frame && frame == frameSet->RootFrame();
        description += (root ? QStringLiteral("; ") : QStringLiteral("; Frame: ")) +
                       Quoted(mainOKWset_.get(), page->Frame->FrameName());
    }
    SetPanelText(3, description);
    TParaCharPos caret;
    // GetSelStart fills in the paragraph and character position, which panel 0 shows in that
    // order, separated by a colon.
    box->GetSelStart(caret);
    SetPanelText(0, QStringLiteral("%1: %2").arg(caret.Para).arg(caret.Char));
}

QString TMainForm::ImageSizeText(int width, int height, int recordedWidth, int recordedHeight, bool inPercent) {
    QString text;
    // Both recorded sizes must be above zero, since they are divisors; otherwise pixels are shown.
    // The integer division cuts off the fraction: 150x100 with a recorded 400x300 gives 37x33 %.
    if (inPercent && recordedWidth > 0 && recordedHeight > 0)
        text = QStringLiteral("%1x%2 %").arg(width * 100 / recordedWidth).arg(height * 100 / recordedHeight);
    else
        text = QStringLiteral("%1x%2").arg(width).arg(height);
    // The recorded size is added only if it differs, so the example above becomes "37x33 %
    // (400x300)", while an image shown at its recorded size has no brackets.
    if (recordedWidth != width || recordedHeight != height)
        text += QStringLiteral(" (%1x%2)").arg(recordedWidth).arg(recordedHeight);
    return text;
}

void TMainForm::EnableBuilt(const char* name, bool on) {
    QAction* action = Action(name);
    if (!action) return;
    // An action tagged with a feature can be enabled only once that feature is built; an untagged
    // one simply follows the argument. Switching off works in both cases.
    const QString feature = action->property("tavoraFeature").toString();
    action->setEnabled(on && (feature.isEmpty() || FeatureBuilt(feature)));
}

void TMainForm::EnableLinkItems(bool hasSelection, TOKWoggetto* link) {
    // The link may be null, which means that there is none at the current place; both flags below
    // are then false.
    const bool special = link && link->Kind() == speclink;
    // A special link whose action is Plugin calls a link plug-in.
    const bool pluginLink = special && link->Rec().Get<rec::slink::Action>() == status::slink::Plugin;
    EnableBuilt("Collegamentospecialevelocea1", hasSelection);
    EnableBuilt("InsertAutoLink", hasSelection);
    // A selection can become a link and an existing link can be edited, so either one is enough
    // here. With no selection and an ordinary link, InsertLink and InsertEmailLink are enabled,
    // while the plug-in, special and cart items stay off because they need a link of their own
    // kind.
    EnableBuilt("InsertLink", hasSelection || link);
    EnableBuilt("InsertEmailLink", hasSelection || link);
    EnableBuilt("Pluginlink1", hasSelection || pluginLink);
    EnableBuilt("InsertSpecialLink", hasSelection || special);
    EnableBuilt("InsertCartLink", hasSelection || special);
    // These act on an existing link, so a selection alone does not enable them.
    for (const char* name : {"FormatLinkProperties", "FormatFollowLink", "FormatRemoveLink"})
        EnableBuilt(name, link != nullptr);
}

void TMainForm::EnableTableDeletes(const ITableCells& table) {
    // The last column or row cannot be deleted through these items. A table of one row and three
    // columns keeps the column items enabled and has the row items disabled.
    const bool columns = table.ColumnCount() > 1, rows = table.RowCount() > 1;
    EnableBuilt("CancColonna", columns);
    EnableBuilt("TableDeleteColumn", columns);
    EnableBuilt("CancRiga", rows);
    EnableBuilt("TableDeleteRow", rows);
}

void TMainForm::UpdateImageTools() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (HelpMode || UpdatingTools || !frameSet) return;
    // Setting the controls below may lead back here, and the flag makes such a nested call return
    // at once. The guard clears it on every way out. Plain false is right, because the check above
    // lets the method in only while the flag is false.
    UpdatingTools = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{UpdatingTools};
    QObject* control = frameSet->ActiveControl();
    auto* zone = dynamic_cast<TZadZona*>(control);
    // With a click zone selected, the image it lies on is the one described; otherwise the active
    // control has to be the image itself.
    TZadImage* image = zone ? zone->Image() : dynamic_cast<TZadImage*>(control);
    EnableBuilt("LinkZone", zone != nullptr);
    EnableBuilt("CancelClickZone", zone != nullptr);
    const bool free = image && image->Free;
    // A zone can always be moved in front or behind, an image only while it is Free.
    EnableBuilt("PrimoPiano", zone != nullptr || free);
    EnableBuilt("SecondoPiano", zone != nullptr || free);
    // The button mirrors whether the image has a link. With a zone selected it is left alone,
    // because the image's link is not what is being edited.
    if (QAction* link = Action("LinkImmagine"); link && image && !zone) link->setChecked(image->LinkObject != nullptr);
    EnableCopyCut(true);
    SetPanelText(3, QStringLiteral("Image "));
    if (image)
        SetPanelText(
            0, ImageSizeText(image->width(), image->height(), image->DisplayWidth(), image->DisplayHeight(), false));
    RefreshModified();
}

void TMainForm::UpdateFloatingTools() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (HelpMode || UpdatingTools || !frameSet) return;
    UpdatingTools = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{UpdatingTools};
    EnableCopyCut(true);
    auto* floating = dynamic_cast<TZadFloating*>(frameSet->ActiveControl());
    if (floating && floating->Object()) {
        // The size comes from the object's record, not from the widget on the screen, so the
        // numbers can be percentages; InPercent decides whether the sign is added.
        const TObjectRecord& record = floating->Object()->Rec();
        QString size = QStringLiteral("%1x%2")
                           .arg(record.Get<rec::field::FrameWidth>())
                           .arg(record.Get<rec::field::FrameHeight>());
        if (floating->InPercent()) size += QStringLiteral(" %");
        SetPanelText(0, size);
        QString description = QStringLiteral("Independent frame. ");
        // A negative number means that no page is assigned. That case, and a number for which the
        // set has no object, both read "(undefined)".
        const std::int32_t shown = floating->PageNumber();
        TOKWoggetto* page = shown >= 0 ? mainOKWset().GetObjectAt(testoHtml, shown) : nullptr;
        description +=
            page ? "Text: " + Quoted(mainOKWset_.get(), page->GetName()) + u' ' : QStringLiteral("(undefined)");
        description += "; " + Quoted(mainOKWset_.get(), floating->Object()->GetName()) + u' ';
        SetPanelText(3, description);
    }
    RefreshModified();
}

void TMainForm::UpdateObjectTools() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (HelpMode || UpdatingTools || !frameSet) return;
    EnableCopyCut(true);
    UpdatingTools = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{UpdatingTools};
    auto* visual = dynamic_cast<TZadVisual*>(frameSet->ActiveControl());
    // Leaves with both panels unchanged; the guard above still clears UpdatingTools.
    if (!visual) return;
    QString description = QStringLiteral(" ");
    // A control without an object yields -1, which matches no case, so the description stays
    // blank.
    switch (visual->Object() ? visual->Object()->Kind() : -1) {
        case inputStat:
            // An inputStat object is named as a form element, except when a TZadBelPanel shows it.
            description = dynamic_cast<TZadBelPanel*>(visual) ? QStringLiteral(" ") : QStringLiteral("Form element. ");
            break;
        case inputDin: description = QStringLiteral("Dynamic form element. "); break;
        case bottoneCGI: description = QStringLiteral("Form button. "); break;
        case inizioForm: description = QStringLiteral("Form start. "); break;
        case multiMedia: description = QStringLiteral("Multimedia object. "); break;
        default: break;
    }
    SetPanelText(3, description);
    SetPanelText(0, QStringLiteral(" "));
}

// ---- the save reminder --------------------------------------------------------

void TMainForm::TimerSaveTimer() {
    if (HelpMode || !Ready || !CommandReady || ProgramClosing) return;
    // SearchRunning is a callback that may be unset, so it is tested before it is called. A tick
    // during a search is skipped and the timer keeps running.
    if (SearchRunning && SearchRunning()) return;
    // Stopped so that it cannot fire again while the question is open. The start after the command
    // begins a full new interval, however long the answer took.
    TimerSave->stop();
    RunCommand([this] {
        if (IsModified() && AskYesNo("Remember: do you want to save?") == idYes) SaveDocument();
    });
    TimerSave->start();
}

// ---- keys ---------------------------------------------------------------------

bool TMainForm::HandlesKey(QWidget* target, const QKeyEvent* event) const {
    // The modifiers must be Ctrl exactly: Ctrl+Shift+Z is not claimed and stays with the menus and
    // the widget. The preview asks this method for the ShortcutOverride and FormKeyDown asks it
    // again for the key press, so both decide alike.
    if (event->modifiers() != Qt::ControlModifier) return false;
    switch (event->key()) {
        case Qt::Key_C:
        case Qt::Key_V:
        case Qt::Key_X:
        case Qt::Key_Z:
        case Qt::Key_U: return !IsTextEntry(target);
        default: return false;
    }
}

bool TMainForm::FormKeyDown(QWidget* target, QKeyEvent* event) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    const int key = event->key();
    // Applies only in reader mode, to plain scrolling keys, and only if the key was going to a
    // widget outside the frame set.
    if (frameSet && frameSet->IsReadOnly() && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) &&
        !frameSet->isAncestorOf(target)) {
        // Reader mode: the page scrolls from wherever the focus was.
        frameSet->FocusFrameSet();
        QWidget* focus = QApplication::focusWidget();
        // Moving the focus may not have worked, for instance in an inactive window; the main page
        // box then gets the key directly. Without such a box the key goes its normal way.
        if (!focus || !frameSet->isAncestorOf(focus)) focus = frameSet->GetMainPageBox();
        if (!focus) return false;
        // The copy passes the application's filter too. Its target now lies inside the frame set,
        // so the condition above fails and it is not redirected a second time.
        QKeyEvent copy(event->type(), key, event->modifiers(), event->text());
        QApplication::sendEvent(focus, &copy);
        return true;
    }
    if (!HandlesKey(target, event)) return false;
    // Needs a case for each key HandlesKey accepts. One added only there would be claimed and
    // swallowed without doing anything, because the method returns true after the switch.
    switch (key) {
        case Qt::Key_C: EditCopyClick(); break;
        case Qt::Key_V: EditPasteClick(); break;
        case Qt::Key_X: EditCutClick(); break;
        case Qt::Key_Z: UndoButtonClick(); break;
        case Qt::Key_U: ToggleUnderline(); break;
        default: break;
    }
    return true;
}

void TMainForm::ReaderWheel(QWidget* target) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    // A wheel turn over the pages needs no help, and neither does one in edit mode.
    if (!frameSet || !frameSet->IsReadOnly() || frameSet->isAncestorOf(target)) return;
    QWidget* focus = QApplication::focusWidget();
    // The focus is moved only if it is outside the frame set, so a control already focused in a
    // page keeps it.
    if (focus && frameSet->isAncestorOf(focus)) return;
    frameSet->FocusFrameSet();
}

// ---- services other windows ask for --------------------------------------------

TOKWpage* TMainForm::ActivePage() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    // The control a popup menu was opened on takes precedence over the active one, so a menu
    // command acts on what was clicked.
    QObject* control = PopupControl ? PopupControl.data() : frameSet ? frameSet->ActiveControl() : nullptr;
    if (!control) return nullptr;
    TOKWpage* page = nullptr;
    if (auto* box = dynamic_cast<TOKWboxView*>(control))
        page = dynamic_cast<TOKWpage*>(box->Page);
    else if (auto* zone = dynamic_cast<TZadZona*>(control))
        page = zone->Image() ? zone->Image()->Page() : nullptr;
    else if (auto* visual = dynamic_cast<TZadVisual*>(control))
        page = visual->Page();
    else
        return CurrentPage;
    // Only a page that was really found is remembered. Other kinds of control return the
    // remembered page above, whereas a text box or object without a page returns null and leaves
    // CurrentPage alone.
    if (page) CurrentPage = page;
    return page;
}

TOKWtesto* TMainForm::CurrentPageText() {
    TOKWpage* page = ActivePage();
    // DocText is preferred, and WorkText serves pages that have none; without an active page the
    // result is null.
    return page ? (page->DocText ? page->DocText : page->WorkText) : nullptr;
}

void TMainForm::StopPublishCountdown() {
    if (PublishTimer) PublishTimer->SetEnabled(false);
}

}  // namespace tavora
