// What the tests of the style, keyword, summary, symbol and word-count
// windows share: a hypertext with two pages shown in an editor, the fake
// main window, scripted message answers and scripted modal runs.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora::testkit {

class Answers : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        defaults.push_back(request.defaultButton);
        if (!answers.empty() && request.kind >= MessageKind::YesNo) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
    std::vector<int> defaults;  // the button Enter presses, per message (0: the kind's usual)
    std::deque<int> answers;
};

class TextToolsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SetModalRunner([this](QDialog& d) {
            if (runs.empty()) return int(QDialog::Rejected);
            auto run = std::move(runs.front());
            runs.pop_front();
            return run(d);
        });
        set.NewDocument();
        first = AddPage(set, "<Z S0 >One two three");
        second = AddPage(set, "<Z S0 >Four five");
        first->SetName("First");
        second->SetName("Second");
        host.Set = &set;
        SetDialogHost(&host);
    }
    void TearDown() override {
        SetDialogHost(nullptr);
        if (editor) {
            editor->Clear();
            editor.reset();
        }
        SetModalRunner(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    // An editor showing the page, as the main window's.
    void ShowInEditor(TOKWtesto* page) {
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(500, 400);
        editor->show();
        editor->SetMainPageNumber(page->Index());
        host.EditorView = editor.get();
    }
    // The next modal run answers the combo input box (nullptr text: Cancel).
    void AnswerCombo(const char* text) {
        runs.push_back([text](QDialog& d) {
            if (!text) return int(QDialog::Rejected);
            auto* combo = d.findChild<QComboBox*>("ValueCombo");
            if (!combo) return int(QDialog::Rejected);
            combo->setCurrentText(QString::fromLatin1(text));
            return int(QDialog::Accepted);
        });
    }

    QTemporaryDir config;
    Answers responder;
    std::deque<std::function<int(QDialog&)>> runs;
    TOKWset set;
    TOKWtesto *first = nullptr, *second = nullptr;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    FakeDialogHost host;
};

}  // namespace tavora::testkit
