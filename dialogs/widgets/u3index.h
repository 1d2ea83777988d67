// "Insert summary": a list of links to pages, either the pages in list order
// (all or the selected ones) or the page order tree with its chapters, and
// what a click on an entry replaces. The caller inserts Items at the caret.
//
// "Insert symbol": the characters 32 to 255 of a font in the document's
// code page; the chosen one is the result.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/uOKWTextAttributes.h"
#include "foundation/controls/KeptDialog.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace tavora {

class TOKWListView;
class TOKWoggetto;
class TOKWorderedTree;

class TFindice : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFindice(QWidget* parent = nullptr);
    ~TFindice() override;

    // Out: "level.text" lines, each with its page (nullptr for a chapter).
    std::vector<std::pair<std::string, TOKWoggetto*>> Items;
    // Out: what an entry leads to (NamedFrame: the frame named in Eframe).
    TLinkListTarget TargetMode = TLinkListTarget::CurrentFrame;
    std::string FrameName() const;

    void BokClick();

    QTabWidget* Tabs = nullptr;
    TOKWListView* OKWListViewPag = nullptr;
    QCheckBox* CBsel = nullptr;
    TOKWorderedTree* PageTree = nullptr;
    QButtonGroup* RGcoll = nullptr;
    QLineEdit* Eframe = nullptr;
    QPushButton *Bok = nullptr, *BCancel = nullptr;
};

class TFInsSym : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFInsSym(QWidget* parent = nullptr);

    // In: the font to show. Out: the chosen character (a byte of the
    // document's code page).
    std::string FontName = "Arial";
    unsigned char ChosenChar = 0;

    // The byte a cell shows.
    static unsigned char CellCode(int row, int column) { return static_cast<unsigned char>(32 + 32 * row + column); }
    void BOkClick();

    QTableWidget* SymbolGrid = nullptr;
    QLabel* Magnifier = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CellSelected(int row, int column);
};

}  // namespace tavora
