// "Page properties": the page open in the main editor (its working copy, so
// that everything reaches the document when the editor commits the page)
// and the frame that shows it: title, colours and background, the << >>
// sequence, header and footer pages, the timed change to the next slide,
// the code of the page's HTML head, and the frame's own properties.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/widgets/uDialogPickers.h"
#include "foundation/controls/KeptDialog.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSplitter;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWFrame;
class TOKWListView;
class TOKWoggetto;
class TOKWtesto;
class TRvSingleTimer;
class TRvSpinEdit;
class TWrapperPanel;

class TFpropTesto : public TKeptDialog {
    Q_OBJECT
public:
    // The tabs in order.
    enum TTab { tabCode = 0, tabFrame = 1, tabHeader = 2, tabText = 3, tabSlides = 4 };
    // The start tab of a menu item's tag.
    static int StartTabOfTag(int tag);

    explicit TFpropTesto(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFpropTesto() override;

    // In: the working copy of the page, the frame that holds it, the tab.
    TOKWtesto* PageText = nullptr;
    TOKWFrame* PageFrame = nullptr;
    int StartTab = tabText;
    // Out: confirmed.
    bool Confirmed = false;

    void BOkClick();
    void BcoloreSfondoClick();
    void BVisImmagineClick();
    void FromHypSfClick();
    void BfromHypClick();
    void CBsfondoClick();
    void RGheadClick(bool footer);
    void BheadClick(bool footer);
    void CBchangepageClick();
    void BscegliPagCClick();
    void TabsChange();
    void RefreshHeaderFooter();
    void RefreshSlidesTab();
    void RefreshFrameTab();
    // The one-shot 100 ms countdown the frame tab arms after showing a page:
    // it selects that page in the list again once the list has settled.
    void TimerPagTimer();
    // The header preview takes half of the height of both previews.
    void FormResize();
    // The page search of the frame tab: the next page whose title holds
    // the text of Esearch.
    void BCercaClick();
    void ChooseSwatchColor(QLabel* swatch);

    int ActiveTab() const;
    bool FrameTabShown() const;
    bool SlidesVisited() const { return slidesVisited_; }
    // The pages and the slide target chosen so far, looked up in the open
    // hypertext each time (nullptr: none, or one that is gone).
    TOKWoggetto* HeaderPage() const;
    TOKWoggetto* FooterPage() const;
    TOKWoggetto* SlideTarget() const;

    QTabWidget* Tabs = nullptr;
    QWidget *TabCode = nullptr, *TabFrame = nullptr, *TabHeader = nullptr, *TabText = nullptr, *TabSlides = nullptr;
    // Text tab.
    QLineEdit *EditTit = nullptr, *EhypVer = nullptr, *EhtmRedir = nullptr;
    QLabel *LabelTit = nullptr, *SColSfondo = nullptr, *SColSfondo2 = nullptr, *ShText = nullptr, *SHlinkNorm = nullptr,
           *ShLinkFoll = nullptr, *DisplaySf = nullptr;
    QCheckBox *CBsfondo = nullptr, *CBfixed = nullptr, *CBnotile = nullptr, *CBnosing = nullptr,
              *CBuseBrowseSeq = nullptr;
    TRvSpinEdit *EbrowseSeq = nullptr, *EseqNum = nullptr;
    QPushButton *BcoloreSfondo = nullptr, *Btext = nullptr, *BlinkNorm = nullptr, *BlinkFoll = nullptr,
                *BfromHyp = nullptr, *FromHypSf = nullptr, *BVisImmagine = nullptr;
    // Header and footer tab.
    QButtonGroup *RGhead = nullptr, *RGfoot = nullptr;
    QPushButton *Bhead = nullptr, *Bfoot = nullptr;
    TOKWCustomFrameSet *ICheader = nullptr, *ICfooter = nullptr;
    // Header part above, footer part below; the user may move the split.
    QSplitter* SplitterHF = nullptr;
    // Slides tab.
    QCheckBox* CBchangepage = nullptr;
    TRvSpinEdit* Ecambia = nullptr;
    QPushButton* BscegliPagC = nullptr;
    TOKWCustomFrameSet* icCambia = nullptr;
    QLabel* LabelSlide = nullptr;
    // Frame tab.
    QLineEdit *EditTitCor = nullptr, *Esearch = nullptr;
    QCheckBox *CBborder = nullptr, *CBscroll = nullptr, *CBsize = nullptr;
    QButtonGroup *RGdim = nullptr, *RGnuova = nullptr;
    TRvSpinEdit *EditPerc = nullptr, *EditSpaz = nullptr;
    TOKWListView* OKWListViewPag = nullptr;
    QPushButton* BCerca = nullptr;
    TOKWCustomFrameSet* icPropCornice = nullptr;
    TRvSingleTimer* TimerPag = nullptr;
    // The raw-HTML panel of the head code.
    TWrapperPanel* CodePanel = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The head code (the page's second data block): shown on showing,
    // written on OK only when edited.
    void LoadCodePanel();
    void StoreCodePanel();
    void ShowBackground();
    void ShowChosenPage(std::int32_t page);
    std::uint32_t SwatchColor(const QLabel* swatch) const;

    TChosenImage image_;
    // Kept by id: the page choosers and previews may show, store or delete
    // pages while the window is open.
    std::int32_t headerId_ = -1, footerId_ = -1, slideId_ = -1;
    std::int32_t framePageAtOpen_ = -1;
    bool frameWasNew_ = false;
    int listCount_ = -1;
    std::int32_t timerPage_ = -1;  // what TimerPag selects again
    bool frameVisited_ = false, slidesVisited_ = false;
    bool guardHead_ = false, guardNuova_ = false;
    bool aliasWarned_ = false;
    bool loaded_ = false;
};

}  // namespace tavora
