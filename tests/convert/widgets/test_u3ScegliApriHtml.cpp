// The open-HTML choice: which group is offered, the choice codes 0-6, the
// question for a missing hypertext with each answer, and the search.
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include "convert/widgets/u3ScegliApriHtml.h"
#include "platform/Messages.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class Scripted : public IMessageResponder {
public:
    int Answer(const MessageRequest& r) override {
        messages.push_back(r.text);
        return answer;
    }
    std::vector<std::string> messages;
    int answer = idNo;
};

class OpenHtmlChoice : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        existing = dir.path().toStdString() + "/site.okw";
        QFile f(QString::fromStdString(existing));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override { SetMessageResponder(nullptr); }
    // Opens the window for `docFile`, picks item `item` of the visible group
    // and presses OK.
    std::unique_ptr<TFScegliApriHtml> Run(const std::string& docFile, int item) {
        auto d = std::make_unique<TFScegliApriHtml>();
        d->DocFile = docFile;
        d->show();
        QApplication::processEvents();
        (docFile.empty() ? d->KindButtons : d->OkwButtons)->button(item)->setChecked(true);
        d->BOk->click();
        return d;
    }
    QTemporaryDir dir;
    Scripted responder;
    std::string existing;
};

TEST_F(OpenHtmlChoice, ChoiceCodes) {
    struct Row {
        bool named;
        int item;
        int choice;
    };
    for (const Row& row : {Row{false, 0, 0}, Row{false, 1, 1}, Row{false, 2, 2}, Row{true, 0, 3}, Row{true, 1, 4},
                           Row{true, 2, 5}, Row{true, 3, 6}}) {
        auto d = Run(row.named ? existing : std::string(), row.item);
        EXPECT_EQ(d->result(), QDialog::Accepted) << row.choice;
        EXPECT_EQ(d->Choice, row.choice);
        EXPECT_EQ(d->RGkind->isVisibleTo(d.get()), !row.named);
        EXPECT_EQ(d->RGokw->isVisibleTo(d.get()), row.named);
        EXPECT_FALSE(d->BCerca->isVisibleTo(d.get()));  // the hypertext is there
    }
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(OpenHtmlChoice, MissingHypertextAsksBeforeCodes3And4) {
    const std::string missing = dir.path().toStdString() + "/gone.okw";
    for (int item : {0, 1}) {
        responder.messages.clear();
        responder.answer = idNo;  // No: back to the window, to search
        auto d = Run(missing, item);
        EXPECT_TRUE(d->BCerca->isVisibleTo(d.get()));
        EXPECT_NE(d->LabelInfo->text().indexOf("can't find it"), -1);
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_TRUE(d->isVisible());
        responder.answer = idYes;  // Yes: go on with the HTML
        d->BOk->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(d->Choice, 3 + item);
    }
    // Codes 5 and 6 need no question.
    responder.messages.clear();
    auto d = Run(missing, 3);
    EXPECT_EQ(d->Choice, 6);
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(OpenHtmlChoice, SearchAndCancel) {
    auto d = std::make_unique<TFScegliApriHtml>();
    d->DocFile = "/nowhere/gone.okw";
    d->FindFile = [&](std::string& f) {
        EXPECT_EQ(f, "/nowhere/gone.okw");
        f = existing;
        return true;
    };
    d->show();
    d->BCerca->click();
    EXPECT_EQ(d->DocFile, existing);
    d->OkwButtons->button(0)->setChecked(true);
    d->BOk->click();  // found now: no question
    EXPECT_EQ(d->Choice, 3);
    EXPECT_TRUE(responder.messages.empty());
    auto c = std::make_unique<TFScegliApriHtml>();
    c->show();
    c->BCancel->click();
    EXPECT_EQ(c->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
