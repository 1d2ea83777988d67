// "Import": brings foreign documents (HTML pages, chosen or found by
// following links, text files and structured text) into the open hypertext
// as new pages through the main window's converters, shows their progress
// and then shows the first new page in the editor. The main window also uses
// it unseen, for a one-step import of an opened or dropped file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidgetItem;

namespace tavora {

class TRvDirTree;
class TRvFileListView;

class TOKWconv;
class TOKWCustomFrameSet;
class TOKWset;
class TOKWtoHtml;
class TOKWtoTxt;
class TOKWtortf;

// One import format: its number (also the settings key "imp\" + number), the
// combo's text, the extensions it takes ("*.htm;*.html;") and the browser's
// mask. Only formats whose converter exists are listed.
struct TImportFormat {
    int number;
    const char* caption;
    const char* extensions;
    const char* mask;
};
const std::vector<TImportFormat>& ImportFormats();

class TFimp : public TKeptDialog {
    Q_OBJECT
public:
    // The converters work on `set`; `editor` shows the first new page (may
    // be null).
    TFimp(QWidget* parent, TOKWset& set, TOKWtoHtml& html, TOKWtoTxt& txt, TOKWtortf& rtf, TOKWCustomFrameSet* editor);
    ~TFimp() override;

    // Adds the file to the chosen list (once, its case kept), shows its
    // folder and picks the first format that takes its extension.
    void AddFile(const std::string& fileName);
    // The file's extension is one the current format takes.
    bool IsFileOfFormat(const std::string& fileName) const;
    // Files dropped on the window.
    void DropFiles(const std::vector<std::string>& files);
    // Runs the import ("&Import"); closes with OK when it ran.
    void BOkClick();
    // "Do list": the pages reached from the start page.
    void BDetListaClick();
    // The progress event the dialog gives the converter it uses.
    void ImportProgress(TOKWconv& sender, int pag, int tot, int phase);
    // Asks whether the folders of the pictures and style sheets the HTML
    // files name outside the folders the import may read are allowed for
    // this import (Yes: they are; No: the files are left out); false on
    // Cancel.
    bool AllowFoldersOutside(const std::vector<std::string>& files);
    // After an RTF import with contents: the editor shows `contentsPage`
    // (the page shown before), every page that took a slot free before the
    // import or lies past the old page count gets a title and a navigation
    // paragraph, and a list of links to them goes in at the caret.
    void LinkImportedPages(std::int32_t contentsPage, const std::vector<std::int32_t>& freeSlots,
                           std::int32_t oldCount);

    int CurrentFormat() const { return format_; }
    void SelectFormat(int number);  // stores the current format's settings first
    // Shows the folder in the browser (the tree, the list and the folder
    // field follow each other); a folder that does not exist is not shown.
    void ShowFolder(const std::string& folder);
    const std::string& ShownFolder() const { return folder_; }
    // The favourites bar: folders the user keeps at hand, stored for every
    // format alike. Adding takes the folder shown (once); removing drops the
    // favourite chosen in the box; choosing one shows it.
    std::vector<std::string> Favourites() const;
    void AddFavourite();
    void RemoveFavourite();
    void ChooseFavourite(int index);
    std::vector<std::string> ChosenFiles() const;
    std::vector<std::string> PageList() const;
    // The link-following tab.
    void ShowLinkTab();
    bool LinkTabActive() const;

    // The first new page's index after an import (-1 before).
    std::int32_t ImportedPage = -1;
    std::uint32_t BackgroundColor = 0xFFFFFF;
    // Where the start page and the background colour are asked for; tests
    // answer here.
    std::function<bool(std::string& fileName)> ChooseStartPage;
    std::function<bool(std::uint32_t& color)> ChooseColor;

    QTabWidget *PageControl = nullptr, *PathTabs = nullptr;
    QLineEdit* EditDir = nullptr;
    TRvDirTree* DirTree = nullptr;
    TRvFileListView* FileList = nullptr;
    QComboBox* FavouritesCombo = nullptr;
    QPushButton *BAddFavourite = nullptr, *BDelFavourite = nullptr;
    QListWidget* ChosenList = nullptr;
    QPushButton *BAdd = nullptr, *BRemove = nullptr, *BUp = nullptr, *BReload = nullptr, *BNewFolder = nullptr;
    QLineEdit* EditStart = nullptr;
    QPushButton* BBrowseStart = nullptr;
    QSpinBox* SpinLevels = nullptr;
    QPushButton *BDetLista = nullptr, *BRemovePage = nullptr;
    QListWidget* PagesList = nullptr;
    QLabel* LabelCount = nullptr;
    QCheckBox *CBallToGif = nullptr, *CBsummary2 = nullptr, *CBskiptable = nullptr, *CBcomune = nullptr;
    QLineEdit *EditParPerPag = nullptr, *EditTitLevel = nullptr;
    QPushButton* BColor = nullptr;
    QComboBox* FormatCombo = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;
    QLabel* StatusLine = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Notice = nullptr;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void LoadSettings(int number);
    void StoreSettings();
    void RefreshBrowser();
    // Shows the folder typed in the folder field when it is another one;
    // true when it did.
    bool ApplyTypedFolder();
    void AddSelectedBrowserItems();
    void AddChosen(const std::string& fileName);
    void RemoveSelected(QListWidget* list);
    // A file double-clicked or Entered in the browser is chosen.
    bool BrowserFileActivated(QTreeWidgetItem* item);
    void FolderShown();
    void LoadFavourites();
    void StoreFavourites(const std::vector<std::string>& folders);
    void UpdateCount();
    void ShowSwatch();
    const TImportFormat* Format(int number) const;

    TOKWset& set_;
    TOKWtoHtml& html_;
    TOKWtoTxt& txt_;
    TOKWtortf& rtf_;
    TOKWCustomFrameSet* editor_;
    int format_ = -1;
    std::string folder_;
    bool filling_ = false;
};

}  // namespace tavora
