// The frame panel and the frames of the frameset editor.
//
// TOKWFramePanel is what the editor component and every frame have in
// common: two striped bars from which the user drags new frames out (each
// resizes a hidden zero-size panel while dragged; the size it reached on
// release says where to split), and the display settings that pass down the
// frame tree. TOKWFrame is one frame: it shows one page inside its name
// panel, or holds child frames separated by splitters. Each frame carries
// its layout record, which drives its size, splitters, border and scrolling.
//
// Child frames are placed by LayoutChildren from their records, not by a
// generic splitter layout: percent, pixel and free sizes and the shrinking
// of pixel frames must come out exactly as the stored layout says, so that a
// layout looks the same here and in the generated site.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "editor/uOKWframeLayout.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/uOKWsplit.h"

class QMenu;

namespace tavora {

class TOKWCustomFrameSet;
class TOKWFrame;
class TOKWtesto;

// Which page numbers a stored frame tree holds: RegisteredOnly writes -1 for
// a page not yet in the document (a layout file, a copy for another
// frameset), AsShown the index of every page shown (the page's frame map).
enum class TLayoutPages : std::uint8_t { RegisteredOnly = 0, AsShown = 1 };

class TOKWFramePanel : public QWidget {
    Q_OBJECT
public:
    explicit TOKWFramePanel(QWidget* parent = nullptr);
    ~TOKWFramePanel() override;

    // ---- display settings, passed down the tree ----
    bool ReadOnly() const { return readOnly_; }
    virtual void SetReadOnly(bool value);
    bool Animated() const { return animated_; }
    virtual void SetAnimated(bool value);
    bool ShowFramesOnly() const { return framesOnly_; }
    virtual void SetShowFramesOnly(bool value);
    bool ShowFrameMargins() const { return frameMargins_; }
    virtual void SetShowFrameMargins(bool value);
    int LineStep() const { return lineStep_; }
    void SetLineStep(int value);
    TBevelCut TigerBevel() const { return tigerBevel_; }
    void SetTigerBevel(TBevelCut value);
    int BarWidth() const { return barWidth_; }
    virtual void SetBarWidth(int value);
    // Which striped bars are offered.
    TFrameBarMode BarMode() const { return barMode_; }
    virtual void SetBarMode(TFrameBarMode mode);
    // Shows the bars the bar mode offers, none while read-only.
    void ArrangeBars();
    // Takes over the settings of source (a frame or the frameset).
    void InheritProps(TOKWFramePanel& source);

    bool HasChildFrames() const { return !children_.empty(); }
    const std::vector<TOKWFrame*>& ChildFrames() const { return children_; }
    TOKWFrame* RootFrame() const { return rootFrame_; }

    // The bars and the hidden panels they resize while dragged.
    TTigerSplit* TopBar() const { return topBar_; }
    TTigerSplit* LeftBar() const { return leftBar_; }
    QWidget* TopBarPanel() const { return topPanel_; }
    QWidget* LeftBarPanel() const { return leftPanel_; }

protected:
    // Drag ends of the striped bars; nothing here.
    virtual void TopSplitEnd() {}
    virtual void LeftSplitEnd() {}
    virtual void SplitBegin() {}
    void paintEvent(QPaintEvent* event) override;

    TOKWFrame* rootFrame_ = nullptr;
    std::vector<TOKWFrame*> children_;
    bool readOnly_ = false;
    bool animated_ = true;
    bool framesOnly_ = false;
    bool frameMargins_ = false;
    int lineStep_ = 10;
    int barWidth_ = 10;
    TFrameBarMode barMode_ = TFrameBarMode::None;
    TBevelCut tigerBevel_ = bvRaised;
    QWidget* topPanel_ = nullptr;
    QWidget* leftPanel_ = nullptr;
    TTigerSplit* topBar_ = nullptr;
    TTigerSplit* leftBar_ = nullptr;
    // The panels below this one that settings pass to.
    std::vector<TOKWFramePanel*> SettingTargets() const;
};

class TOKWFrame : public TOKWFramePanel, public IPageFrame {
    Q_OBJECT
public:
    TOKWFrame(QWidget* parent, TOKWCustomFrameSet* frameSet);
    ~TOKWFrame() override;

    TFrameLayoutRecord Record;
    TOKWCustomFrameSet* FrameSet() const { return frameSet_; }
    TOKWFrame* ParentFrame() const { return parentFrame_; }
    TOKWpage* Page() const { return page_; }
    TNoBgPaintPanel* NamePanel() const { return namePanel_; }
    TOKWSplit* OwnSplitter() const { return ownSplitter_; }
    TOKWSplit* PrecedingSplitter() const { return precedingSplitter_; }
    bool Busy() const { return busy_; }
    int SpacingInUse() const { return spacingInUse_; }
    std::uint8_t ScrollMode() const { return scrollMode_; }
    // Hands the frame to another frameset (a nested tree read into it).
    void SetFrameSet(TOKWCustomFrameSet* frameSet) { frameSet_ = frameSet; }
    // Frames of floating-frame objects keep their margins (Tag 1).
    int Tag = 0;
    QPointer<QMenu> PopupMenu;
    QPointer<QMenu> TablePopup;

