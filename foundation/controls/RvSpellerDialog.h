// The interactive spell-check dialog. The checker makes it on its first
// dialog check (TRvSpellChecker::CheckWithDialog, once RegisterSpellerDialog
// has installed the factory) and reuses it for every run.
//
// The owner of the text answers the checker's events: OnGetPar hands out the
// next paragraph, OnMisspelling tells of each problem (so the owner can
// highlight it), OnChangeText applies each correction to the document, OnEnd
// ends the run. The dialog walks the checker's buffer steps: it checks,
// shows the line of the problem with the word in red and the suggestions,
// and on a button applies the step and checks on.
//
// The user may type over the red word; the rest of the line refuses changes.
// A modal dialog runs through RunModal (DialogsNew.h), so tests drive it.
//
// Texts cross to Qt through the checker's code page.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

#include "foundation/controls/ChildSignals.h"
#include "foundation/RvSpellers.h"

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace tavora {

class TRvSpellerDialog : public QDialog, public ISpellerDialog {
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TRvSpellerDialog(TRvSpellChecker& checker, QWidget* parent = nullptr);
    ~TRvSpellerDialog() override;

    // ---- ISpellerDialog ----
    // Begins a run: asks for the first paragraph and shows the dialog as the
    // checker's options say (waiting for Start, with the progress panel, or
    // only at the first problem).
    void StartCheck() override;
    void SetCaption(const std::string& caption) override;
    void SetSuggestionCharset(int charset) override { suggestionCharset_ = charset; }

    // The check loop: checks on until a problem is shown or the text ends.
    void RunCheck();
    // What deactivating a modeless dialog does: the run is suspended until
    // "&Resume".
    void Deactivated();

    // ---- state, for the owner and for tests ----
    int LastStatus() const { return lastStatus_; }
    bool InEditMode() const { return editMode_; }
    // The word in the red run of the line box (edited or not).
    std::string EditedWord() const;
    // The line shown, as plain text.
    QString LineText() const;
    int SuggestionCharset() const { return suggestionCharset_; }

    // Components, named as the design names them.
    QLabel* InfoMsg;
    QTextEdit* Misspelling;
    QListWidget* Variants;
    QPushButton* ChangeButton;
    QPushButton* ChangeAllButton;
    QPushButton* SkipButton;
    QPushButton* SkipAllButton;
    QPushButton* AddButton;
    QPushButton* CancelButton;
    QPushButton* CancelEdit;
    QPushButton* DelButton;
    QPushButton* Bresume;
    QLabel* LabelReplace;
    QFrame* PanelChecking;
    QLabel* LabelChecking;
    QProgressBar* Progress;
    QLabel* LabelEnd;
    QPushButton* StartButton;
    QPushButton* BSalta;

    // Escape and the window's close button act as "C&lose".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EditStates {
        bool changeVisible = false, changeEnabled = false, changeAllEnabled = false;
        bool skipAllEnabled = false, skipAllVisible = false, skipEnabled = false;
        bool addEnabled = false, delVisible = false, listEnabled = false;
    };

    QString ToQt(const std::string& text) const;
    std::string FromQt(const QString& text) const;
    void SetBufferText(const std::string& text);
    void PostRunCheck();
    // Shows the dialog (progress panel or compact form); startsRun: the run
    // begins when it appears.
    void ShowForm(bool progress, bool startsRun);
    void ShowLine();
    void WriteLine(const QString& word);
    void ShowProblem(const char* label, const std::string& offerFirst = {});
    void ShowPlainProblem(const char* label);
    void ShowRepeatedWord();
    void FillSuggestions(const std::string& offerFirst);
    void EnterEditMode();
    void LeaveEditMode(bool restore);
    void LineEdited();
    void Finish();
    // Runs a checker step, then checks on; an engine failure is shown.
    template <typename F>
    void Step(F&& step);
    void OnChange();
    void OnChangeAll();
    void OnCancelEdit();
    void OnSuggestionClicked();
    void OnResume();
    void RestorePlacement();
    void SavePlacement();

    TRvSpellChecker& checker_;
    std::string text_;  // the current paragraph
    int lastStatus_ = spsOk;
    bool pendingCheck_ = true;
    bool ownChange_ = false;
    bool editMode_ = false;
    bool finishing_ = false;
    int suggestionCharset_ = 0;
    EditStates saved_;
    // The line shown: the protected text around the red word.
    QString prefix_, suffix_, word_;
    QString lastEdited_;  // the red run as last accepted
};

// Installs the factory by which checkers make this dialog.
void RegisterSpellerDialog();

}  // namespace tavora
