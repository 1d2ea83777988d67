// The Help menu's examples: the examples hypertext read-only in a second
// window of the program (F1), or opened in this one.
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include "foundation/controls/KeptDialog.h"
#include "foundation/uDataFolders.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

bool Exists(const std::string& path) { return !path.empty() && QFileInfo(FromFileName(path)).isFile(); }

void MissingExamples(const std::string& file) {
    ShowInfo("Can't find examples directory. You may need to run setup to correct this problem. (" +
             FileNameText(file) + ")");
}

}  // namespace

void TMainForm::ConnectHelpCommands() {
    if (QAction* item = Action("HelpExamples")) connect(item, &QAction::triggered, this, &TMainForm::Esempi1Click);
    if (QAction* item = Action("HelpExamplesEditor"))
        connect(item, &QAction::triggered, this, &TMainForm::Esempiineditor1Click);
    if (QAction* item = Action("HelpHelp")) connect(item, &QAction::triggered, this, &TMainForm::Help1Click);
    SetFeatureBuilt("help");
    // F1 in any dialog of the program, modal ones included, starts the help
    // reader; a window that is gone answers nothing.
    SetDialogHelp([form = QPointer<TMainForm>(this)](QWidget* dialog) {
        if (form) form->ShowDialogHelp(dialog);
    });
}

void TMainForm::ShowDialogHelp(QWidget*) { Help1Click(); }

void TMainForm::ShowHelpItems() {
    if (QAction* help = Action("HelpHelp")) {
        help->setShortcut(QKeySequence(Qt::Key_F1));
        help->setVisible(true);
    }
    if (QAction* examples = Action("HelpExamples")) {
        examples->setShortcut({});
        examples->setVisible(false);
    }
    // Shown when the document the item opens is there (the build ships
    // "index1.okw", which that document is looked up by first).
    if (QAction* inEditor = Action("HelpExamplesEditor"))
        inEditor->setVisible(!HelpMode && Exists(ExamplesStartFile()));
}

void TMainForm::StartHelpInstance(const std::string& file) {
    // An argument list: the document name reaches the second stage whole,
    // blanks and all, and no shell ever reads it.
    LaunchDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("/HELP"), FromFileName(file)});
}

void TMainForm::Help1Click() {
    const std::string file = ExamplesStartFile();
    if (Exists(file)) {
        StartHelpInstance(file);
        return;
    }
    MissingExamples(file);
    Helponline1Click();
}

void TMainForm::Esempi1Click() {
    if (!HelpMode) Help1Click();
}

void TMainForm::Esempiineditor1Click() {
    if (HelpMode) return;
    const std::string file = ExamplesStartFile();
    if (!Exists(file)) {
        MissingExamples(file);
        return;
    }
    // The open document is offered for saving first: opening the examples
    // must not drop unsaved work.
    OpenByExtension(file, true);
}

}  // namespace tavora
