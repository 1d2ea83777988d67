// The custom-component library window run standalone over a library saved
// in a temporary folder; questions and file dialogs are scripted.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/widgets/u3customCF.h"
#include "document/uOKWprototype.h"
#include "document/uOKWrefs.h"
#include "document/widgets/uOKWorderedTree.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Runs the custom-component window against a library file that the fixture saves in a temporary
// folder before the test body starts. The global hooks point at fixture members: the host hands
// out the library and counts menu rebuilds, and the responder stands in for the user. Tests open
// the window, fill the library through it or directly, drive its sheets and buttons, and then look
// at the window, the library object or a second TOKWset that reads the saved file. Before such a
// reread the library is emptied with NewDocument, so that it lets go of the file.
struct Host : testkit::FakeDialogHost {
    // Not owned. SetUp points it at the fixture's library, and it stays null until then.
    TOKWset* Library = nullptr;
    int MenuRebuilds = 0;
    // Holds the lines of the latest report; a new one replaces them.
    std::vector<std::string> Report;
    TOKWset* CustomLibrary() override { return Library; }
    void CustomComponentsChanged() override { ++MenuRebuilds; }
    void ShowReport(const std::string&, const std::string&, const std::vector<std::string>& lines) override {
        Report = lines;
    }
};

// Records the text of every message, then picks the reply. Kinds ordered before YesNo leave the
// queue alone, so a plain notice does not use up the answer meant for a later question. With the
// queue empty, a question gets the default answer too.
struct Answers : IMessageResponder {
    int Answer(const MessageRequest& r) override {
        messages.push_back(r.text);
        if (!answers.empty() && r.kind >= MessageKind::YesNo) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return DefaultAnswer(r.kind);
    }
    std::vector<std::string> messages;
    std::vector<int> answers;
};

class LibraryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be in place before the store is reopened, or the reopened store
        // could not find the temporary folder through it. TearDown keeps the same order with the
        // variable removed.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SetClock(&clock);
        SharedTimer().SetEnabled(true);
        set.NewDocument();
        library.NewDocument();
        // Capitals in the name: on this file system they tell files apart.
        ASSERT_TRUE(QDir(folder.path()).mkpath("Custom"));
        libraryFile = folder.path().toStdString() + "/Custom/Default.cus";
        // A failure here ends SetUp before the host is installed. GoogleTest then skips the test
        // body but still runs TearDown, which therefore has to cope with a window that was never
        // made.
        ASSERT_TRUE(library.SaveToFile(libraryFile, 2, TSaveMode::Save));
        library.OKWFileName = libraryFile;
        host.Set = &set;
        host.Library = &library;
        SetDialogHost(&host);
    }
    void TearDown() override {
        // The window goes first, while the host, clock and responder it may call are still
        // installed.
        dialog.reset();
        SetModalRunner({});
        SetDialogHost(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    // The reference is good until TearDown or another call of Open, which replaces the window.
    TFcustomC& Open() {
        dialog = std::make_unique<TFcustomC>();
        dialog->show();
        return *dialog;
    }
    // A new prototype under the root, with the given file ids and no parameters.
    TOKWoggetto* NewPrototype(const std::string& name, std::vector<std::int32_t> files) {
        // The root is made current so that the new prototype goes under it. UpdateCommands is
        // called by hand between the selection and the New command. The name and block are written
        // straight to the object afterwards, so a test that reads the window's label has to call
        // UpdateCommands again.
        dialog->Tree->setCurrentItem(dialog->Tree->topLevelItem(0));
        dialog->UpdateCommands();
        dialog->NewPrototype();
        TOKWoggetto* prototype = dialog->SelectedPrototype;
        prototype->SetName(name);
        TPrototypeBlock block;
        block.Files = std::move(files);
        // The serialized block goes in as a stream whose ownership passes to the prototype.
        prototype->SetMainBlock(std::make_unique<TMemoryStream>(WritePrototypeBlock(block)));
        return prototype;
    }
    TOKWoggetto* LibraryFile(const std::string& name) {
        const std::string path = folder.path().toStdString() + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before the library is given its path.
        std::ofstream(path) << name;
        return library.AddFileObject(path, nullptr);
    }

    // Members are destroyed in reverse order, so the window, declared last, goes before the sets,
    // the host and the folders.
    ManualClock clock;
    QTemporaryDir config, folder;
    Answers responder;
    Host host;
    TOKWset set, library;
    std::string libraryFile;
    std::unique_ptr<TFcustomC> dialog;
};

// Follows one prototype from creation to the saved file: a detail sheet is refused without a
// selection, the sheet's values reach the object, and OK writes the library.
TEST_F(LibraryWindow, ANewPrototypeIsStoredAndSavedOnOk) {
    TFcustomC& d = Open();
    // The library's file name as it stands, not lower-cased into another name.
    EXPECT_EQ(d.ELib->text(), QString::fromStdString(libraryFile));
    // The detail sheets need a prototype.
    EXPECT_FALSE(d.ChangeSheet(d.TSprop));
    EXPECT_EQ(responder.messages.back(), "Please first choose a prototype or create a new one with New.");
    EXPECT_EQ(d.Tabs->currentWidget(), d.TSprot);

    TOKWoggetto* prototype = NewPrototype("Empty", {});
    ASSERT_TRUE(prototype->Registered());
    ASSERT_TRUE(d.ChangeSheet(d.TSprop));
    d.CBtipoProt->setCurrentIndex(1);
    d.CBrapido->setChecked(true);
    // The object is checked after the sheet has been left: combo index 1 must have become status
    // 2, and the tick a 1 in record byte 59.
    ASSERT_TRUE(d.ChangeSheet(d.TSprot));
    EXPECT_EQ(prototype->MainBlock()->Bytes(), std::string(8, '\0'));
    EXPECT_EQ(prototype->Status(), 2);
    EXPECT_EQ(prototype->Rec().Byte(59), 1);

    // SetUp already saved this file. With it removed, finding it again after OK proves that OK
    // wrote it.
    fs::remove(libraryFile);
    d.BOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(fs::exists(libraryFile));
    EXPECT_EQ(host.MenuRebuilds, 1);
    EXPECT_EQ(library.CountUsed(custom), 1);
    library.NewDocument();  // lets go of the file
    TOKWset reread;
    reread.SetOKWFileName(libraryFile);
    EXPECT_EQ(reread.CountUsed(custom), 1)
        << ::testing::PrintToString(responder.messages) << reread.Count(custom) << " " << reread.OKWFileName;
}

TEST_F(LibraryWindow, ANameTypedInTheTreeIsTheNameShownAndSaved) {
    TFcustomC& d = Open();
    TOKWoggetto* prototype = NewPrototype("New prototype", {});
    d.UpdateCommands();
    ASSERT_EQ(d.LCorrente->text(), "New prototype");
    // The tree creates its in-place editor as a descendant widget, which is why findChild can
    // fetch it right after this call.
    d.Tree->editItem(d.Tree->currentItem(), 0);
    auto* editor = d.Tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Gallery");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor commits after the key
    EXPECT_EQ(prototype->GetName(), "Gallery");
    EXPECT_EQ(d.LCorrente->text(), "Gallery");
    d.BOkClick();
    library.NewDocument();  // lets go of the file
    TOKWset reread;
    reread.SetOKWFileName(libraryFile);
    ASSERT_EQ(reread.CountUsed(custom), 1);
    bool found = false;
    // Slots can be empty or hold a freed object, so both are skipped. The flag is overwritten for
    // each used object, which is sound because exactly one was asserted above.
    for (std::int32_t i = 0; i < reread.Count(custom); ++i)
        if (TOKWoggetto* o = reread.GetObjectAt(custom, i); o && !o->IsFree()) found = o->GetName() == "Gallery";
    EXPECT_TRUE(found);
}

// First lists both files and Second lists shared.js alone. Deleting First must free own.js, which
// no other prototype lists, and keep shared.js.
TEST_F(LibraryWindow, DeletingAPrototypeKeepsTheFilesOthersList) {
    TFcustomC& d = Open();
    TOKWoggetto* shared = LibraryFile("shared.js");
    TOKWoggetto* own = LibraryFile("own.js");
    NewPrototype("Second", {shared->GetId()});
    TOKWoggetto* first = NewPrototype("First", {shared->GetId(), own->GetId()});
    ASSERT_NE(d.Tree->SelectById(first->GetId()), nullptr);
    // The click handler is called directly after the selection made from code, so that the window
    // works on First.
    d.TreeClick();
    d.DeleteSelected();
    EXPECT_TRUE(first->IsFree());
    EXPECT_FALSE(shared->IsFree());
    EXPECT_TRUE(own->IsFree());
    EXPECT_NE(d.SelectedPrototype, first);

    // A file still listed by a prototype cannot be deleted from the library.
    bool del = true;
    // The flag is passed in as true and the window clears it to refuse. First is gone by now, so
    // the report names Second alone.
    d.DeleteLibraryFile(shared, del);
    EXPECT_FALSE(del);
    EXPECT_EQ(host.Report, (std::vector<std::string>{"Can't delete, this file is used in:", "  - Second"}));
    EXPECT_FALSE(shared->IsFree());
}

TEST_F(LibraryWindow, ARowWhoseFileVanishedIsDroppedOnTheNextLoad) {
    TFcustomC& d = Open();
    TOKWoggetto* file = LibraryFile("gone.js");
    TOKWoggetto* prototype = NewPrototype("Uses gone", {file->GetId()});
    // The prototype's block still holds the id of the file released here. The sheet shows that id
    // as a deleted row, and after the sheet is left the block holds 0 in its place.
    file->Release();
    ASSERT_TRUE(d.ChangeSheet(d.TSfile));
    ASSERT_EQ(d.LVfilProt->count(), 1);
    EXPECT_EQ(d.LVfilProt->item(0)->text(), "[X] Deleted");
    ASSERT_TRUE(d.ChangeSheet(d.TSprot));
    TPrototypeBlock block;
    ASSERT_TRUE(ReadPrototypeBlock(prototype->MainBlock()->Bytes(), block));
    EXPECT_EQ(block.Files, std::vector<std::int32_t>{0});
    // Forgetting the shown prototype makes the sheet load it again. The stored 0 then yields no
    // row, so the count falls from 1 to 0.
    d.ShownPrototype = nullptr;
    ASSERT_TRUE(d.ChangeSheet(d.TSfile));
    EXPECT_EQ(d.LVfilProt->count(), 0);
}

TEST_F(LibraryWindow, ImportSkipsANameAlreadyThereAndRefusesTheOpenDocument) {
    TFcustomC& d = Open();
    NewPrototype("Banner", {});
    TOKWset other;
    other.NewDocument();
    // The name differs from Banner in case alone, so the import has to compare names without
    // regard to case to skip it.
    testkit::Add(other, custom, "BANNER");
    const std::string otherFile = folder.path().toStdString() + "/other.cus";
    ASSERT_TRUE(other.SaveToFile(otherFile, 2, TSaveMode::Save));
    other.NewDocument();  // lets go of the file

    d.SetImportSource(otherFile);
    ASSERT_EQ(d.Available->count(), 1);
    d.Available->item(0)->setSelected(true);
    EXPECT_TRUE(d.BImporta->isEnabled());
    // Cleared so that the exact comparison below sees nothing but what the import reports.
    responder.messages.clear();
    d.ImportSelected(true);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"This prototype is already included."});
    EXPECT_EQ(library.CountUsed(custom), 1);

    // The same file listed one prototype a moment ago, so the empty list below comes from its now
    // being the host's open document.
    host.DocumentName = otherFile;
    d.SetImportSource(otherFile);
    EXPECT_TRUE(d.LabelSame->isVisibleTo(&d));
    EXPECT_EQ(d.Available->count(), 0);
    EXPECT_FALSE(d.BImporta->isEnabled());
}

