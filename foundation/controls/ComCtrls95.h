// The tab strip and the page control of the dialogs and the main window.
//
// Tab indices count only the tabs that are shown: a page whose tab is hidden
// keeps its place in the page list (GetPage) but has tab index -1, and the
// tabs after it move down by one. Qt positions, used by QTabBar's own API,
// count hidden tabs too; TabIndexOf and PositionOfTab translate.
//
// OnChanging and OnChange fire only for what the user does on the tabs (a
// click, the arrow keys, Ctrl+Tab). OnChanging runs before the tab changes
// and can veto it. Selections made by code (SetTabIndex, SetActivePage,
// accelerator keys, a tab hidden under the selection) fire neither.
//
// After painting, a control whose tabs the style draws (UseMSDrawing) feeds
// its active tab to the shared palette (XPColorExtra.h); pages erase with the
// palette's base colour.
#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/controls/ControlErrors.h"
#include "platform/VclFont.h"

namespace tavora {

enum TTab95Position { tpTopLeft, tpBottomRight };
enum TTextRotation { trHorizontal, trVertical };
enum TGripAlign { gaLeft, gaRight, gaTop, gaBottom };

class TPage95Control;
class TTab95Sheet;

// What both controls share: the tab strip itself. A TTab95Control is one; a
// TPage95Control keeps one as its tab bar.
class TCustomTab95Control : public QTabBar {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TTabChangingEvent = std::function<void(QObject* sender, bool& allowChange)>;
    using TTabTrackEvent = std::function<void(QObject* sender, int tabIndex)>;

    explicit TCustomTab95Control(QWidget* parent = nullptr);

    virtual const char* ClassName() const { return "TCustomTab95Control"; }

    // ---- Tab indices ----
    int ShownTabCount() const;
    // The tab index of the tab at a Qt position; -1 when that tab is hidden
    // or the position is outside.
    int TabIndexOf(int position) const;
    // The Qt position of a tab index; -1 when there is no such shown tab.
    int PositionOfTab(int tabIndex) const;
    // The selected tab; -1 for none (also when the current tab is hidden).
    int GetTabIndex() const;
    // Selects a tab by code; -1 selects none. Fires no events.
    void SetTabIndex(int tabIndex);
    // The selection was cleared by code; no tab is drawn selected.
    bool NoSelection() const { return noSelection_; }

    // ---- What the user does: ask OnChanging, select, then Change ----
    // position: a Qt position. False when vetoed or nothing to do.
    bool SelectByUser(int position);
    // Ctrl+Tab / Ctrl+Shift+Tab: the next shown tab, wrapping around.
    bool CycleByUser(bool forward);

    // ---- Layout properties ----
    // Fixed tab sizes in pixels; 0 lets the style choose. Negative values
    // raise EInvalidOperation ("<class> property out of range").
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int height);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int width);
    // Raise EInvalidOperation while ButtonStyle is on.
    TTab95Position TabPosition() const { return tabPosition_; }
    void SetTabPosition(TTab95Position position);
    bool VerticalTabs() const { return verticalTabs_; }
    void SetVerticalTabs(bool vertical);
    // Turning it on or off puts TabPosition and VerticalTabs back to their
    // defaults.
    bool ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(bool on);
    // Kept for the window designs; Qt shows one row with scroll buttons.
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool on);  // off also clears ScrollOpposite
    bool ScrollOpposite() const { return scrollOpposite_; }
    void SetScrollOpposite(bool on);  // on also sets MultiLine
    // true: the style draws the tabs and the palette is sampled from them.
    bool UseMSDrawing() const { return useMSDrawing_; }
    void SetUseMSDrawing(bool on);
    // Tabs take the focus when clicked.
    bool FocusButtons() const { return focusButtons_; }
    void SetFocusButtons(bool on) { focusButtons_ = on; }
    // Kept as designed; no effect on the drawing Qt does.
    bool FlatButtons = false;
    bool FlatSeperators = true;
    bool MultiSelect = false;
    bool HotTrack = false;
    bool AllowTabShifting = false;
    TTextRotation TextRotation = trHorizontal;
    TColor TabInactiveColor = 0x00A4A0A0;

    // Tab images; a tab shows Images[its image index] when there is one.
    const QList<QIcon>& Images() const { return images_; }
    void SetImages(const QList<QIcon>& images);

    // The tab index under the mouse; -1 for none.
    int HotTab() const { return hotTab_; }

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TTabTrackEvent OnTabTrack;
    TNotifyEvent OnTabShift;

protected:
    // OnChanging's answer (true when there is no handler).
    virtual bool CanChange();
    // After a change by the user.
    virtual void Change();
    virtual void TabTracked(int tabIndex);
    // The hint to show over a Qt position (-1: no tab); nullopt keeps the
    // hint as it is.
    virtual std::optional<QString> HintAt(int position) const;
    // Puts TabPosition and VerticalTabs into effect.
    virtual void ApplyShape();
    virtual void ApplyImages() {}
    virtual void NoSelectionChanged() {}
    // Clears or sets the "no tab selected" state without events.
    void SetNoSelection(bool none);
    // Recomputes the tab sizes.
    void Relayout();

    QSize tabSizeHint(int index) const override;
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class TPage95Control;
    void CheckNotNegative(int value) const;
    void TrackPosition(int position);

    int tabHeight_ = 0;
    int tabWidth_ = 0;
    TTab95Position tabPosition_ = tpTopLeft;
    bool verticalTabs_ = false;
    bool buttonStyle_ = false;
    bool multiLine_ = false;
    bool scrollOpposite_ = false;
    bool useMSDrawing_ = false;
    bool focusButtons_ = false;
    QList<QIcon> images_;
    int hotTab_ = -1;
    bool noSelection_ = false;
};

