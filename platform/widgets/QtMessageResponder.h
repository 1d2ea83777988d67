// Message boxes on screen: every request becomes an application-modal
// QMessageBox owned by the window that asks (the modal dialog on top, else
// the active window), so the box opens centred over that window and above
// it; while another of the program's windows stays on top, the box does too.
// Without any window (before the main window exists) the box has no owner.
// A window that only shows work under way and goes by itself when the work
// ends (a "Sending" window) never owns a box: the box would go with it, and
// the outcome of that work is just what such a box tells.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "platform/Messages.h"

namespace tavora {

class QtMessageResponder : public IMessageResponder {
public:
    // Turns the code-page bytes of captions and texts into Unicode. The
    // application passes its code-page conversion (the message text of the
    // open document); without one the bytes are read as the program's own
    // words, UTF-8.
    using TextConverter = std::function<QString(const std::string&)>;

    explicit QtMessageResponder(TextConverter toUnicode = {});

    // Shows the box, waits for the user and returns the button code.
    // GUI thread only.
    int Answer(const MessageRequest& request) override;

    // The box for a request, ready to run but not shown.
    std::unique_ptr<QMessageBox> BuildBox(const MessageRequest& request) const;

    // The window a question asked now belongs to: the modal dialog on top,
    // else the active window; in place of a passing window, the window it
    // belongs to; nullptr when the program has none.
    static QWidget* AskingWindow();

    // Marks window as one that goes by itself when its work ends: boxes
    // asked while it is on top belong to its parent's window instead.
    static void MarkPassing(QWidget* window);
    static bool IsPassing(const QWidget* window);

    // The code of a box's standard button (OK 1, Cancel 2, Yes 6, No 7,
    // All 8); 0 for any other.
    static int CodeOf(QMessageBox::StandardButton button);

    // CR LF pairs and lone CRs become line feeds.
    static QString NormalizeLineBreaks(QString text);

protected:
    // Runs the box modally. Tests override it to press a button instead.
    virtual void Run(QMessageBox& box);

private:
    TextConverter toUnicode_;
};

}  // namespace tavora
