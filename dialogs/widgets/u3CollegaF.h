// The link dialog: the one window through which the user chooses the target
// of a link (a page of this or another hypertext, an Internet address or
// program, an embedded file) and through which new pages are made (empty,
// from a template, or copied from a page of this hypertext, of another
// hypertext or of an HTML file). The opener's `Mode` decides which tabs
// appear and what confirming does (see CollegaModeLayout).
//
// The window reaches the main window only through DialogHost(). Previews
// never change the open hypertext: a page that is open in the editor is
// previewed from a copy of its unsaved state in the dialog's own hypertext.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "dialogs/u3CollegaLinks.h"
#include "foundation/controls/KeptDialog.h"
#include "platform/Clock.h"

class QCheckBox;
class QMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWListView;
class TOKWoggetto;
class TOKWpage;
class TOKWset;
class TOKWtoHtml;
class TRvFileComboBox;
class TRvFileListView;
class TRvSpinEdit;

class TFCollega : public TKeptDialog {
    Q_OBJECT
public:
    using TCLinkEvent = std::function<void(QObject* sender, TOKWoggetto* vogg)>;

    explicit TFCollega(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFCollega() override;

    // ---- inputs ----
    TCollegaMode Mode = TCollegaMode::LinkSelection;
    std::uint8_t StartTab = 0;
    TOKWoggetto* StartObject = nullptr;
    std::int32_t Anchor = -1;
    bool HideAnchorPanel = false;
    std::string PasteFile;
    std::int32_t PastePage = -1;
    TCLinkEvent OnLink;

    // ---- results ----
    TOKWoggetto* ChosenObject = nullptr;
    // The included files this run added to the hypertext (from the disk list
    // or Browse...), by id. Cancel lets go of those nothing uses; after an
    // Ok, so does a Cancel of the window that opened this one.
    std::vector<std::int32_t> AddedFiles;
    bool JumpNow = false;
    // The link object made by confirming on "Another hypertext page" or the
    // Internet tab, unregistered; the dialog keeps it until the opener takes
    // it (the link handler, or TakeLinkObject).
    std::unique_ptr<TOKWoggetto> TakeLinkObject();

    // ---- actions (the buttons call these; tests too) ----
    void BOkClick();
    void BokNotChangeClick();
    void BCancelClick();
    // The start object, run once after the window came to the front.
    void SelectStartObject();
    void SetActiveTab(TCollegaTab tab);
    TCollegaTab ActiveTab() const;
    bool TabShown(TCollegaTab tab) const;
    QString TabCaption(TCollegaTab tab) const;
    // The page list: selects the page and previews it as a click does.
    void SelectPage(std::int32_t pageId);
    void PreviewPage(std::int32_t pageId);
    // A link followed in a preview: pages select and show, anchors are taken.
    void PreviewDoLink(TOKWoggetto* object);
    void TakeAnchor(std::int32_t number);
    // "Next slide...": the preview shows the page that the shown page names
    // as its next slide (the copy preview: the same for its own page).
    void NextSlide(TOKWCustomFrameSet* preview);
    void RefreshOk();
    // The other hypertext: the file (a path) and page (-1 its cover).
    void ShowHypertextPage(const std::string& file, std::int32_t page, bool copy);
    void UpdateOtherHypertext(std::int32_t page);
    std::string BuildHypertextLink() const;
    // The Internet tab.
    void AddAddress(TAddressKind kind);
    void AddressEdited();
    // The file tab.
    void AddFileFromDisk();
    void BrowseFile();
    // The files this run added, as the run ends with result.
    void HandOverAddedFiles(int result);
    // Templates and HTML.
    void UpdateTemplate();
    void UpdateHtmlPreview();
    void FromHypertextClick();
    // The search of the box that has the focus; false when none has it.
    bool SearchFocusedBox();

    // The page that holds the unsaved state of an edited page, in the
    // dialog's own hypertext (nullptr when the normal preview is shown).
    bool CopyPreviewShown() const;
    TOKWset& PreviewCopySet() { return *OKWsetTmp; }
    TOKWset& OtherSet() { return *OKWsetAI; }
    TOKWset& TemplateSet() { return *OKWsetMod; }
    TOKWset& HtmlSet() { return *OKWsetHtml; }
    std::int32_t PreviewedPage() const { return previewedPage_; }
    int AnchorBlinkCount() const { return blinkCount_; }

    // ---- controls ----
    QTabWidget* ChoiceTabs = nullptr;  // the nine choices; Tabs holds their pages
    QWidget* Tabs[ctTabCount] = {};
    QLabel *LabelTop = nullptr, *LabelTab = nullptr;
    // "Hypertext page" (and its copy tab).
    QWidget* PanelPag = nullptr;
    TOKWListView* OKWListViewPag = nullptr;
    QLineEdit* EditPag = nullptr;
    QPushButton* BCerca = nullptr;
    QLabel *LabelNum = nullptr, *LabelUpdated = nullptr, *LabelCopied = nullptr, *LabelChoose = nullptr;
    TOKWCustomFrameSet *Preview = nullptr, *PreviewTmp = nullptr;
    QPushButton *BIndietro = nullptr, *BCoper = nullptr, *Bsumm = nullptr, *CurPage = nullptr;
    QCheckBox* CBframes = nullptr;
    QMenu *PopupMenuPreview = nullptr, *PopupMenuPreviewTmp = nullptr;  // "Next slide..." of the two previews
    // "Another hypertext page" (and its copy tab).
    QWidget* PanelAI = nullptr;
    TRvFileComboBox* ComboAI = nullptr;
    TRvFileListView* FileListAI = nullptr;
    QLineEdit *EditFileAI = nullptr, *EditAI = nullptr, *ElinkAI = nullptr;
    QPushButton *CercaFileAI = nullptr, *BTrovaFile = nullptr, *BFileGoBack = nullptr, *BCercaAI = nullptr;
    TOKWListView* OKWListViewAI = nullptr;
    TOKWCustomFrameSet* PreviewAI = nullptr;
    QPushButton *BindAI = nullptr, *BCopAI = nullptr, *BSumAI = nullptr;
    QWidget* PanelLinkAI = nullptr;
    QLabel* LabelAI = nullptr;
    // "Internet address - run program".
    QComboBox* RGkind = nullptr;
    QPushButton *BaggiungiInternetLink = nullptr, *BcestinaInternet = nullptr;
    TOKWListView* OKWListViewInt = nullptr;
    // "Included file".
    QTabWidget* PageControlZip = nullptr;
    QComboBox* FilterComboBoxZip = nullptr;
    TRvFileComboBox* ComboZip = nullptr;
    TRvFileListView* RvFileListViewZip = nullptr;
    QLineEdit *EditFileZip = nullptr, *EditZip = nullptr;
    QPushButton *BCercaFileZip = nullptr, *BZipBack = nullptr, *BzipRel = nullptr, *BbrowseImage = nullptr,
                *BcercaZip = nullptr, *BCestinaFile = nullptr;
    TOKWListView* OKWListViewZip = nullptr;
    QCheckBox* CBnoask = nullptr;
    QLabel* LabelZipSel = nullptr;
    // "From template".
    TRvFileListView* ModelliList = nullptr;
    QLineEdit* EditMod = nullptr;
    QPushButton *CercaMod = nullptr, *BReloadMod = nullptr, *BBackn = nullptr;
    TOKWCustomFrameSet* PreviewMod = nullptr;
    // "New page by copying Html page".
    TRvFileComboBox* ComboHtml = nullptr;
    TRvFileListView* HtmlFiles = nullptr;
    QLineEdit* EditHtml = nullptr;
    QPushButton *CercaHtml = nullptr, *BHtmlUp = nullptr, *BTrovaHtml = nullptr, *BHyp = nullptr, *BBackHtml = nullptr;
    QLabel* LabelHtmlSource = nullptr;
    QCheckBox *CBpreview = nullptr, *CBfast = nullptr;
    TOKWCustomFrameSet* PreviewHtml = nullptr;
    // Below the tabs.
    QLabel* LabelAncor = nullptr;
    TRvSpinEdit* EditAncor = nullptr;
    QCheckBox* CBsfondo = nullptr;
    QPushButton *BOk = nullptr, *BokNotChange = nullptr, *BCancel = nullptr;

    // The HTML import the HTML tab runs (the main window's converter type,
    // linked to the dialog's own hypertext).
    TOKWtoHtml& HtmlConverter() { return *OKWtoHtml; }

protected:
    void Shown() override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildPagePanel();
    void BuildOtherPanel();
    void BuildInternetTab();
    void BuildFileTab();
    void BuildTemplateTab();
    void BuildHtmlTab();
    TOKWCustomFrameSet* MakePreview(QWidget* parent, const char* name, TOKWset* set);
    void TabChanged();
    void MovePanels(TCollegaTab tab);
    void Confirm(bool jump);
    // False keeps the window open.
    bool ConfirmPageMaking(TCollegaTab tab);
    bool ConfirmOther();
    bool ConfirmInternet();
    bool ConfirmFile();
    void NewEmptyPage();
    // Empties the HTML tab's hypertext for the next import.
    void StartHtmlScratch();
    bool CopyPreviewOf(TOKWCustomFrameSet* source, bool forPrint, std::string& text, std::string& background);
    void PasteCopy(const std::string& text, const std::string& background);
    void ShowCopyPreview(TOKWpage& edited);
    void HideCopyPreview();
    TOKWpage* EditedPage(std::int32_t pageId) const;
    void SearchPages();
    void SearchFileList(TRvFileListView* list, QLineEdit* edit);
    void SearchOtherPages();
    void UpdateFileOk();
    void LoadPageList();
    void StoreFolders();
    void PaintAnchorBox(bool red);
    // An anchor clicked in the page preview belongs to that page: another
    // page shown empties the anchor box again.
    void ForgetAnchorOfOtherPage(std::int32_t pageId);
    TOKWCustomFrameSet* VisiblePreview() const;
    std::string FileOfList(TRvFileListView* list) const;
    void SetOkEnabled(bool enabled);

    ITextMeasurer* measurer_;
    TCollegaModeLayout layout_;
    std::unique_ptr<TOKWset> OKWsetAI, OKWsetMod, OKWsetHtml, OKWsetTmp;
    std::unique_ptr<TOKWtoHtml> OKWtoHtml;
    std::unique_ptr<TOKWoggetto> linkObject_;
    TOKWoggetto* startObject_ = nullptr;
    std::int32_t previewedPage_ = -1;
    std::int32_t anchorPage_ = -1;  // the page whose anchor was clicked
    bool closedByOk_ = false;
    bool diskLoaded_ = false, otherLoaded_ = false, htmlLoaded_ = false;
    bool linkTextEdited_ = false;
    bool settingLinkText_ = false;
    bool startDone_ = false;
    std::string htmlSourceFile_;
    std::int32_t htmlSourcePage_ = -1;
    std::string otherFile_, templateFile_;
    TClockTimerPtr startTimer_, blinkTimer_, tabLabelTimer_;
    int blinkCount_ = 0;
    // The object list whose caption is being edited, if any.
    QPointer<TOKWListView> editingList_;
};

// The program-wide slot of the link dialog: an opener creates the window
// here (a property dialog only when the slot is empty), frees it and empties
// the slot when it is done.
QPointer<TFCollega>& FCollega();

}  // namespace tavora