// Sends one UTF-8 path through three ways in: SetImportSource, the edit field with Return, and
// UseLibraryFile.
TEST_F(LibraryWindow, ImportTakesAFileWhoseFolderNameIsNotAscii) {
    // File names are the file system's bytes: typed, shown and opened as such.
    const std::string subfolder = folder.path().toStdString() + "/Bibliothèque";
    fs::create_directory(subfolder);
    TOKWset other;
    other.NewDocument();
    testkit::Add(other, custom, "Banner");
    const std::string otherFile = subfolder + "/Modèles.cus";
    ASSERT_TRUE(other.SaveToFile(otherFile, 2, TSaveMode::Save));
    other.NewDocument();  // lets go of the file

    TFcustomC& d = Open();
    d.SetImportSource(otherFile);
    EXPECT_EQ(d.CercaFileAI->text(), QString::fromUtf8(otherFile.c_str()));
    EXPECT_EQ(d.Available->count(), 1);

    d.SetImportSource("");
    d.CercaFileAI->setText(QString::fromUtf8(otherFile.c_str()));
    QTest::keyClick(d.CercaFileAI, Qt::Key_Return);
    EXPECT_EQ(d.Available->count(), 1);

    d.UseLibraryFile(otherFile);
    EXPECT_EQ(d.ELib->text(), QString::fromUtf8(otherFile.c_str()));
}

