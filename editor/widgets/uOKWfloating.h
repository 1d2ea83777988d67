// A floating (independent) frame: a page object that shows another page of
// the same document, read-only, inside the page. Links clicked in it go to
// the frameset of the page around it.
#pragma once

#include <memory>

#include <QPointer>

#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"

class QLabel;

namespace tavora {

class TZadFloating : public TZadVisual, public IFloatingFrameSet {
    Q_OBJECT
public:
    explicit TZadFloating(TOKWpage* page);
    // Placing the control shows what needs a parent window.
    void Placed() override { Refresh(); }
    ~TZadFloating() override;
    const char* ClassName() const override { return "TZadFloating"; }

    void LoadObject() override;
    void RefreshFromObject() override;
    void SetAvailableWidth(std::int32_t width) override;
    void BeforeBoundsChange() override;
    void AfterBoundsChange() override;

    // ---- IFloatingFrameSet ----
    // Painting places the frame again: the page is shown when it is not yet.
    void Refresh() override;

    // The page number the record names (-1: none).
    std::int32_t PageNumber() const;
    bool InPercent() const;
    // The page it shows, or nullptr (none, or stopped).
    TOKWpage* Inner() const { return inner_.get(); }
    // The frame would show its own page or a page around it: it shows a
    // note instead.
    bool Stopped() const { return stopped_; }
    // Shows the record's page anew.
    void ShowPage();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class TInnerFrameSet;
    bool ShowsPageAround(std::int32_t page) const;
    std::unique_ptr<TInnerFrameSet> innerFrameSet_;
    std::unique_ptr<TOKWpage> inner_;
    QLabel* note_ = nullptr;
    std::int32_t shown_ = -1;
    bool stopped_ = false;
    bool registered_ = false;
};

}  // namespace tavora
