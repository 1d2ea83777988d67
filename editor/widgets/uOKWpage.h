// The page view: one page of a hypertext in a scroll area, edited on a
// working copy of its text object.
//
// Opening a page makes the copy; its visual is the body text box, a child of
// the view's viewport that scrolls with the page. Committing writes the copy
// back into the page's slot. The view keeps the registry of its controls
// that undo steps name, the page-positioned objects, anchors, placeholders
// and floating frames, its background, and the state of the background spell
// check and the search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QPointer>

#include "document/uOKWtesto.h"
#include "document/uOKWtextHost.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWpageSpell.h"
#include "editor/widgets/uDragCustom.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWsfondo.h"

class QMenu;

namespace tavora {

// An anchor's placeholder panel as the page lists it.
class IAnchorPanel {
public:
    virtual ~IAnchorPanel() = default;
    virtual std::int32_t AnchorNumber() const = 0;
    virtual TOKWoggetto* Object() const = 0;
    virtual TDragCustomControl* Control() = 0;
};

// A floating frame's editor component as the page lists it.
class IFloatingFrameSet {
public:
    virtual ~IFloatingFrameSet() = default;
    virtual void Refresh() {}
    // The frame called name inside it, or nullptr.
    virtual void* FindFrame(const std::string& name) { return nullptr; }
};

// What the page needs of its frame (the panel of the frameset editor that
// holds it); a page in a preview has none.
class IPageFrame {
public:
    virtual ~IPageFrame() = default;
    // The frame's name, for object lists across frames.
    virtual std::string FrameName() const = 0;
    // The frame sits directly in the frameset component (no prefix needed).
    virtual bool InFrameSetDirectly() const { return true; }
    // In frames-only mode a click on the page selects the frame.
    virtual void SelectFrame() {}
};

class TOKWpage : public QAbstractScrollArea,
                 public TTextPage,
                 public TControlHost,
                 public ITextHost,
                 public IFrameSetSource {
    Q_OBJECT
public:
    // One step of the mouse wheel.
    static constexpr int WheelStep = 100;
    // A scroll bar step.
    static constexpr int LineStep = 10;

    // hypertext: the document the page belongs to; measurer: text measuring
    // (a shared Qt measurer when nullptr).
    TOKWpage(QWidget* parent, TOKWset* hypertext, ITextMeasurer* measurer = nullptr);
    ~TOKWpage() override;

    // ---- the frameset ----
    IBoxFrameSet* FrameSet = nullptr;
    IPageFrame* Frame = nullptr;
    IFrameSetSelection* GetFrameSet() override { return FrameSet; }
    // The frameset's share of undo chains: the page registers itself there
    // while it is open, so steps recorded on it can find it again.
    void SetUndoFrameSet(TUndoFrameSet* frameSet) { undoFrameSet_ = frameSet; }
    TOKWset* Hypertext() const { return hypertext_; }
    // What the page's boxes measure text with; the body and every table in it share it.
    ITextMeasurer& Measurer() const { return *measurer_; }

    // ---- opening and closing ----
    // Opens a page text (registered: edited on a copy; nullptr: a new page).
    // Answers the text opened.
    TOKWtesto* Open(TOKWtesto* text);
    void SetBackground(TOKWtesto* text);
    // Writes the copy back into the page's slot (at most once). A slot that
    // was meanwhile given to another page is not overwritten: the user is
    // warned and the copy stays unwritten. A page that was not edited keeps
    // the text it has stored, byte for byte.
    void Commit();
    // Writes what the page holds now into its slot while it stays open:
    // its controls, caret and undo steps stay as they are, and a later
    // Commit writes it again. A new page of its own becomes a page of the
    // document, as leaving it makes it. False, with nothing written, for a
    // page shown for display only, a page already committed or one whose
    // slot went to another page (CanStore tells beforehand). True, with
    // nothing written, for a page of the document that was not edited.
    bool Store();
    bool CanStore() const;
    // The page, or anything shown with it, was edited since it was opened
    // or last stored: only then does storing it write its text anew.
    bool Edited() const;
    void Abandon();
    void Close();

    bool Committed = false;
    bool IsNew = false;
    bool FramesOnly = false;
    bool Modified = false;
    bool Animated = true;
    bool ReadOnly = false;
    std::uint8_t ScrollBarMode = 3;
    std::int32_t TextIndex = -1;
    std::int32_t PageIndex = -1;
    TOKWtesto* DocText = nullptr;   // the registered page being edited; nullptr for a new page
    TOKWtesto* WorkText = nullptr;  // the editing copy
    TOKWboxView* Body = nullptr;
    TOKWsfondo* Background = nullptr;
    QPointer<QMenu> PopupMenu;

    virtual void SetReadOnly(bool value);
    virtual void SetAnimated(bool value);
    void SetFramesOnly(bool value);
    void SetScrollBarMode(std::uint8_t mode);

    // ---- page objects, anchors, placeholders, floating frames ----
    std::vector<TOKWoggetto*> HeaderFooterObjects;
    std::vector<IAnchorPanel*> Anchors;
    std::vector<TDragCustomControl*> ReferencePlaceholders;
    std::vector<IFloatingFrameSet*> FloatingFrameSets;
    void AddPageObject(TOKWoggetto* object);
    void AddHeaderFooterObject(TOKWoggetto* object);
    void BringObjectToFront(TOKWoggetto* object);
    void SendObjectToBack(TOKWoggetto* object);
    void ShowPageObjects();
    void FreePageObjects();
    void AddAnchor(IAnchorPanel* panel);
    void RemoveAnchor(IAnchorPanel* panel);
    void AddReferencePlaceholder(TDragCustomControl* panel);
    void RemoveReferencePlaceholder(TDragCustomControl* panel);
    void AddFloatingFrameSet(IFloatingFrameSet* frameSet);
    void RemoveFloatingFrameSet(IFloatingFrameSet* frameSet);
    std::int32_t NextAnchorNumber() const;
    bool HasAnchors() const { return !Anchors.empty(); }
    bool GoToAnchor(std::int32_t number);
    IFloatingFrameSet* FindFloatingFrame(const std::string& name) const;
    // (prefix + name, object) of every inline object of that kind in the body.
    void ListObjects(TOggettiHel kind, std::vector<std::pair<std::string, TOKWoggetto*>>& list) const;

    // ---- spell check and search ----
    // The background spell check, the text search and the page's side of
    // the interactive spell check.
    TOKWpageSpell& Spell() { return *spell_; }
    void StopSpellCheck();
    void RestartSpellCheckAll() { StartSpellTimer(TSpellCheckMode::Every); }

    // ---- TTextPage ----
    std::int32_t ClientWidth() const override;
    std::int32_t ClientHeight() const override;
    std::int32_t PageWidth() const override;
    std::int32_t VScrollPos() const override;
    std::int32_t VScrollRange() const override { return vRange_; }
    void SetVScroll(std::int32_t range, std::int32_t pos) override;
    void SuspendAutoRange() override { ++rangeHeld_; }
    void ResumeAutoRange() override;
    std::int32_t HScrollPos() const override;
    std::int32_t HScrollRange() const override { return hRange_; }
    void SetHScroll(std::int32_t range, std::int32_t pos) override;
    void NotifyPageResized(std::int32_t width, std::int32_t height) override;
    void CancelSpellCheck() override;
    void StartSpellTimer(TSpellCheckMode mode) override;
    void RefreshFloatingFrames() override;
    TOKWtesto* WorkingText() override { return WorkText; }
    void MarkModified() override;

    // ---- ITextHost ----
    std::unique_ptr<TTextBoxControl> MakeTextBox(TOKWtesto& text) override;
    void AddHeaderFooterObject(TOKWoggetto& object, bool footer) override;

signals:
    // The page was scrolled (the floating controls follow).
    void Scrolled();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    TOKWset* hypertext_;
    ITextMeasurer* measurer_;
    std::unique_ptr<ITextMeasurer> ownMeasurer_;
    TUndoFrameSet* undoFrameSet_ = nullptr;
    // What the spell check asks of the frameset, answered through FrameSet.
    class TSpellFrame : public ISpellPageFrame {
    public:
        explicit TSpellFrame(TOKWpage& page) : page_(page) {}
        bool AutoSpellCheck() const override;
        bool ReadOnly() const override;
        bool SwitchingToPreview() const override;
        TRvSearchTypes SearchOptions() const override;
        TRvSpellChecker* LinkedSpellChecker() const override;
        void FocusBox(TOKWbox& box) override;

    private:
        TOKWpage& page_;
    };
    TSpellFrame spellFrame_{*this};
    std::unique_ptr<TOKWpageSpell> spell_;
    std::int32_t vRange_ = 1024;
    // While a paragraph lays out, the range it reaches is only noted and
    // applied once at its end: every scroll bar change posts an event, and
    // a long paragraph would queue one per line.
    int rangeHeld_ = 0;
    bool vPending_ = false;
    std::int32_t vPendingPos_ = 0;
    std::int32_t hRange_ = 0;
    int wheelRest_ = 0;
    // An unregistered page text being edited (a new page): the view owns it.
    std::unique_ptr<TOKWtesto> ownText_;
    std::unique_ptr<TOKWtesto> workCopy_;
    void ApplyScrollBars();
    void ApplyScrollBarMode();
    void LayoutBody();
};

}  // namespace tavora
