// The base of everything that can be selected on a page (text boxes, tables,
// page objects, click zones), and the application's hint window.
//
// Selection follows focus: focusing an editable, unlocked control selects it
// and shows its handles; losing the focus deselects it. The editor component
// that shows the page (the frameset) hears of every selection change.
#pragma once

#include <cstdint>
#include <string_view>

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include "editor/widgets/uRvTransCustom.h"
#include "platform/Clock.h"

namespace tavora {

class TDragCustomControl;

// What a selectable control asks of the editor component that shows its page.
class IFrameSetSelection {
public:
    virtual ~IFrameSetSelection() = default;
    // The control became selected: it becomes the active control and the
    // edit-start event fires with it (another active text box first clears
    // its selection).
    virtual void EditStart(TDragCustomControl* control) = 0;
    // The control is being deselected: the edit-stop event fires with it.
    virtual void EditStop(TDragCustomControl* control) = 0;
};

// A window that knows the editor component for the controls inside it (the
// page view).
class IFrameSetSource {
public:
    virtual ~IFrameSetSource() = default;
    virtual IFrameSetSelection* GetFrameSet() = 0;
};

class TDragCustomControl : public TRvTransCustomControl {
    Q_OBJECT
public:
    explicit TDragCustomControl(QWidget* parent = nullptr);
    ~TDragCustomControl() override;

    // Handles, frame and drag outline; created resizable (mode 2).
    TDragBorderGroup* BorderGroup() const { return group_; }

    // The editor component: the cached one, else the first window above that
    // knows it (a selectable control or the page view). A found component is
    // kept; not finding one is asked again next time.
    virtual IFrameSetSelection* GetFrameSet();
    void SetFrameSet(IFrameSetSelection* frameSet) { frameSet_ = frameSet; }

    bool Selected() const { return selected_; }
    bool ReadOnly() const { return readOnly_; }
    bool Locked() const { return locked_; }
    bool Animated() const { return animated_; }
    virtual void SetReadOnly(bool value);
    virtual void SetAnimated(bool value);
    virtual void SetLocked(bool value);
    virtual void SetSelected(bool value);

    // Empty here; the border group calls them before and after a move or a
    // resize by the mouse.
    virtual void BeforeBoundsChange() {}
    virtual void AfterBoundsChange() {}
    virtual void GotFocus();
    virtual void LostFocus();

    // Whether the permanent dotted frame is wanted; a read-only or locked
    // control shows none whatever the wish.
    void SetHandlesEnabled(bool value);
    bool HandlesEnabled() const { return frameWish_; }
    // Frame and selection after a read-only or locked change.
    void UpdateHandles();

    // The bounds, and the border group's unless a handle drag runs.
    void SetBounds(int left, int top, int width, int height) override;

    // Selection follows the control's own focus (true, the default) or the
    // focus entering and leaving the control and its children (false: for
    // controls that hold a focusable child, such as an edit field).
    bool FocusByMessages() const { return focusByMessages_; }
    void SetFocusByMessages(bool value);

    // A left click: a control other than a text box that is editable, can
    // take the focus and has it not, takes it.
    virtual void Click();
    // Shown and enabled.
    bool CanFocus() const;
    // Has the focus (or, when selection follows entering, holds it).
    bool Focused() const;

protected:
    // A text box handles its own mouse input: a click never focuses it here.
    virtual bool IsTextBox() const { return false; }
    // Click zones and tables are not reported to the editor component.
    virtual bool TellsFrameSet() const { return true; }

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FocusChanged(QWidget* old, QWidget* now);
    bool Holds(const QWidget* widget) const;

    TDragBorderGroup* group_;
    IFrameSetSelection* frameSet_ = nullptr;
    bool selected_ = false;
    bool frameWish_ = false;
    bool locked_ = false;
    bool animated_ = false;
    bool readOnly_ = false;
    bool focusByMessages_ = true;
    bool entered_ = false;
    bool pressed_ = false;
    QMetaObject::Connection focusWatch_;
};

// The code page hints and page objects read document bytes in: the open
// document's (OpenDocumentCodePage), asked at every use.
int HintCodePage();

// The application's hint window. Hints come from documents (link
// descriptions, object names), so the text is always shown as plain text:
// no markup is interpreted and an ampersand shows as itself. Long hints wrap
// at word boundaries.
class TRvAppHintWindow : public QWidget {
    Q_OBJECT
public:
    // How long a hint stays up when nothing else hides it.
    static constexpr std::int64_t HideAfterMs = 2500;

    explicit TRvAppHintWindow(QWidget* parent = nullptr);

    QString HintText() const { return text_; }
    // The window rectangle (at 0, 0) for the text wrapped within maxWidth.
    QRect CalcHintRect(int maxWidth, const QString& text) const;
    // Shows the text in a window of the given rectangle (global coordinates).
    void ActivateHint(const QRect& rect, const QString& text);
    // The same for document bytes, read in HintCodePage().
    void ActivateHintBytes(const QRect& rect, std::string_view bytes);
    // The text rectangle inside the window.
    QRect TextRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text_;
    TClockTimerPtr hideTimer_;
};

// Makes the application show every widget's tool tip in one TRvAppHintWindow
// (made on first use; the pointer stays valid until the application ends).
// The hint appears below the mouse, wraps within maxWidth (the screen's
// width when 0) and goes when the mouse leaves, a key or button is pressed,
// or after TRvAppHintWindow::HideAfterMs.
TRvAppHintWindow* InstallAppHintWindow(int maxWidth = 0);

}  // namespace tavora
