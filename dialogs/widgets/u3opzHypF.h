// "Hypertext options": the open hypertext's information, edit password,
// character sets, spell-check language, cover, contents, header and footer
// pages, the defaults of new pages, the readers' cart and the extra text of
// the style sheet. Everything is written on "&Ok" into the main window's
// hypertext, except what acts at once: the custom cart fields, the page
// change stamps raised by a new header or footer page, and "This background
// for all hypertext".
//
// "Custom cart fields" edits the list of custom cart fields, one a line.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/u3opzHyp.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tavora {

class TOKWoggetto;
class TOKWset;
class TRvSingleTimer;
class TWrapperPanel;

class TFcartcustom : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFcartcustom(QWidget* parent = nullptr);
    // In and out: the fields, each line ended by CR LF.
    std::string CustomFields;
    void BokClick();
    QPlainTextEdit* FieldsMemo = nullptr;
    QPushButton *Bok = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
};

class TFopzHyp : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFopzHyp(QWidget* parent = nullptr);
    ~TFopzHyp() override;

    // The rows of special pages, each with its chooser.
    enum TPageRow : std::uint8_t { prCover, prContents, prHeader, prFooter };

    void BOkClick();
    void ChoosePageClick(TPageRow which);
    void BNoHeaderClick();  // no header
    void BNoFooterClick();  // no footer
    void BVisImmagineClick();
    void CBsfondoClick();
    void BAllSfondoClick();
    void BCustomClick();
    void CBcharClick();
    // The 200 ms client fired: the charset row's HTML set and the warning.
    void ApplyFontCharset();
    void TabsChange();
    // Swatch colours by name ("SColSfondo2", "ShText", ...).
    void ChooseSwatchColor(QLabel* swatch);

    // The page chosen for a row, as the hypertext holds it now.
    TOKWoggetto* Page(TPageRow which) const;
    TOKWoggetto* BackgroundImage() const { return image_.Get(); }
    TRvSingleTimer* CharsetClient() const { return charsetClient_; }
    const TCartScript& Cart() const { return cart_; }
    const TReaderWindow& ReaderWindow() const { return reader_; }

    QTabWidget* Tabs = nullptr;
    QWidget *TSeditor = nullptr, *TSglobali = nullptr, *TScart = nullptr, *TScss = nullptr;
    QLineEdit *Etitolo = nullptr, *Eautori = nullptr, *Esocieta = nullptr, *Ecopyright = nullptr, *Evers = nullptr,
              *Eprefix = nullptr, *Epass = nullptr, *Echarset = nullptr;
    QPlainTextEdit* OtherInfoMemo = nullptr;
    QCheckBox* cbReadOnly = nullptr;
    QComboBox *CBchar = nullptr, *CBlang = nullptr;
    QLabel *LabelC = nullptr, *LabelS = nullptr, *LabelH = nullptr, *LabelF = nullptr;
    QPushButton *BscegliPagC = nullptr, *BScegliPagSomm = nullptr, *Bintest = nullptr, *Bpiedip = nullptr,
                *BNoHeader = nullptr, *BNoFooter = nullptr;
    QCheckBox *CBsfondo = nullptr, *CBindex = nullptr, *CBimage00 = nullptr;
    QLabel *DisplaySf = nullptr, *SColSfondo = nullptr, *SColSfondo2 = nullptr, *ShText = nullptr,
           *ShLinkNorm = nullptr, *ShLinkFoll = nullptr;
    QPushButton *BVisImmagine = nullptr, *BcoloreSfondo = nullptr, *Btext = nullptr, *BlinkNorm = nullptr,
                *BlinkFoll = nullptr, *BAllSfondo = nullptr;
    QLineEdit *EMargin = nullptr, *Eindex = nullptr;
    QLineEdit *Email = nullptr, *Efax = nullptr, *Eremark = nullptr;
    QLabel *EvenSwatch = nullptr, *OddSwatch = nullptr, *LabelCart = nullptr;
    QPushButton *Bpari = nullptr, *Bdispari = nullptr, *BCustom = nullptr;
    // The raw-HTML panels of the cart script and of the text put on top of
    // the style sheet.
    TWrapperPanel *CartScriptPanel = nullptr, *WrapperPanelCSS = nullptr;
    QPlainTextEdit* MemoCss = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void done(int result) override;

private:
    // The cart script and the style sheet text: shown in the raw-HTML panels
    // and written back on OK only when edited.
    static std::string PanelText(TWrapperPanel& panel);
    void LoadCartPanel();
    void StoreCartPanel();
    void LoadCssPanel();
    void StoreCssPanel();
    void LoadLanguages(std::uint16_t stored);
    void StoreLanguage(TOKWset& set, bool& switched);
    void ShowPageNames();
    void MarkPagesAfterHeaderChange();
    std::uint32_t SwatchColor(const QLabel* swatch) const;

    // Page indices (-1: none), never page objects: taking the editor off its
    // page puts a new object in that page's slot, so a page object held
    // across MarkPagesAfterHeaderChange would be gone.
    std::int32_t pages_[4] = {-1, -1, -1, -1};
    std::int32_t shownHeader_ = -1, shownFooter_ = -1;
    TChosenImage image_;
    TReaderWindow reader_;
    std::uint8_t buttonFlags_[5] = {};
    std::uint8_t readerContents_ = 0, readerFullScreen_ = 0, readerMode_ = 0;
    std::string titlePrefix_, upgradeLink_;
    TCartScript cart_;
    std::string cartText_;  // the cart panel's text as loaded
    bool cartLoaded_ = false;
    bool cssVisited_ = false;
    std::string cssText_;
    std::string cssShown_;  // the CSS panel's text as loaded
    bool loading_ = false;
    TRvSingleTimer* charsetClient_ = nullptr;
    // The font charset row last loaded or warned about: choosing it again
    // (as the click that opens the list may do) is no change to warn about.
    int charsetRowShown_ = -1;

    // The fields that hold the hypertext's text, in a fixed order.
    struct TTextField {
        const char* Label;
        QLineEdit* Edit = nullptr;
        QPlainTextEdit* Memo = nullptr;
        QString Text() const;  // the memo's lines end in CR LF
    };
    std::vector<TTextField> TextFields() const;
    // The fields' texts as the hypertext's bytes, in TextFields' order; false
    // (said to the user) when a field edited here has a letter the code page
    // cannot hold.
    bool FieldBytes(TOKWset& set, int charset, std::vector<std::string>& bytes);
    std::vector<QString> shownTexts_;
    std::vector<std::string> shownBytes_;
};

}  // namespace tavora