TEST_F(LibraryWindow, LoadAsksToSaveFirst) {
    TFcustomC& d = Open();
    NewPrototype("Kept", {});
    int fileDialogs = 0;
    // Stands in for running a modal dialog: it counts the call and answers as if the user had
    // cancelled, so no file is chosen in this test.
    SetModalRunner([&](QDialog&) {
        ++fileDialogs;
        return int(QDialog::Rejected);
    });
    // With the file gone, its existence after each answer tells whether that answer led to a save.
    fs::remove(libraryFile);
    // Cancel: nothing at all.
    responder.answers = {idCancel};
    d.LoadLibraryClick();
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_FALSE(fs::exists(libraryFile));
    // No: the file dialog, nothing saved.
    responder.answers = {idNo};
    d.LoadLibraryClick();
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_FALSE(fs::exists(libraryFile));
    // Yes, then Cancel in the file dialog: the library is saved all the same.
    responder.answers = {idYes};
    d.LoadLibraryClick();
    EXPECT_EQ(fileDialogs, 2);
    ASSERT_TRUE(fs::exists(libraryFile));
    EXPECT_EQ(library.CountUsed(custom), 1);

    // The library was read back from its file: the window works on with it.
    d.Tree->Store();
    ASSERT_NE(d.SelectedPrototype, nullptr);
    // The selection must belong to the library now in memory. An object pointer kept from before
    // the reload could not be relied on, so the test goes through SelectedPrototype.
    EXPECT_EQ(d.SelectedPrototype->Hypertext(), &library);
    EXPECT_EQ(d.SelectedPrototype->GetName(), "Kept");
    // A save that fails stops there: no other library replaces this one, and
    // OK keeps the window open.
    d.LibraryPath = libraryFile + "/inside.cus";  // below a file: cannot be written
    responder.messages.clear();
    responder.answers = {idYes};
    d.LoadLibraryClick();
    EXPECT_EQ(fileDialogs, 2);
    // One message is the question whether to save, the other follows from the failed save. The
    // dialog count stays at 2 because the file dialog is not reached.
    EXPECT_EQ(responder.messages.size(), 2u);
    d.BOkClick();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(host.MenuRebuilds, 0);
    EXPECT_EQ(library.CountUsed(custom), 1);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
