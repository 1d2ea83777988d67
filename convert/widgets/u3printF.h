// "Print": the user chooses the pages to print (one job or one job per
// page), edits the hypertext's predefined page order with chapters (also
// used by readers) and sets the print options; printing goes through the
// print mirrors. Mode 1 edits the page order alone.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QMenu;
class QMimeData;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWListView;
class TOKWorderedTree;
class TOKWset;
class TPageSetupDialog;
class TOrderNode;
class TRvSingleTimer;

class TFprint : public TKeptDialog {
    Q_OBJECT
public:
    // Printing pages, or editing the hypertext's page order.
    enum TMode : std::uint8_t { ModePrint, ModeOrder };

    // `currentPage` answers the page the main editor shows (-1 none).
    TFprint(QWidget* parent, TOKWset* set, TPageSetupDialog* setup, TMode mode,
            std::function<std::int32_t()> currentPage = {}, ITextMeasurer* measurer = nullptr);
    ~TFprint() override;

    TMode Mode() const { return mode_; }
    // The page order was stored into the hypertext: the document is modified.
    bool OrderStored() const { return orderStored_; }

    // Page list.
    void AddPage(std::int32_t page);
    void BAggiungiPaginaClick();
    void BtutteClick();
    void AllPagesClick();
    void BCorrenteClick();
    void MoveSelected(int step);
    void DeleteSelected();
    // Order tree.
    void AddChapter(bool after);
    void AddOrderPage(bool after);
    void ChoosePages();
    // Deletes the selected node unless a caption is being edited.
    void BdelTOCClick();
    void DeleteAndListAll();
    // "Next slide...": `Preview` shows the page the shown page names as its
    // next slide, when it names one.
    void NextSlide();
    // Prints the listed pages (raises EPrinterFailure when the printer fails).
    void BOkClick();
    // What stopped the print that the "&Print" button started, kept for the
    // window that opened the dialog (a failure never leaves through the
    // event loop); the dialog then closes with Cancel.
    std::exception_ptr PrintFailure() const { return printFailure_; }
    void BokeyClick();

    QTabWidget* Tabs = nullptr;
    QListWidget* PagScelte = nullptr;
    QPushButton *BAggiungiPagina = nullptr, *Btutte = nullptr, *BAll = nullptr, *BCorrente = nullptr, *Bup = nullptr,
                *Bdown = nullptr, *Bdelpage = nullptr;
    TOKWCustomFrameSet* Preview = nullptr;
    QPushButton *BIndietro = nullptr, *BSummary = nullptr, *BCover = nullptr, *BCurPag = nullptr;
    QCheckBox *CBsegna = nullptr, *CBprev = nullptr;
    QMenu* PopupPreview = nullptr;  // "Next slide..."
    TOKWorderedTree* OrderTree = nullptr;
    TOKWListView* PageList = nullptr;
    QPushButton *BaddCapitolo = nullptr, *BupN = nullptr, *BdownN = nullptr, *BFullExpand = nullptr,
                *BCancella = nullptr, *BdelTOC = nullptr, *BaddPagina = nullptr, *BScegli = nullptr;
    TOKWCustomFrameSet* PreviewOrd = nullptr;
    QMenu* PopOrdina = nullptr;
    QCheckBox* CBante = nullptr;
    QCheckBox *CBsfondo = nullptr, *CBsfondoTab = nullptr, *CBprintcolorasblack = nullptr, *CBallinone = nullptr;
    QSpinBox* Escale = nullptr;
    QPushButton *BOk = nullptr, *Bokey = nullptr, *BCancel = nullptr;
    QProgressBar* Progress = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PreviewSelected();
    // Pages dragged from the page list onto a tree node are inserted there.
    void DropPagesOnTree(const QMimeData* data, TOrderNode* target);
    // A node of the order tree dragged onto the delete button.
    bool IsOwnTreeDrag(const QMimeData* data) const;
    // A click, key or mouse release in the tree (re)starts the countdown
    // after which the order preview follows the selected page.
    void ArmOrderPreview(Qt::MouseButtons held);
    void OrderPreviewDue();
    // Back, contents, cover and the main editor's page for a preview.
    QWidget* NavigationRow(QWidget* parent, TOKWCustomFrameSet* preview, bool named);

    TOKWset* set_;
    TPageSetupDialog* setup_;
    TMode mode_;
    TRvSingleTimer* orderPreview_ = nullptr;
    std::function<std::int32_t()> currentPage_;
    bool orderStored_ = false;
    std::exception_ptr printFailure_;
    QWidget* printTab_ = nullptr;
    QWidget* orderTab_ = nullptr;
    QWidget* optionsTab_ = nullptr;
};

}  // namespace tavora
