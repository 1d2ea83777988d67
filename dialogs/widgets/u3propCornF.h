// "Frame set properties": the frameset layout of the page open in the main
// editor, edited on a copy. The user splits the copy into frames, gives each
// its page, size, scrolling, border and name, saves the copy to a ".frm"
// file, loads a layout from a template, or copies another page's layout.
// Only "&Ok" turns the copy into the page's frame map in the document.
//
// "Load from template" browses folders and files, starting in the user's
// "FrameTemplates" folder (the installed one when the user has none yet);
// "Templates" steps through both, so the installed templates stay reachable.
// "&Save..." writes only into the user's folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWFrame;
class TOKWListView;
class TOKWset;
class TRvFileComboBox;
class TRvFileListView;
class TRvSpinEdit;

class TFpropCorn : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFpropCorn(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFpropCorn() override;

    // Before showing: open on "Load from template".
    bool StartOnTemplates = false;

    void BOkClick();
    void SelectFrame(TOKWFrame* frame);
    void ShowFrameProperties();
    void RGnuovaClick();
    void RGdimClick();
    void ApplyFrameProperties();
    void EnomeCorChange();
    void OKWListViewPagClick();
    // "&Save...": the copy into the file (replacing it); false when the
    // file could not be written (told to the user).
    bool SaveLayoutTo(const std::string& fileName);
    void BSalvaClick();
    void BriprisOrigClick();
    // Leaves the copy a single root frame.
    void ClearLayoutCopy();
    // Template tab.
    // The existing "FrameTemplates" data folders, the user's first, each
    // ending in "/".
    static std::vector<std::string> TemplateFolders();
    // Shows the first template folder unless the view already shows one.
    void ShowTemplateFolder();
    void BdirModelliClick();
    void BgoBackClick();
    // 0 big icons, 1 small icons, 2 list with the file details.
    void SetViewStyle(int style);
    void FilterComboBoxModChange();
    void RvFileListViewModClick();
    void BCopyLayoutClick();
    // Copy tab.
    void OKWListViewPaClick();
    void BCopia1Click();
    void BcopiaAncheIntClick();
    void TabsChange();

    TOKWFrame* SelectedFrame = nullptr;
    TOKWCustomFrameSet* LayoutCopy() const { return InsiemeCorniciFrame; }
    TOKWset& PrivateSet() { return *OKWsetMod; }
    // The full paths of the files the template view lists, in list order.
    std::vector<std::string> TemplateFiles() const;
    // The view's entry of the file named `name` (no folder part), or null.
    QTreeWidgetItem* TemplateItem(const std::string& name) const;

    QTabWidget* Tabs = nullptr;
    QWidget *TabLayout = nullptr, *TabTemplates = nullptr, *TabCopy = nullptr;
    TOKWCustomFrameSet *InsiemeCorniciFrame = nullptr, *PageView = nullptr, *InsiemeCorniciMod = nullptr,
                       *Preview = nullptr;
    TOKWListView *OKWListViewPag = nullptr, *OKWListViewPa = nullptr;
    QWidget* PanelProps = nullptr;
    QButtonGroup *RGnuova = nullptr, *RGdim = nullptr;
    QLineEdit *Esearch = nullptr, *EnomeCor = nullptr, *EditPa = nullptr;
    QLabel* LabelSearch = nullptr;  // goes with Esearch
    TRvSpinEdit *EditPerc = nullptr, *EditSpaz = nullptr;
    QCheckBox *CBscroll = nullptr, *CBborder = nullptr, *CBsize = nullptr;
    TRvFileListView* RvFileListViewMod = nullptr;
    TRvFileComboBox* ComboBoxMod = nullptr;
    QComboBox* FilterComboBoxMod = nullptr;
    QLabel* LabelNum = nullptr;
    QPushButton *BSalva = nullptr, *BriprisOrig = nullptr, *BOk = nullptr, *BCancel = nullptr, *BCopyLayout = nullptr,
                *BdirModelli = nullptr, *BgoBack = nullptr, *BzipFi = nullptr, *BzipFl = nullptr, *BzipFr = nullptr,
                *BCopia1 = nullptr, *BcopiaAncheInt = nullptr;

protected:
    void Shown() override;
    void done(int result) override;

private:
    void ShowBlankPage(TOKWCustomFrameSet* view);
    // The file of the view's current entry ("" for a folder or none).
    std::string SelectedTemplate() const;
    void ClearTemplatePreview();
    void LoadIntoCopy(const std::string& bytes, bool clearPages);
    void LoadEditorLayout();
    void SetFramePage(std::int32_t page);
    void EnableFrameProperties(bool on);
    std::int32_t EditorPage() const;
    std::unique_ptr<TOKWset> OKWsetMod;
    bool refreshing_ = false;
    bool guardNuova_ = false;
    bool applying_ = false;
    bool copyListLoaded_ = false;
};

}  // namespace tavora
