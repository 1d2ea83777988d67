// The new-hypertext dialog: templates from the data folders, the previews,
// OK only on a hypertext, the "New" tab, "Last file" and "NuovoDa".
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/widgets/u3newHyp.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/editor/EditorTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Drives the new-hypertext dialog against throwaway folders, so no test touches the user's real
// options or templates. SetUp points the configuration, user data and installed data locations at
// three temporary directories and then reopens the option store. Tests put small saved documents
// there with Hypertext() before they create a dialog, then read its public widgets and the
// FileName and result code it leaves behind. TearDown undoes the global settings while the members
// they refer to still exist.
class NewHypertext : public ::testing::Test {
public:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        SetInstalledDataFolder(installed.path().toStdString() + "/");
        // Reopened after the variable is set, so that the store works from the temporary folder
        // and not from one opened earlier.
        ReopenOptionStore();
        SetMessageResponder(&responder);
    }
    void TearDown() override {
        // The responder is a member of the fixture, so the global pointer to it has to go before
        // the fixture is destroyed.
        SetMessageResponder(nullptr);
        SetInstalledDataFolder("");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("TAVORA_CONFIG_DIR");
        // Comes after the variables are unset; otherwise the store would stay tied to a temporary
        // folder that is about to be deleted.
        ReopenOptionStore();
    }
    // Saves a fresh document under the folder, creating the folder if needed, and returns the full
    // path in the form the dialog reports. A failed save marks the test as failed but still
    // returns the path.
    std::string Hypertext(const QString& folder, const char* name) {
        QDir().mkpath(folder);
        TOKWset s;
        s.NewDocument();
        const std::string path = (folder + "/" + name).toStdString();
        EXPECT_TRUE(s.SaveToFile(path));
        return path;
    }
    QTemporaryDir config, home, installed;
    testkit::RecordingResponder responder;
};

TEST_F(NewHypertext, TemplatesFromTheInstalledFolderWhenTheUserHasNone) {
    const std::string blue = Hypertext(installed.path() + "/HypTemplates", "Blue.okw");
    EXPECT_EQ(HypTemplatesFolder(), installed.path().toStdString() + "/HypTemplates/");
    // A user's folder comes first once it exists.
    const std::string red = Hypertext(home.path() + "/tavora/HypTemplates", "Red.okw");
    // The same call gave the installed folder a moment ago, so the choice is made anew at each
    // call and follows what exists on disk.
    EXPECT_EQ(HypTemplatesFolder(), home.path().toStdString() + "/tavora/HypTemplates/");
    TFNewHyp d;
    d.show();
    // Blue.okw still exists in the installed folder; a count of one shows that the two folders are
    // not merged.
    ASSERT_EQ(d.ModelliList->count(), 1);
    EXPECT_EQ(d.Tabs->currentIndex(), 0);
    EXPECT_EQ(d.PreviewedFile(), red);  // the first template is previewed
    EXPECT_TRUE(d.BOk->isEnabled());
    d.BOk->setFocus();
    d.BOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.FileName, red);
    (void)blue;
}

TEST_F(NewHypertext, ExistingTabOkOnlyOnHypertexts) {
    const QString folder = home.path() + "/docs";
    const std::string doc = Hypertext(folder, "guide.okw");
    QFile other(folder + "/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    TFNewHyp d;
    // FileName is input as well as output: set before show(), it opens the dialog on tab 1 with
    // that file previewed.
    d.FileName = doc;  // preselected
    d.show();
    EXPECT_EQ(d.Tabs->currentIndex(), 1);
    EXPECT_EQ(d.PreviewedFile(), doc);
    // The address is kept to check below that a second preview loads into the same set object.
    TOKWset* shown = &d.PreviewSet();
    // Selecting something else clears the preview and disables OK.
    for (int i = 0; i < d.FileListAI->count(); ++i)
        if (d.FileListAI->item(i)->text() == "notes.txt") d.FileListAI->setCurrentRow(i);
    EXPECT_FALSE(d.BOk->isEnabled());
    EXPECT_TRUE(d.PreviewedFile().empty());
    // Called directly because click() on a disabled button does nothing, so it would not reach the
    // check inside Ok().
    d.Ok();  // nothing happens
    EXPECT_TRUE(d.isVisible());
    for (int i = 0; i < d.FileListAI->count(); ++i)
        if (d.FileListAI->item(i)->text() == "guide.okw") d.FileListAI->setCurrentRow(i);
    EXPECT_TRUE(d.BOk->isEnabled());
    EXPECT_EQ(d.PreviewedFile(), doc);
    EXPECT_EQ(&d.PreviewSet(), shown);
    d.BOk->setFocus();
    d.Ok();
    EXPECT_EQ(d.FileName, doc);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(NewHypertext, NewTabLastFileAndShowAtStart) {
    WriteOptionString("NuovoDa", "1");
    {
        // The inner block destroys this dialog before the option is read back and a second dialog
        // is opened.
        TFNewHyp d;
        d.show();
        EXPECT_TRUE(d.ShowAtStart->isChecked());
        d.Ok();  // no template: nothing
        EXPECT_TRUE(d.isVisible());
        d.Tabs->setCurrentIndex(2);
        d.ShowAtStart->setChecked(false);
        d.BOk->setFocus();
        d.Ok();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Accepted with an empty FileName is how the caller can tell a new hypertext from a chosen
        // file.
        EXPECT_TRUE(d.FileName.empty());
    }
    EXPECT_EQ(ReadOptionString("NuovoDa"), "0");
    TFNewHyp d;
    d.show();
    d.BLastfile->click();
    // The last-file button ends with a code of its own, distinct from Rejected (0) and Accepted
    // (1).
    EXPECT_EQ(d.result(), 2);
}

}  // namespace
}  // namespace tavora

// A full QApplication is required because the tests create widgets.
TAVORA_TEST_APPLICATION(QApplication);
