// The multi-step undo drop-down beside the Undo and Redo buttons: a
// borderless pop-up list of the recorded steps, newest first, in which the
// user marks how many steps to take back (always a run from the newest one
// down) and confirms.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <functional>

namespace tavora {

class TOKWundoList;

class TUndoBox : public QListWidget {
    Q_OBJECT
public:
    // Runs right after a box was shown; tests drive the box from here.
    static std::function<void(TUndoBox& box)> OnShown;
    // Most items the box shows before it scrolls.
    static constexpr int MaxVisibleItems = 10;
    static constexpr int BoxWidth = 200;

    explicit TUndoBox(QWidget* parent = nullptr);

    // The button that opened the box.
    QPointer<QWidget> Button;
    bool Confirmed() const { return confirmed_; }
    bool MousePressed() const { return pressed_; }

    // Shows the box with its top left corner at the screen point, keeping
    // its size; the first item is selected, both flags cleared.
    void ShowAt(const QPoint& screenPoint);
    // Disables the button that opened the box and hides the box.
    void CloseBox();
    // Items selected from the first one on, up to the first gap.
    int ChosenCount() const;
    // Selects the items from the first to `row` (made current) and nothing after it.
    void SelectRun(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ApplyMouse(const QPoint& position);

    bool confirmed_ = false;
    bool pressed_ = false;
};

// Called between two undo steps with the control the earlier one returned
// (a text box, never the restored marker), so that its selection goes.
using TClearControlSelection = std::function<void(void* control)>;

// Shows the undo (redo false) or redo steps of the list in a box under the
// button, waits for the choice and performs that many steps, newest first.
// The result is what the last step returned; nullptr when nothing was done.
void* ShowUndoDropDown(TOKWundoList& list, bool redo, QWidget* button,
                       const TClearControlSelection& clearSelection = {});

// Makes TOKWundoList::ShowDropDown use this box (its button is a QWidget*).
void InstallUndoDropDown(TClearControlSelection clearSelection);

}  // namespace tavora
