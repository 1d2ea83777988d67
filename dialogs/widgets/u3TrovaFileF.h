// "Search file": the user picks a folder, a file type or one file name and
// whether to look in every subfolder; the search runs on a worker thread and
// its hits fill the list while it runs. Selecting a hit previews it (a
// hypertext read-only in a frameset view, a picture in a picture box); the
// chosen path is the window's result.
//
// The window only chooses: its caller opens what was chosen. Closing the
// window stops and waits for a running search, and nothing that search found
// afterwards reaches the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/uDialogHost.h"
#include "dialogs/uFindFile.h"
#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWset;
class TRvFileComboBox;
class TRvFileListView;
class TRvSingleTimer;

// The file types offered in each mode, in the "description|masks|..." form.
const char* TrovaFileFilter(TFileSearchMode mode);

class TFTrovaFile : public TKeptDialog {
    Q_OBJECT
public:
    // measurer: how the preview measures text (the screen's fonts when null).
    explicit TFTrovaFile(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFTrovaFile() override;

    // In, before showing.
    TFileSearchMode Mode = TFileSearchMode::Hypertexts;
    // Out: the full path of the chosen hit, empty until confirmed.
    std::string ChosenFile;

    // "&Search..." / "&Stop".
    void BCercaClick();
    // "&Open" ("&Ok"): the selected hit becomes the result.
    void BApriClick();
    // The search starts in the folder the folder view shows (the home
    // folder when it shows the drives).
    void FolderUpdate();
    // The chosen file type's masks, or the typed name, become the mask.
    void MaskUpdate();
    // After a click or key in the hit list: "&Open" follows the selection,
    // the selected hit is previewed.
    void SelectionChanged();

    bool Searching() const { return searching_; }
    // The full paths of the listed hits, in list order.
    std::vector<std::string> Hits() const;
    // The selected hit's path ("" when none).
    std::string SelectedHit() const;
    // The file shown by the preview ("" when none).
    const std::string& PreviewedFile() const { return previewed_; }
    TOKWset& PreviewSet() { return *OKWsetPreview; }

    TRvFileComboBox* FolderCombo = nullptr;
    TRvFileListView* FileList = nullptr;
    QRadioButton *RBtutti = nullptr, *RBuno = nullptr;
    QComboBox* FilterCombo = nullptr;
    QLineEdit* Ename = nullptr;
    QCheckBox* CBsubfolders = nullptr;
    QListWidget* FoundFiles = nullptr;
    TOKWCustomFrameSet* PagePreview = nullptr;
    QLabel *PicturePreview = nullptr, *LabelFN = nullptr;
    QPushButton *BCerca = nullptr, *BApri = nullptr, *BChiudi = nullptr;
    // Declared before the thread that runs it, so it outlives the thread.
    TFindFile Finder;
    TFindThread WinThreadFind;

protected:
    void Shown() override;
    void done(int result) override;
    void changeEvent(QEvent* event) override;

private:
    void FillFilters(const char* filter);
    void AddHits(const std::vector<std::string>& paths);
    void SearchEnded();
    void Preview(const std::string& path);
    void ClearPreview();

    std::unique_ptr<TOKWset> OKWsetPreview;
    TRvSingleTimer* folderClient_ = nullptr;
    bool updatingFolder_ = false;
    bool searching_ = false;
    std::string previewed_;
};

// Opens the search window for another dialog: mode as TFTrovaFile::Mode,
// caption replaces the window's own when not empty, a file name given is
// searched for by its name. True with file set to the chosen hit when the
// user confirmed; file is unchanged otherwise.
bool RunFileSearch(TFileSearchMode mode, const std::string& caption, std::string& file, QWidget* parent);

}  // namespace tavora
