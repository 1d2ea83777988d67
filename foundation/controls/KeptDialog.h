// The small services the program's own modal dialogs share: the place a
// dialog keeps between runs, the one-time bring-to-front after it opens, and
// the F1 help they ask the main window for.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavora {

class TRvSingleTimer;

// Watches, from the moment it is made, whether the user has turned from
// `window` to another one: pressed a key or a mouse button in another window
// of the program (a popup counts as the window it drops from), another window
// of the program was activated, or the program lost the keyboard to another
// program. A window that comes to the front later must not take the keyboard
// back then. `turned` is called once, on the first such event.
class TTurnAwayWatch : public QObject {
public:
    TTurnAwayWatch(QWidget* window, std::function<void()> turned = {});
    bool TurnedAway() const { return turned_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Ours(QObject* receiver) const;
    QPointer<QWidget> window_;
    std::function<void()> onTurned_;
    bool turned_ = false;
};

// A countdown client of the shared timer that brings its window to the front
// once, `milliseconds` after Arm (when the window is still visible then).
// The countdown is dropped as soon as the user turns to another window since
// Arm (see TTurnAwayWatch): coming to the front never takes the keyboard from
// a window the user chose meanwhile.
class TFrontCountdown {
public:
    explicit TFrontCountdown(QWidget* window, int milliseconds = 600);
    // Gives the client back; a failure there is of no interest any more.
    ~TFrontCountdown();
    TFrontCountdown(const TFrontCountdown&) = delete;
    TFrontCountdown& operator=(const TFrontCountdown&) = delete;
    void Arm();
    void SetInterval(int milliseconds);
    // Done after the window came to the front (and only then).
    void SetOnFront(std::function<void()> then) { onFront_ = std::move(then); }
    bool Armed() const;
    TRvSingleTimer* Client() const { return client_; }

private:
    void Fire();
    QPointer<QWidget> window_;
    TRvSingleTimer* client_ = nullptr;
    std::unique_ptr<TTurnAwayWatch> watch_;
    std::function<void()> onFront_;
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
    // What a window this one opened did at once and a Cancel of this one
    // must take back (a chooser that added a file to the hypertext): run,
    // newest first, when this window ends rejected; dropped when it ends
    // otherwise.
    void TakeBackOnCancel(std::function<void()> takeBack);

protected:
    // The dialog was opened (not a show the system made): fill it.
    virtual void Shown() {}
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<std::function<void()>> takeBack_;
};

}  // namespace tavora
