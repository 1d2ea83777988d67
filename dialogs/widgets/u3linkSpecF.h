// The special-link editor: makes and edits the special links that text
// runs, click zones and pictures point to (show a page in a chosen way,
// close a window, search, step through pages, print, cart items, paths made
// by the HTML import, link plug-ins).
//
// The opener sets `Mode` (`TLinkSpecMode`) and, to edit a link,
// `LinkObject`, and runs the window modally. The
// window reaches the main window only through DialogHost().
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/u3specialLink.h"
#include "foundation/controls/KeptDialog.h"
#include "platform/Clock.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TDatiFinPanel;
class TOKWCustomFrameSet;
class TWrapperPanel;
class TOKWoggetto;
class TOKWset;
class TRadioGroup;
class TRvSpinEdit;

// What the opener asks of the special-link editor. The values are the ones
// the openers have always passed.
enum class TLinkSpecMode : std::uint8_t {
    NewLink = 0,      // a new link for the selection
    EditLink = 2,     // the link in LinkObject changes
    NewCartLink = 5,  // a new cart-item link: the window opens on the cart
};

class TFLinkSpec : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFLinkSpec(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFLinkSpec() override;

    // ---- inputs ----
    TLinkSpecMode Mode = TLinkSpecMode::NewLink;
    TOKWoggetto* LinkObject = nullptr;

    // ---- state ----
    bool PageHasAnchors = false;
    // The link this window made or edited (null before OK); a new link that
    // nothing took is freed with the window.
    TOKWoggetto* ResultLink() const { return result_; }

    // ---- actions (the buttons call these; tests too) ----
    void BOkClick();
    void BAnnullaClick();
    void SetActiveTab(TSpecialLinkTab tab);
    TSpecialLinkTab ActiveTab() const;
    bool TabShown(TSpecialLinkTab tab) const;
    QString TabCaption(TSpecialLinkTab tab) const;
    // "Link target page..." (false) and "Visual edit..." (true).
    void BscegliPagClick(bool visualEdit);
    // Links the editor's selection or click zone to the link being made.
    void ApplyLink(TOKWoggetto* chosen);
    void CopyEditorFrames();
    // "-> &Select" of the frame tab (false) and of "print frame:" (true).
    void SelectFrameOf(bool printFrame);
    void FrameClicked(QObject* frame);
    void EchiudifDropDown();
    // Tracking a kind tab: its caption as hint and in the top label.
    void TrackTab(int index);
    bool Flashing() const { return flashStep_ > 0; }

    // ---- controls ----
    QTabWidget* Tabs = nullptr;      // "Link kind", "Html"
    QTabWidget* KindTabs = nullptr;  // the tab row of link kinds
    QWidget* KindPages[lsTabCount] = {};
    QLabel *LabelTop = nullptr, *LabelTab = nullptr;
    // Target area.
    QWidget* PanelTarget = nullptr;
    TRadioGroup* RGappare = nullptr;
    QPushButton* BscegliPag = nullptr;
    QLabel *LabelTarget = nullptr, *LabelPressOkTarget = nullptr;
    // "Anchor".
    QLabel *LabelAnchorNote = nullptr, *LabelAnchorMenu = nullptr, *LabelAncora = nullptr,
           *LabelPressOkVisual = nullptr;
    QPushButton* BVisual = nullptr;
    TRvSpinEdit* Eancora = nullptr;
    // "Normal", "Independent window or Popup".
    TRadioGroup *RGnormal = nullptr, *RGpopup = nullptr;
    TDatiFinPanel* WindowData = nullptr;
    // "In frame or window".
    QLineEdit* EditNome = nullptr;
    QPushButton* Bapplica = nullptr;
    TOKWCustomFrameSet* InsiemeCorniciFrame = nullptr;
    // "Close window".
    QComboBox* Echiudif = nullptr;
    QCheckBox* CBmain = nullptr;
    // "Other".
    TRadioGroup* RGvarie = nullptr;
    QLineEdit* Eframeprint = nullptr;
    QPushButton* BPrint = nullptr;
    // "Auto import".
    QLineEdit* EditHt = nullptr;
    // "Cart".
    QLineEdit *Eproductcode = nullptr, *Eproductprice = nullptr, *Ecurrency = nullptr, *Edesc = nullptr;
    // "plugin".
    QLineEdit* EpluginID = nullptr;
    QPlainTextEdit *MemoLink = nullptr, *MemoHead = nullptr;
    QLabel* LabelHead = nullptr;
    // "Html": the raw-HTML panel's place.
    TWrapperPanel* CodePanel = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildKindPages();
    void KindTabsChange();
    void ShowForEdit();
    void ShowForNew();
    // The link's HTML attributes: kept as stored while the raw-HTML panel
    // is not in this window.
    void LoadCodePanel();
    void StoreCodePanel(TOKWoggetto& link);
    // The plug-in block written on OK.
    std::string PluginBlock() const;
    // Checks before anything is applied; false keeps the window open.
    bool AskIdentifiers();
    bool CheckNames();
    bool AskWindowName(std::string& name);
    void Flash(QWidget* box);
    void FlashStep();
    void Confirm();
    std::string EditorPageTextName(std::int32_t reference) const;
    void SetTargetName(const std::string& name);

    ITextMeasurer* measurer_;
    std::unique_ptr<TOKWset> OKWsetPreview;
    std::unique_ptr<TOKWoggetto> newLink_;
    TOKWoggetto* result_ = nullptr;
    bool closeNamesLoaded_ = false;
    QPointer<QWidget> flashBox_;
    int flashStep_ = 0;
    TClockTimerPtr flashTimer_, hintTimer_;
};

}  // namespace tavora
