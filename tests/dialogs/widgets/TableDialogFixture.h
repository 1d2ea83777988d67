// An editor over a one-page hypertext, the fake host, a manual clock and a
// recording responder, for the windows that work on the page being edited.
#pragma once

#include <QApplication>
#include <QColorDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/widgets/uDialogPickers.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora::testkit {

// Stands in for message boxes: it records each request and answers at once, so a test can run
// through questions without a user.
class ScriptedMessages : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        defaults.push_back(request.defaultButton);
        // Relies on the order of MessageKind: kinds before YesNo never use up a scripted answer.
        // Questions take answers from the front, and once the list is empty they get the kind's
        // default.
        if (!answers.empty() && request.kind >= MessageKind::YesNo) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
    std::vector<int> defaults;  // the button Enter presses, per message (0: the kind's usual)
    std::vector<int> answers;
};

class EditorFixture : public ::testing::Test {
protected:
    // The folders are redirected before the option store is reopened, so that it reads the
    // temporary ones. The page must exist before the editor can be given its index.
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        SetInstalledDataFolder(installed.path().toStdString() + "/");
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SetClock(&clock);
        InstallPageObjectFactory();
        set.NewDocument();
        page = AddPage(set, "<Z S0 >ab");
        page->SetName("First");
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(600, 400);
        editor->show();
        editor->SetMainPageNumber(page->Index());
        host.Set = &set;
        host.EditorView = editor.get();
        SetDialogHost(&host);
    }
    // Undoes the global hooks, which would otherwise point into a destroyed fixture. The editor
    // goes while the set it shows is still alive, and the option store is reopened last, after the
    // variables that named the temporary folders are gone.
    void TearDown() override {
        SetModalRunner(nullptr);
        SetImageChooser(nullptr);
        SetDialogHost(nullptr);
        editor->Clear();
        editor.reset();
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        SetInstalledDataFolder("");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    TOKWboxView* Body() { return editor->GetMainPageBox(); }
    // A table object put at the end of the body; its control.
    TZadTable* InsertTable(std::unique_ptr<TOKWoggetto> object) {
        TOKWboxView* body = Body();
        body->setFocus();
        // Ownership is given up before the insert, so nothing here deletes the object; the raw
        // pointer is kept to ask for its control afterwards.
        TOKWoggetto* raw = object.release();
        body->GetTextAttributes()->InsertObject(raw, false);
        QApplication::processEvents();
        // Null if the object's control is not a TZadTable, so callers should check the result.
        return dynamic_cast<TZadTable*>(raw->Visual());
    }
    // Colour dialogs answer with this colour; other dialogs go to `other`.
    void ScriptColors(std::uint32_t color, std::function<int(QDialog&)> other = nullptr) {
        // Both values are captured by copy because the runner is called after this function has
        // returned.
        SetModalRunner([color, other](QDialog& dialog) {
            if (auto* c = qobject_cast<QColorDialog*>(&dialog)) {
                // Red sits in the lowest byte: 0x336699 becomes red 0x99, green 0x66, blue 0x33.
                c->setCurrentColor(QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
                return int(QDialog::Accepted);
            }
            return other ? other(dialog) : int(QDialog::Rejected);
        });
    }

    QTemporaryDir config, home, installed;
    ScriptedMessages responder;
    ManualClock clock;
    Environment env = TestEnv();
    // Holds a pointer to env, so env must stay declared above it: members are built in this order
    // and destroyed in reverse.
    TOKWset set{&env};
    TOKWtesto* page = nullptr;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    FakeDialogHost host;
};

}  // namespace tavora::testkit