class TTab95Control;

// The image index of each tab of a TTab95Control as decimal text.
class TImageIndexStrings {
public:
    explicit TImageIndexStrings(TTab95Control& control) : control_(control) {}

    // The number of tabs.
    int Count() const;
    // Raises EListError for an index outside the tabs.
    QString Get(int index) const;
    // Sets tab index's image to the number; -1 for text that is no number or
    // negative. An index outside the tabs is ignored.
    void Put(int index, const QString& text);
    // The first min(source size, Count()) entries.
    void Assign(const QStringList& source);
    // Puts at the add position and advances it; Clear sets it back to 0 and
    // changes nothing else.
    void Add(const QString& text);
    void Clear() { addPosition_ = 0; }
    QStringList ToList() const;

private:
    TTab95Control& control_;
    int addPosition_ = 0;
};

// A plain tab strip.
class TTab95Control : public TCustomTab95Control {
    Q_OBJECT
    Q_PROPERTY(QStringList tabs READ Tabs WRITE SetTabs)
    Q_PROPERTY(QStringList imageIndexes READ ImageIndexList WRITE AssignImageIndexes)
public:
    explicit TTab95Control(QWidget* parent = nullptr);

    const char* ClassName() const override { return "TTab95Control"; }

    // The tab texts; setting replaces every tab.
    QStringList Tabs() const;
    void SetTabs(const QStringList& texts);

    // The hint of each tab by tab index.
    QStringList TabHints;

    TImageIndexStrings& GetImageIndexes() { return imageIndexes_; }
    int TabImageIndex(int index) const;
    void SetTabImageIndex(int index, int imageIndex);
    QStringList ImageIndexList() const { return imageIndexes_.ToList(); }
    void AssignImageIndexes(const QStringList& list) { imageIndexes_.Assign(list); }

protected:
    std::optional<QString> HintAt(int position) const override;
    void ApplyImages() override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TImageIndexStrings imageIndexes_;
    std::vector<int> tabImages_;
};

// A page of a TPage95Control. It fills the control's display area and is
// shown while it is the active page.
class TTab95Sheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    explicit TTab95Sheet(TPage95Control* pageControl = nullptr);

    // The control the page belongs to; nullptr when none.
    TPage95Control* PageControl() const;
    // Leaves the old control (which activates no page first when this one
    // was active) and joins the new one as its last page.
    void SetPageControl(TPage95Control* pageControl);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool TabVisible() const { return tabVisible_; }
    // Shows or hides the page's tab; the active page then follows the
    // selected tab.
    void SetTabVisible(bool visible);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    // Position in the page list; -1 without a control.
    int PageIndex() const;
    // Raises EListError for a position beyond the last page.
    void SetPageIndex(int index);
    // Position among the shown tabs; -1 when the tab is hidden.
    int TabIndex() const;

    int StaticPageIndex = -1;
    QString TabHint;
    bool Dragable = false;
    TGripAlign GripAlign = gaLeft;
    bool FloatOnTop = false;
    std::function<void(QObject* sender, int floatState)> OnFloatChange;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TPage95Control;
    QPointer<TPage95Control> control_;
    QString caption_;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
};

class TPage95Control : public QTabWidget {
    Q_OBJECT
public:
    using TNotifyEvent = TCustomTab95Control::TNotifyEvent;
    using TTabChangingEvent = TCustomTab95Control::TTabChangingEvent;
    using TTabTrackEvent = TCustomTab95Control::TTabTrackEvent;

    explicit TPage95Control(QWidget* parent = nullptr);

    const char* ClassName() const { return "TPage95Control"; }

    // The tab strip, which carries the properties both controls share.
    TCustomTab95Control* Bar() const;

    // The page list, hidden tabs included.
    TTab95Sheet* GetPage(int index) const;
    int GetPageCount() const;

    TTab95Sheet* ActivePage() const;
    // A page of another control is ignored; nullptr activates no page and
    // selects no tab. By code: no events.
    void SetActivePage(TTab95Sheet* page);

    // By code, no events. The page of the selected tab is shown with it.
    int GetTabIndex() const;
    void SetTabIndex(int tabIndex);
    QStringList Tabs() const;

    int TabHeight() const;
    void SetTabHeight(int height);
    int TabWidth() const;
    void SetTabWidth(int width);
    bool UseMSDrawing() const;
    void SetUseMSDrawing(bool on);
    void SetImages(const QList<QIcon>& images);

    bool RemoveLastTab = false;
    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TTabTrackEvent OnTabTrack;
    TNotifyEvent OnTabShift;
    std::function<void(QObject* sender, int floatState)> OnFloatChange;

protected:
    void tabInserted(int index) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TTab95Sheet;
    friend class TPage95Bar;
    void AddPage(TTab95Sheet* page);
    void RemovePage(TTab95Sheet* page);
    QIcon PageIcon(const TTab95Sheet* page) const;
};

}  // namespace tavora
