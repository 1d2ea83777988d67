// "New hypertext:": a copy of a template, a copy of an existing hypertext or
// an empty one, or straight back to the last file. Both file tabs preview the
// selected hypertext in a frameset the user can browse. The dialog only
// chooses; the caller makes the document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace tavora {

class TOKWCustomFrameSet;
class TOKWset;
class ITextMeasurer;

// The templates folder: the first "HypTemplates" of the data folders that
// exists ("" when none does).
std::string HypTemplatesFolder();

class TFNewHyp : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFNewHyp(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFNewHyp() override;

    // In: a hypertext to preselect on "From existing one" (or empty). Out:
    // the chosen hypertext, empty for an empty one.
    std::string FileName;
    // In: the page the preselected file's preview shows, -1 its cover.
    std::int32_t PageIndex = -1;
    // "...": the file search (in: the edit's text; true when found).
    std::function<bool(std::string& fileName)> FindFile;

    void Ok();
    void SearchTemplate();
    void SearchExisting();
    // The preview of the active file tab follows its list's selection.
    void UpdatePreview();
    void ShowTemplateFolder(const std::string& folder);
    void ShowExistingFolder(const std::string& folder);
    // The file the preview hypertext holds ("" none).
    const std::string& PreviewedFile() const { return previewed_; }
    TOKWset& PreviewSet() { return *OKWsetMod; }

    QTabWidget* Tabs = nullptr;  // 0 "From template", 1 "From existing one", 2 "New"
    QListWidget *ModelliList = nullptr, *FileListAI = nullptr;
    QLineEdit *EditMod = nullptr, *EditFileAI = nullptr, *FolderAI = nullptr;
    QPushButton *CercaMod = nullptr, *CercaFileAI = nullptr, *BTrovaFile = nullptr, *BFileGoBack = nullptr;
    TOKWCustomFrameSet *PreviewMod = nullptr, *PreviewAI = nullptr;
    QCheckBox* ShowAtStart = nullptr;
    QPushButton *BOk = nullptr, *BLastfile = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill(QListWidget* list, const std::string& folder, bool withFolders);
    void Search(QListWidget* list, QLineEdit* edit, bool existing);
    std::string SelectedFile(QListWidget* list) const;
    std::unique_ptr<TOKWset> OKWsetMod;
    std::string templateFolder_, existingFolder_, previewed_;
};

}  // namespace tavora
