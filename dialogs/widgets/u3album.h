// "Images and files album": the hypertext's object library, one list per
// kind of reusable object, with a preview and commands to search, edit with
// an external program, replace, add, rename in place and delete. Changes go
// straight into the open hypertext.
//
// On the code tabs the raw-HTML panel shows the selected code object's second
// data block; the object keeps the panel's code when the selection or tab
// changes and when the window closes (an unchanged code is not rewritten).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/u3RunApp.h"
#include "foundation/controls/KeptDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace tavora {

class TOKWListView;
class TOKWoggetto;
class TWrapperPanel;

class TFalbum : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFalbum(QWidget* parent = nullptr);
    ~TFalbum() override;

    // In: the object to select when the window comes up.
    TOKWoggetto* StartObject = nullptr;
    // The tab to show first (0 images ... 7 page head code).
    void SetTab(int tab);
    int Tab() const;
    TOKWListView* List() const { return list_; }
    bool Idle() const { return idle_; }
    // The file the external editor works on ("" when none).
    const std::string& WorkFile() const { return workFile_; }

    // ---- handlers ----
    void BCercaClick();
    void BeditaClick();
    void BReplaceClick();
    void BAddClick();
    void BcancClick(bool unusedOnly);
    void BOkClick();
    void BapplicaClick();
    void BAnnullaClick();
    void ShowSelection();
    // The code search's step: the item after the selected one is selected
    // and its code shown; done after the last item.
    void NextCodeObject(bool& done);

protected:
    void Shown() override;
    void reject() override;

private:
    void TabChange();
    void LoadCodePanel(TOKWoggetto* object);
    void StoreCodePanel();
    void SetIdleControls(bool idle);
    void ProgramEnded();
    void ImportEdited();

    QTabBar* tabs_ = nullptr;
    TOKWListView* list_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* status_ = nullptr;
    TWrapperPanel* codePanel_ = nullptr;
    QPushButton* Bedita_ = nullptr;
    QPushButton* BReplace_ = nullptr;
    QPushButton* BAdd_ = nullptr;
    QPushButton* Bcanc_ = nullptr;
    QPushButton* BcancUnused_ = nullptr;
    QPushButton* Bok_ = nullptr;
    QPushButton* Bapplica_ = nullptr;

    TOKWoggetto* editedObject_ = nullptr;
    TOKWoggetto* codeObject_ = nullptr;
    std::string workFile_;
    TProcessInfo process_;
    TProcDoneThread* waitThread_ = nullptr;
    bool idle_ = true;
    bool cancelled_ = false;
};

}  // namespace tavora
