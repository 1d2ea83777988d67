/*
 * Turns a message request into a modal QMessageBox and the button pressed into a numeric code.
 * Answer builds the box, runs it and maps the result; BuildBox picks the owner window through
 * AskingWindow and converts the texts, and Run is the one step a subclass replaces. Windows marked
 * as passing are skipped when the owner is chosen. Because Qt deletes a box along with its owner,
 * Answer checks that the box still exists before it reads the result.
 */
#include "platform/TextBytes.h"
#include "platform/widgets/QtMessageResponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace tavora {

namespace {

// Accepts null, so callers can pass Qt's active window unchecked. Minimized windows and popups,
// tooltips, splash screens and the desktop do not qualify as an owner.
bool IsPlainWindow(const QWidget* w) {
    if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized()) return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// Another window of the program that stays above ordinary windows; a box
// that did not would open under it and block every click unseen.
bool OtherWindowStaysOnTop(const QWidget* box) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != box && IsPlainWindow(w) && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
    return false;
}

// Raises and activates the box each time it is shown: a window manager may
// map a new window under the one that has the focus.
class RaiseOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    // Returns the base class's result, so the Show event still reaches the box; the filter adds to
    // it and swallows nothing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                w->raise();
                w->activateWindow();
            }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

namespace {
constexpr char PassingProperty[] = "tavoraPassingWindow";
}  // namespace

// The mark is a dynamic property on the widget itself, so it needs no list here and goes when the
// window goes.
void QtMessageResponder::MarkPassing(QWidget* window) {
    if (window) window->setProperty(PassingProperty, true);
}

bool QtMessageResponder::IsPassing(const QWidget* window) {
    return window && window->property(PassingProperty).toBool();
}

// Tries the modal widget first, then the active window, and climbs to the top-level window of
// whichever it got. From a passing window it moves on to the parent's window, repeatedly if that
// one is passing too. A passing window without a parent ends the walk with nullptr, as does a
// final window that is hidden or minimized.
QWidget* QtMessageResponder::AskingWindow() {
    QWidget* asking = QApplication::activeModalWidget();
    if (!IsPlainWindow(asking)) asking = QApplication::activeWindow();
    if (asking) asking = asking->window();
    // A passing window may be gone before the box is answered, and would
    // take the box with it.
    while (IsPassing(asking)) asking = asking->parentWidget() ? asking->parentWidget()->window() : nullptr;
    return IsPlainWindow(asking) ? asking : nullptr;
}

QtMessageResponder::QtMessageResponder(TextConverter toUnicode) : toUnicode_(std::move(toUnicode)) {
    if (!toUnicode_) {
        toUnicode_ = [](const std::string& bytes) { return FromUtf8(bytes); };
    }
}

QString QtMessageResponder::NormalizeLineBreaks(QString text) {
    // The pairs must go first: with the two steps swapped, "a\r\nb" would become two line feeds
    // instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The 0 for an unknown button is what makes Answer fall back to the default answer.
int QtMessageResponder::CodeOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok: return idOK;
        case QMessageBox::Cancel: return idCancel;
        case QMessageBox::Yes: return idYes;
        case QMessageBox::No: return idNo;
        case QMessageBox::YesToAll: return idAll;
        default: return 0;
    }
}

std::unique_ptr<QMessageBox> QtMessageResponder::BuildBox(const MessageRequest& request) const {
    auto box = std::make_unique<QMessageBox>(AskingWindow());
    box->setWindowModality(Qt::ApplicationModal);
    if (OtherWindowStaysOnTop(box.get())) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The filter is a child of the box and is deleted with it.
    box->installEventFilter(new RaiseOnShow(box.get()));
    // Messages quote HTML and file names; they are never markup themselves.
    box->setTextFormat(Qt::PlainText);
    // A request flagged as unicode holds UTF-8 and skips the converter; text, details and caption
    // all take the same route.
    const auto shown = [&](const std::string& text) { return request.unicode ? FromUtf8(text) : toUnicode_(text); };
    box->setText(NormalizeLineBreaks(shown(request.text)));
    if (!request.details.empty()) box->setDetailedText(NormalizeLineBreaks(shown(request.details)));

    QString caption = shown(request.caption);
    // An empty caption is replaced for these two kinds and stays empty for the others.
    if (caption.isEmpty() && (request.kind == MessageKind::YesNoAll || request.kind == MessageKind::Plain))
        caption = QApplication::applicationDisplayName();
    box->setWindowTitle(caption);

    switch (request.kind) {
        case MessageKind::Info:
            box->setIcon(QMessageBox::Information);
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case MessageKind::Warning:
            box->setIcon(QMessageBox::Warning);
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case MessageKind::Error:
            box->setIcon(QMessageBox::Critical);
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case MessageKind::Plain:
            box->setIcon(QMessageBox::NoIcon);
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case MessageKind::YesNo:
            box->setIcon(QMessageBox::Question);
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            break;
        case MessageKind::YesNoCancel:
            box->setIcon(QMessageBox::Question);
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box->setDefaultButton(QMessageBox::Yes);
            box->setEscapeButton(QMessageBox::Cancel);
            break;
        case MessageKind::YesNoAll:
            box->setIcon(QMessageBox::Information);
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll);
            box->button(QMessageBox::YesToAll)->setText(QMessageBox::tr("&All"));
            box->setDefaultButton(QMessageBox::Yes);
            box->setEscapeButton(QMessageBox::No);
            break;
    }
    // Runs after the kind's own default is set, so the request wins. Qt ignores a default button
    // the box does not have: idCancel on a YesNo box leaves Yes as the default.
    switch (request.defaultButton) {
        case idNo: box->setDefaultButton(QMessageBox::No); break;
        case idCancel: box->setDefaultButton(QMessageBox::Cancel); break;
        default: break;
    }
    return box;
}

void QtMessageResponder::Run(QMessageBox& box) { box.exec(); }

int QtMessageResponder::Answer(const MessageRequest& request) {
    std::unique_ptr<QMessageBox> box = BuildBox(request);
    // The asking window may go while the box waits, and takes the box with it.
    QPointer<QMessageBox> alive = box.get();
    Run(*box);
    if (!alive) {
        (void)box.release();
        // The owner has already deleted the box, so the unique_ptr had to let go of it first;
        // otherwise it would be deleted a second time.
        return DefaultAnswer(request.kind);
    }
    // clickedButton is null when the box ended without a press, and that gives 0, the same as an
    // unmapped button. Pressing No gives 7.
    int code = box->clickedButton() ? CodeOf(box->standardButton(box->clickedButton())) : 0;
    return code != 0 ? code : DefaultAnswer(request.kind);
}

}  // namespace tavora
