// The special-objects dialog: creates or edits a small object that sits in
// a page's text as an icon and shows nothing in the editor, by its status
// (status::small):
//   Comment      an annotation (author and text, optionally written into the
//                page's HTML), stored entity-escaped in the main block;
//   HtmlCode     raw HTML or a script written into the page unchanged, with
//                references to the objects of the hypertext (second block);
//   ProgramCode  a program to run on the web server (one line each);
//   Reference    "Show window": opens, changes or closes a browser window or a
//                frame through a special link that lives as a local object of
//                the page text.
//
// Opener: SpecialObject nullptr makes a new object on OK (kind shortObj, the
// open hypertext as owner, not registered) that the opener inserts at the
// caret; StartTab chooses the first sheet (0 Html, 1 Annotation, 2 Show
// window). An existing object of status Comment to Reference is changed in
// place, inside one undo step of its icon. Cancel leaves everything as it was.
#pragma once

#include <functional>
#include <string>

#include <QComboBox>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TDatiFinPanel;
class TOKWoggetto;
class TOKWtesto;
class TRadioGroup;
class TWrapperPanel;

// A combo box that asks for its items the first time it opens.
class TDropDownCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

class TFcommenti : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFcommenti(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFcommenti() override;

    enum TStartTab { stHtml = 0, stAnnotation = 1, stShowWindow = 2 };

    TOKWoggetto* SpecialObject = nullptr;
    int StartTab = stShowWindow;
    // The special link of a show-window object and the page it shows.
    TOKWoggetto* LinkObject = nullptr;
    TOKWoggetto* TargetObject = nullptr;

    QTabWidget* Tabs = nullptr;
    QWidget *TShtml = nullptr, *TSProgramma = nullptr, *TSannotazione = nullptr, *TSlancia = nullptr;
    TWrapperPanel* CodePanel = nullptr;
    QPlainTextEdit* MemoProg = nullptr;
    QLineEdit* Eannot = nullptr;
    QCheckBox* CBinhtml = nullptr;
    QPlainTextEdit* MemoAnn = nullptr;
    QTabWidget* WindowTabs = nullptr;
    QWidget *TSapri = nullptr, *TSchiudi = nullptr;
    QPushButton* BscegliPag = nullptr;
    QLabel* LabelPag = nullptr;
    TRadioGroup* RGsep = nullptr;
    TDatiFinPanel* WindowData = nullptr;
    QLineEdit* EditN = nullptr;
    TDropDownCombo* EfinNome = nullptr;
    QCheckBox* CBchiudi = nullptr;
    TRadioGroup* RGappare = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr, *Bedita = nullptr;

    void BOkClick();
    void BeditaClick();
    void BscegliPagClick();
    void EfinNomeDropDown();
    void TabsChange();
    void WindowTabsChange();
    void RGsepClick();
    // The sheet the dialog shows.
    void SetActiveSheet(QWidget* sheet);

    // The text a memo stores: each line ended by CR LF (nothing when empty).
    static std::string MemoLines(const QPlainTextEdit& memo);
    // An annotation's stored block, entity-decoded, split into author and
    // text: the author is what stands before a CR among the first 50
    // characters; hasAuthor is false when there is none.
    static void SplitAnnotation(const std::string& decoded, std::string& author, std::string& text, bool& hasAuthor);

protected:
    void Shown() override;

private:
    void LoadShowWindow();
    void ShowTargetName();
    // The window name the Show window sheet asks for; false when the user
    // cancelled the question.
    bool AskWindowName(std::string& name);
    TOKWtesto* OwnerPage() const;
    bool allowTabChange_ = true;
    // Whether the annotation being edited ended with a line break: one it
    // came without (an imported comment) gets none added by Ok.
    bool annotationEndsLine_ = true;
    // A comment taken from an imported page is kept as the page had it, not
    // escaped and with the page's line ends: it goes back into the page as
    // it came, and unchanged when Ok changes nothing.
    bool importedComment_ = false;
    bool importedLinesEndLf_ = false;  // its lines end with LF alone
    QString loadedAuthor_, loadedText_;
};

}  // namespace tavora
