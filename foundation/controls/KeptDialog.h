// The small services the program's own modal dialogs share: the place a
// dialog keeps between runs, the one-time bring-to-front after it opens, and
// the F1 help they ask the main window for.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

namespace tavora {

class TRvSingleTimer;

// A countdown client of the shared timer that brings its window to the front
// once, `milliseconds` after Arm (when the window is still visible then).
class TFrontCountdown {
public:
    explicit TFrontCountdown(QWidget* window, int milliseconds = 600);
    // Gives the client back; a failure there is of no interest any more.
    ~TFrontCountdown();
    TFrontCountdown(const TFrontCountdown&) = delete;
    TFrontCountdown& operator=(const TFrontCountdown&) = delete;
    void Arm();
    TRvSingleTimer* Client() const { return client_; }

private:
    QPointer<QWidget> window_;
    TRvSingleTimer* client_ = nullptr;
};

// The dialog's last place (its client area's top left corner), kept under
// "forms\<name>" of the program key. Restoring does nothing when none is
// stored or it lies off every screen: the dialog then opens centred on its
// parent.
void RestoreFormPlace(QWidget& form, const std::string& name);
void StoreFormPlace(const QWidget& form, const std::string& name);
// The place both of them mean, for a window that keeps its place elsewhere:
// read and given back as the same kind, so that it never creeps.
void PlaceClientAt(QWidget& form, const QPoint& place);
QPoint ClientPlace(const QWidget& form);

// F1 in a dialog asks the main window for the dialog's help. The main window
// installs the handler; without one the key does nothing.
void SetDialogHelp(std::function<void(QWidget* dialog)> help);
void AskDialogHelp(QWidget* dialog);

// A dialog of the program that keeps its place under "forms\<its object
// name>", comes to the front once after it opens and asks for its help on F1.
// Subclasses restore the place at the end of their construction and fill
// themselves in Shown.
class TKeptDialog : public QDialog {
    Q_OBJECT
public:
    TKeptDialog(QWidget* parent, const char* name);
    // By now the subclass is gone: its children go silently.
    ~TKeptDialog() override;
    TFrontCountdown Countdown;

protected:
    // The dialog was opened (not a show the system made): fill it.
    virtual void Shown() {}
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tavora
