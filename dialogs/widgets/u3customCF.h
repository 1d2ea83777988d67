// The custom-component library window: creates, groups, orders and deletes
// the prototypes of the main window's library hypertext, edits their kind,
// rapid-access flag, parameters, associated files and HTML template, imports
// prototypes from another library or hypertext, and loads and saves the
// library file. Every action changes the library hypertext directly; OK
// (and the two file commands) write it to disk, Cancel writes nothing.
//
// A prototype's main block is its definition block (document/uOKWprototype.h),
// its second block the HTML template typed in the raw-HTML panel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TOKWListView;
class TOKWoggetto;
class TOKWorderedTree;
class TOKWset;
class TRvFileListView;
class TRvPropList;
class TWrapperPanel;

class TFcustomC : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFcustomC(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFcustomC() override;

    // The kinds of component, in list order (the stored kind is position + 1).
    static const char* const ComponentKinds[9];

    TOKWoggetto* SelectedPrototype = nullptr;
    TOKWoggetto* ShownPrototype = nullptr;
    bool TabChangeAllowed = false;
    // The library or hypertext prototypes are imported from.
    std::unique_ptr<TOKWset> OKWsetImp;
    std::string ImportFile;
    // The library file as it is named on disk (the box shows it in lower case).
    std::string LibraryPath;

    QLabel* LCorrente = nullptr;
    QCheckBox* CBrapido = nullptr;
    QTabWidget* Tabs = nullptr;
    QWidget *TSprot = nullptr, *TSprop = nullptr, *TSfile = nullptr, *TShtml = nullptr;
    // Prototypes in library.
    TOKWorderedTree* Tree = nullptr;
    QPushButton *BNewProt = nullptr, *BNewGruppo = nullptr, *BDelProt = nullptr, *BupN = nullptr, *BdownN = nullptr;
    QLineEdit* ELib = nullptr;
    QPushButton *Bcarica = nullptr, *BSalva = nullptr;
    TRvFileListView* ImportFiles = nullptr;
    QLineEdit* CercaFileAI = nullptr;
    QPushButton *BFileGoBack = nullptr, *BTrovaFile = nullptr;
    QLabel* LabelSame = nullptr;
    QListWidget* Available = nullptr;
    QPushButton* BImporta = nullptr;
    // Prototype parameters.
    QComboBox* CBtipoProt = nullptr;
    QPushButton *BAddParam = nullptr, *BCancPar = nullptr;
    TRvPropList* PropList = nullptr;
    // Files related to prototype.
    QListWidget* LVfilProt = nullptr;
    QPushButton* Bcanc = nullptr;
    TOKWListView* LibraryFiles = nullptr;
    QLineEdit* CercaZip = nullptr;
    QPushButton* BCercaZip = nullptr;
    QComboBox* CBfiltro = nullptr;
    QPushButton* BDaLibAProt = nullptr;
    TRvFileListView* DiskFiles = nullptr;
    QPushButton *BBackFil = nullptr, *BMettiInLibCorrenteEInProtCorrente = nullptr;
    // Html prototype.
    TWrapperPanel* CodePanel = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

    TOKWset& Library() const { return *library_; }

    // ---- commands ----
    void BOkClick();
    void NewPrototype();
    void NewGroup();
    void DeleteSelected();
    // Asked before the tree deletes a node: a group only when empty, a
    // prototype together with the files no other prototype lists.
    void TreeDel(bool isChapter, bool hasChildren, TOKWoggetto* prototype, bool& del);
    void TreeClick();
    void UpdateCommands();
    // The detail sheets: refused without a prototype.
    bool ChangeSheet(QWidget* sheet);
    void LoadPrototype();
    void StorePrototype();
    void AddLibraryFileRow();
    void AddDiskFile(const std::string& path, bool addRow);
    void RemoveFileRow();
    void DeleteLibraryFile(TOKWoggetto* file, bool& del);
    void SetImportSource(const std::string& path);
    void ImportSelected(bool groupSelected);
    void LoadLibraryClick();
    void SaveLibraryClick();
    void UseLibraryFile(const std::string& name);
    void FindImportFile();

private:
    void FillAvailable();
    void ShowFileRows(const std::vector<std::int32_t>& ids);
    bool SaveLibraryTo(const std::string& file);
    std::unique_ptr<TOKWset> ownLibrary_;
    TOKWset* library_ = nullptr;
};

// Opens the library window on its first sheet, modally, and frees it.
void RunCustomLibrary(QWidget* parent, ITextMeasurer* measurer = nullptr);

}  // namespace tavora
