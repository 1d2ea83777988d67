// "Save &as..." with the page types: the current page written as RTF or text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <fstream>
#include <sstream>

#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormSavePage : public testkit::MainWindowFixture {
protected:
    std::string Path(const char* name) const { return data.path().toStdString() + "/" + name; }
    void ChooseType(const std::string& name, int filter) {
        form->ChooseSaveFile = [name, filter](std::string& chosen, int& index) {
            chosen = name;
            index = filter;
            return true;
        };
    }
    static std::string Words(const std::string& text) {
        std::istringstream in(text);
        std::string w, out;
        while (in >> w) out += (out.empty() ? "" : " ") + w;
        return out;
    }
};

TEST_F(MainFormSavePage, CurrentPageAsRtfAndText) {
    form->Action("FileNew")->trigger();
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "Saved page words");

    // "Save current page in RTF": a one-page document takes the file's name.
    const std::string rtf = Path("page.rtf");
    ChooseType(rtf, 4);
    form->Action("FileSaveAs")->trigger();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(rtf)));
    EXPECT_EQ(form->FileName, rtf);
    QProcess unrtf;
    unrtf.setWorkingDirectory(data.path());
    unrtf.start("unrtf", {"--text", QString::fromStdString(rtf)});
    ASSERT_TRUE(unrtf.waitForFinished(30000));
    const std::string read = unrtf.readAllStandardOutput().toStdString();
    EXPECT_EQ(Words(read.substr(read.find("-----------------\n") + 18)), "Saved page words");

    // "Save current page in TXT", and a .txt name whatever the type chosen.
    for (const int filter : {5, 1}) {
        const std::string txt = Path(filter == 5 ? "page.asc" : "page.txt");
        ChooseType(txt, filter);
        form->Action("FileSaveAs")->trigger();
        std::ifstream in(txt, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "Saved page words") << filter;
    }
    EXPECT_EQ(form->FileName, Path("page.txt"));
    // A document that lives in a text file is saved back as text. A save
    // takes the pages off screen and shows them again: the box is a new one.
    body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, " more");
    form->Action("FileSave")->trigger();
    std::ifstream in(Path("page.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Saved page words more");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