    // ---- settings ----
    void SetReadOnly(bool value) override;
    void SetAnimated(bool value) override;
    void SetShowFramesOnly(bool value) override;
    void SetShowFrameMargins(bool value) override;

    // ---- IPageFrame ----
    std::string FrameName() const override { return Record.Name(); }
    bool InFrameSetDirectly() const override;
    void SelectFrame() override;

    // ---- pages ----
    // Shows the page text (nullptr: a new empty page). The same text again
    // does nothing; the old page is committed (SaveOnExit) or dropped.
    void ShowPage(TOKWtesto* text);
    // The working copy the frame's page edits, nullptr without a page.
    TOKWtesto* GetPageText() const;
    // Every leaf shows the page its record names.
    void ShowStoredPages();
    // Step 1: every leaf gets a fresh page with the stored page's
    // background; step 2: the stored page is opened in it.
    void LoadStoredPages(int step);
    // Every leaf shows an empty page; with clearNumbers its page number
    // becomes -1.
    void ClearStoredPages(bool clearNumbers);
    void ReplacePageNumber(std::int32_t oldNumber, std::int32_t newNumber);
    // Drops the page (without committing it) and frees it.
    void FreePage();
    // Gives up the page without freeing it (it moves to another frame).
    TOKWpage* TakePage();
    void AdoptPage(TOKWpage* page);

    // ---- layout ----
    void ApplyLayout(bool relayout);
    void RelayoutTree();
    // Sizes the children from their records and places them and their
    // splitters in the name panel.
    void LayoutChildren();
    void RecordCurrentSize();
    void SetSizeValue(std::int32_t value);
    // The room the page gets: the frame less the visible bars.
    QSize GetPageExtent() const;
    // The area the page or the children fill: the name panel less its margin.
    QRect ContentRect() const;

    // ---- editing the tree ----
    // Direction 0: a part cut off at the top; 1: at the left. False when
    // refused (a frame with children split across its direction).
    bool Split(int direction, int size);
    void DeleteChild(TOKWFrame* child);
    void AddChild(TOKWFrame* child, int left, int size, int top);
    void MakeSplitter(TOKWFrame* child);
    // The end of a drag of a splitter between children.
    void SplitterMoved(TOKWSplit* splitter);
    // Queues the deletion of a child (it runs after the current event).
    void PostDeleteChild(TOKWFrame* child);

    // ---- the stored form ----
    // Writes this frame's tree into a non-visual tree (identities renumbered
    // on saving), its pages numbered as the mode says.
    void ToLayoutTree(TNonVisCornice& node, TLayoutPages mode) const;
    // Builds the child frames from a non-visual tree read from a stream.
    // nestedRoot: the tree is a page's own frameset read into this frame of
    // another frameset, which keeps its own record but for a few fields.
    void BuildFromLayoutTree(const TNonVisCornice& node, bool nestedRoot);
    // The record size given with the tree: short records take their defaults.
    void TakeRecord(const TFrameLayoutRecord& record);

    // Caret blink state while a bar is dragged.
    bool CaretTimerWasRunning = false;

protected:
    void TopSplitEnd() override;
    void LeftSplitEnd() override;
    void SplitBegin() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TOKWCustomFrameSet;
    void BarDragEnded(int direction, int size);
    void DisposeOf(TOKWFrame* child);
    TOKWpage* NewPage();
    void PlacePage();
    void ApplyAlignOfKind();
    void FreeChildren();

    TOKWCustomFrameSet* frameSet_;
    TOKWFrame* parentFrame_ = nullptr;
    TOKWpage* page_ = nullptr;
    TNoBgPaintPanel* namePanel_ = nullptr;
    TOKWSplit* ownSplitter_ = nullptr;
    TOKWSplit* precedingSplitter_ = nullptr;
    bool busy_ = false;
    std::uint8_t scrollMode_ = 3;
    int spacingInUse_ = 3;
    bool layingOut_ = false;
    bool resizeSuspended_ = false;

public:
    // How this frame is sized in its parent: its bar mode, Top along the
    // width, Left along the height, other modes not at all.
    TFrameBarMode SizeBarMode() const { return barMode_; }
    void SetSizeBarMode(TFrameBarMode mode) { barMode_ = mode; }
};

// Walks over a frame tree: the start (a frame), else its root frame, else
// its children, recursively; each acts on the page of every frame visited.
void CollectFramePages(TOKWFramePanel* start, std::vector<TOKWpage*>& list);
void CollectFrames(TOKWFramePanel* start, std::vector<TOKWFrame*>& list);
void RelayoutFramePages(TOKWFramePanel* start);
void InvalidateFramePages(TOKWFramePanel* start);
void CommitFramePages(TOKWFramePanel* start);
void DiscardFramePages(TOKWFramePanel* start);
void CloseFramePages(TOKWFramePanel* start);

}  // namespace tavora
