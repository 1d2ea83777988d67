// The program options: editor behaviour, what to do with linked files of a
// given extension, the spell checker, and the extra browsers of the quick
// preview. Read when shown, all written by OK, then applied by the main
// window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace tavora {

class TMainForm;

class TFopzProg : public TKeptDialog {
    Q_OBJECT
public:
    TFopzProg(TMainForm& form, QWidget* parent = nullptr);
    ~TFopzProg() override;
    // 0 Editor, 1 Applications/Extensions, 2 Spell, 3 Browser.
    void SetPage(int page);

    QTabWidget* Tabs = nullptr;
    // Editor
    QSpinBox *EmaxCacheImg = nullptr, *EundoDeep = nullptr, *EformLim = nullptr, *EditTime = nullptr;
    QLabel* LabelSH = nullptr;
    QCheckBox *cbRegBlank = nullptr, *CBVirgolette = nullptr, *CBSugg = nullptr, *CBautohide = nullptr,
              *CBpromem = nullptr, *CBbordo = nullptr, *CBnotsavetool = nullptr, *CBcercaTop = nullptr,
              *CBtxt = nullptr, *CBelstili = nullptr, *CBclipStili = nullptr, *CBelForm = nullptr,
              *CBclipForm = nullptr, *CBalt = nullptr, *CBdbdebug = nullptr, *CBdbDebugMap = nullptr, *CBbak = nullptr,
              *CBmonitor = nullptr, *CBsuppress = nullptr;
    QButtonGroup* RGcursors = nullptr;
    QPushButton* BdelReg = nullptr;
    // Applications/Extensions: the row's data is kept in the item (roles).
    QListWidget* ListViewExt = nullptr;
    QLineEdit *Edescriz = nullptr, *EappPath = nullptr;
    QButtonGroup* RGcomp = nullptr;
    QPushButton *BAggiungi = nullptr, *BcancExt = nullptr;
    // Spell
    QWidget* PanelOrto = nullptr;
    QComboBox* CBlang = nullptr;
    QCheckBox *cbdisable = nullptr, *CBuserDic = nullptr, *CBauto = nullptr, *CBprogr = nullptr, *CBmatch = nullptr;
    QPushButton* BaddDllLex = nullptr;  // the dictionary folder
    // The engine's own options, on their panel while the engine offers them
    // (CBusaMS, hidden, follows the checker); the label shows otherwise.
    QCheckBox* CBusaMS = nullptr;
    QWidget* PanelMS = nullptr;
    QCheckBox *CBroman = nullptr, *CBcaps = nullptr, *CBrepeat = nullptr, *CBstart = nullptr, *CBpoint = nullptr,
              *CBrate = nullptr;
    QLabel* LabelNoEngine = nullptr;
    // Where the dictionary-folder button asks for a folder; tests put their
    // own answer here.
    std::function<bool(std::string& folder)> ChooseDictionaryFolder;
    // Browser
    QTreeWidget* ListViewBrowser = nullptr;
    QLineEdit* EbrowseP = nullptr;
    QPushButton *BaggiungiB = nullptr, *BcancBrowser = nullptr;

    void Load();
    // OK: everything written, the options applied, the dialog closed.
    void OkClick();
    void AddExtension();
    void DeleteExtension();
    void AddBrowser();
    void DeleteBrowser();
    void ResetWindowSettings();
    // Spelling off: stored, the panel hidden, the engine closed; the message
    // (when given) shown as an error.
    void DisableSpell(const std::string& message = std::string());
    // "...": a folder with dictionaries becomes the speller folder
    // ("SpellPath") and the checker opens from it.
    void AddDictionaryFolder();
    // The engine choice: its panel, the languages it offers, the checker
    // opened again with it.
    void UseEngineClick(bool checked);
    // A caption of either list is being edited: the dialog may not close.
    bool EditingCaption() const;

protected:
    void Shown() override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowExtension();
    void StoreExtensionField();
    void LoadSpell();
    // LoadSpell with the change handlers quiet.
    void ReloadSpell();
    void ShowEnginePanel(bool shown);
    // One value the window writes at OK: a program option (key empty) or a
    // value under a key of the program's settings.
    struct TWrittenValue {
        std::string key;
        std::string name;
        std::string value;
    };
    // What OK would write from the window as it stands.
    std::vector<TWrittenValue> WrittenValues() const;
    TMainForm& form_;
    bool loading_ = false;
    // What the window showed when it was filled: OK writes only the values
    // the user changed, so that another copy of the program sharing the
    // settings keeps what it wrote meanwhile.
    std::vector<TWrittenValue> shown_;
    // Extensions whose rows were deleted: their sections go at OK.
    std::vector<std::string> deletedExtensions_;
};

}  // namespace tavora
