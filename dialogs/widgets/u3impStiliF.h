// "Import styles:": the user picks another hypertext file, ticks some of its
// paragraph styles and copies them into the open hypertext. A style whose
// attributes the open hypertext has already is not copied; a copied style
// whose name is taken gets a unique one.
//
// "Style": the question asked when the style chosen in the style box is the
// caret paragraph's own but the selection looks different.
#pragma once

#include <memory>
#include <string>

#include "foundation/controls/KeptDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavora {

class TOKWListView;
class TOKWoggetto;
class TOKWset;
class TOKWstyleView;
class TRvFileListView;

class TFimpStili : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFimpStili(QWidget* parent = nullptr);
    ~TFimpStili() override;

    // Copies one style of the private document into the open hypertext;
    // nullptr when nothing was imported.
    TOKWoggetto* ImportStyle(TOKWoggetto& style);
    // After any click, key, folder change or search: the file of the
    // selected item (or typed) is loaded and its styles shown when it is a
    // hypertext; "&Ok" follows the ticked styles.
    void RefreshSource();
    // "Search": goes to the typed folder and selects the next file whose
    // name contains the typed name.
    void Search();
    // "All": ticks or unticks every style.
    void BtuttiClick();
    void BOkClick();

    // The styles ticked in the list.
    int CheckedCount() const;
    TOKWset& SourceSet() { return *OKWsetAI; }

    TRvFileListView* FileListAI = nullptr;
    QLineEdit* EditFileAI = nullptr;
    QPushButton *BCerca = nullptr, *BTrovaFile = nullptr, *BFileGoBack = nullptr, *Btutti = nullptr;
    QWidget* StylePanel = nullptr;
    TOKWListView* OKWListViewAI = nullptr;
    TOKWstyleView* StyleView = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    std::unique_ptr<TOKWset> OKWsetAI;
    std::string loaded_;
};

class TFstileRif : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFstileRif(QWidget* parent = nullptr);
    // "Style" and the name in double quotes.
    void SetStyleName(const std::string& name);

    // The answers as results.
    static constexpr int ModifyStyle = 1, Reformat = 3, Cancelled = 2;

    QLabel* LabelStyle = nullptr;
    QRadioButton *RBmodify = nullptr, *RBreformat = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void reject() override { done(Cancelled); }
};

}  // namespace tavora
