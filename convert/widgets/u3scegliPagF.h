// "Browse pages": the user picks pages of the open hypertext from a list,
// with a search by title and a live preview. The print, export and FTP
// dialogs open it and read the chosen page numbers after OK.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavora {

class TOKWCustomFrameSet;
class TOKWListView;
class TOKWset;
class ITextMeasurer;

class TFscegliPag : public TKeptDialog {
    Q_OBJECT
public:
    // `set` is the hypertext whose pages are offered; `currentPage` answers
    // the page the main editor shows (-1 none).
    TFscegliPag(QWidget* parent, TOKWset* set, std::function<std::int32_t()> currentPage = {},
                ITextMeasurer* measurer = nullptr);
    ~TFscegliPag() override;

    // The chosen page numbers, in the order of the "Selected pages:" list.
    std::vector<std::int32_t> ChosenPages() const;

    // Commands, also what the buttons and keys run.
    void Search();
    void AddCurrentPage();
    void DeleteSelected();
    void PreviewSelected();
    void ShowCover();
    void ShowContents();
    void ShowEditorPage();
    void Back();
    void Ok();

    TOKWListView* OKWListViewPag = nullptr;
    QLineEdit* Esearch = nullptr;
    QPushButton* BCerca = nullptr;
    QListWidget* PagScelte = nullptr;
    TOKWCustomFrameSet* Preview = nullptr;
    QPushButton *BIndietro = nullptr, *Bcover = nullptr, *BSummary = nullptr, *BCurPage = nullptr;
    QCheckBox* CBsegna = nullptr;
    QPushButton *BAggiungiPagina = nullptr, *BCestinaFile = nullptr, *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Adds the page unless the chosen list already holds it.
    void AddPage(std::int32_t page);
    void SelectShownPage();
    void PreviewPage(std::int32_t page);

    TOKWset* set_;
    std::function<std::int32_t()> currentPage_;
    // Set while the dialog itself changes the preview's page, so that only a
    // link the user followed counts as a browsed page.
    bool navigating_ = false;
};

}  // namespace tavora
