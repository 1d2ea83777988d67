// "Save &as..." with the page types: the current page written as RTF or text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <cstring>
#include <fstream>
#include <sstream>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/Desktop.h"
#include "shell/uMainForm.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

using namespace std::string_literals;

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
    ASSERT_TRUE(unrtf.waitForFinished(120000));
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

// A page save that cannot write its file (one the user made read-only, which
// is refused also when the program runs as root) leaves the document under
// its old name with its edits marked unsaved, whatever the format; the close
// question still comes.
TEST_F(MainFormSavePage, AFailedPageSaveLeavesTheDocumentModifiedUnderItsOldName) {
    const struct {
        const char* name;
        int filter;
    } formats[] = {{"page.rtf", 4}, {"page.txt", 5}, {"", 3}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.filter);
        form->Action("FileNew")->trigger();
        TOKWboxView* body = form->FrameSet()->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "Unsaved word");
        ASSERT_TRUE(form->IsModified());
        const std::string before = form->FileName;
        // The HTML page goes under the page's own name in the chosen folder.
        const std::string target = *f.name ? Path(f.name) : Path(form->CurrentPageHtmlName().c_str());
        std::ofstream(target, std::ios::binary) << "kept";
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        ChooseType(target, f.filter);
        responder.messages.clear();
        form->Action("FileSaveAs")->trigger();
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "kept");
        bool said = false;
        for (const std::string& m : responder.messages) said = said || m.find(target) != std::string::npos;
        EXPECT_TRUE(said) << (responder.messages.empty() ? "" : responder.messages[0]);
        EXPECT_EQ(form->FileName, before);
        EXPECT_TRUE(form->IsModified());
        EXPECT_FALSE(form->SaveSucceeded);
        ::chmod(target.c_str(), 0644);
        QFile::remove(QString::fromStdString(target));
        form->SetModified(false);  // the next New asks nothing
    }
}

// A text file opened and saved back keeps its form; when the import could not
// keep some of its characters, Ctrl+S asks before writing over it.
TEST_F(MainFormSavePage, ATextFileIsSavedBackAsItWasAndAskedAboutBeforeItLosesCharacters) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const std::string question = "held 10 characters that the hypertext's character set cannot hold";
    auto asked = [this, &question] {
        for (const std::string& m : responder.messages)
            if (m.find(question) != std::string::npos) return true;
        return false;
    };

    // Nothing lost: written back without a question, LF and last line end kept.
    const std::string plain = Path("plain.txt");
    write(plain, "one\ntwo\n");
    form->OpenByExtension(plain, false);
    ASSERT_EQ(form->FileName, plain);
    EXPECT_TRUE(responder.messages.empty());
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "x");
    form->Action("FileSave")->trigger();
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_EQ(read(plain), "xone\ntwo\n");

    // Polish and Greek letters outside code page 1252, CR LF, no last line end.
    const std::string notes = Path("notes.txt");
    const std::string original =
        "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9B\xC5\x82\xC4\x85\r\n\xCE\xB1\xCE\xB2\xCE\xB3";
    const std::string lossy = "Za?\xC3\xB3?? g????\r\n???";
    const struct {
        int answer;
        const char* saveAs;     // the Save as dialog's choice ("" cancels it)
        bool written;           // notes.txt written over
        const char* otherFile;  // written instead ("" none)
    } cases[] = {
        {idCancel, "", false, ""},
        {idNo, "", false, ""},
        {idNo, "other.txt", false, "other.txt"},
        {idYes, "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + c.saveAs);
        write(notes, original);
        QFile::remove(QString::fromStdString(Path("other.txt")));
        responder.messages.clear();
        form->OpenByExtension(notes, false);
        ASSERT_EQ(form->FileName, notes);
        // The import says what it could not keep.
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages[0].rfind("10 characters of the imported text", 0), 0u) << responder.messages[0];
        saveAs = *c.saveAs ? Path(c.saveAs) : std::string();
        responder.answers = {c.answer};
        form->Action("FileSave")->trigger();
        EXPECT_TRUE(asked());
        EXPECT_EQ(read(notes), c.written ? lossy : original);
        if (*c.otherFile) {
            EXPECT_EQ(read(Path(c.otherFile)), lossy);
            EXPECT_EQ(form->FileName, Path(c.otherFile));
        } else if (!c.written) {
            EXPECT_EQ(form->FileName, notes);
        }
        // Once the file holds what the hypertext holds, no question again.
        if (c.written || *c.otherFile) {
            responder.messages.clear();
            form->Action("FileSave")->trigger();
            EXPECT_FALSE(asked());
        }
    }
    saveAs.clear();
}

// A UTF-16 text file (byte order mark first, as Windows editors write it)
// is opened as text and saved back in UTF-16. One whose text the page cannot
// keep whole (a zero character, a letter outside the code page) is asked
// about before it is written over: Yes writes, No and Cancel leave the file
// as it was, and so does a write that fails after Yes.
TEST_F(MainFormSavePage, UTF16AndZeroCharacterTextFilesAreSavedBackOrAskedAbout) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    auto typeX = [this] {
        TOKWboxView* body = form->FrameSet()->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "x");
    };

    const std::string u16 = Path("u16.txt");
    write(u16,
          "\xFF\xFE"
          "H\0e\0l\0l\0o\0\r\0\n\0"s);
    form->OpenByExtension(u16, false);
    ASSERT_EQ(form->FileName, u16);
    EXPECT_TRUE(responder.messages.empty());
    typeX();
    form->Action("FileSave")->trigger();
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_EQ(read(u16),
              "\xFF\xFE"
              "x\0H\0e\0l\0l\0o\0\r\0\n\0"s);

    const struct {
        const char* name;
        std::string original, written;  // written: after "x" is typed and Yes answered
        const char* lost;               // what the question names
    } files[] = {
        {"greek16.txt",
         "\xFF\xFE"
         "a\0\xB1\x03\0\0b\0"s,
         "\xFF\xFE"
         "x\0a\0?\0b\0"s,
         "held 1 character that the hypertext's character set cannot hold (shown as \"?\") and 1 zero character "
         "(left out)."},
        {"zero8.txt", "one\0two\n"s, "xonetwo\n", "held 1 zero character (left out)."},
        {"mixed.txt", "one\r\ntwo\nthree\r\nfour\n", "xone\r\ntwo\r\nthree\r\nfour\r\n",
         "held 2 line ends of another kind than its first (written as CR LF)."},
    };
    const struct {
        int answer;
        int failWrite;  // errno of the write step, 0 none
        bool written;
    } answers[] = {{idCancel, 0, false}, {idNo, 0, false}, {idYes, ENOSPC, false}, {idYes, 0, true}};
    for (const auto& f : files) {
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(a.answer) + " " + std::to_string(a.failWrite));
            const std::string path = Path(f.name);
            write(path, f.original);
            responder.messages.clear();
            form->OpenByExtension(path, false);
            ASSERT_EQ(form->FileName, path);
            typeX();
            saveAs.clear();  // No: the Save as dialog is cancelled too
            responder.messages.clear();
            responder.answers = {a.answer};
            SetFileStepSeam(
                [&a](const std::string& step, const std::string&) { return step == "write" ? a.failWrite : 0; });
            form->Action("FileSave")->trigger();
            SetFileStepSeam(nullptr);
            ASSERT_FALSE(responder.messages.empty());
            EXPECT_NE(responder.messages[0].find(f.lost), std::string::npos) << responder.messages[0];
            EXPECT_EQ(read(path), a.written ? f.written : f.original);
            EXPECT_EQ(form->IsModified(), !a.written);
            if (a.failWrite) {
                ASSERT_EQ(responder.messages.size(), 2u);
                EXPECT_EQ(responder.messages[1], "Error writing file " + path + ": " + std::strerror(a.failWrite));
            }
        }
    }
}

// Saved untouched, a text file comes back as it was: byte for byte when its
// line ends are of one kind, and only after the question when they are mixed
// (Cancel writes nothing, and the document stays as it was).
TEST_F(MainFormSavePage, AnUntouchedTextFileIsWrittenBackAsItWasOrAskedAbout) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const struct {
        const char* name;
        std::string bytes;
        bool asked;
    } files[] = {
        {"crlf.txt", "one\r\ntwo\r\n", false},
        {"lf.txt", "one\ntwo\n", false},
        {"mixed.txt", "one\r\ntwo\nthree\r\nfour\n", true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = Path(f.name);
        std::ofstream(path, std::ios::binary) << f.bytes;
        form->OpenByExtension(path, false);
        ASSERT_EQ(form->FileName, path);
        ASSERT_FALSE(form->IsModified());
        responder.messages.clear();
        responder.answers = {idCancel};
        form->Action("FileSave")->trigger();
        EXPECT_EQ(responder.messages.size(), f.asked ? 1u : 0u);
        if (f.asked) EXPECT_EQ(responder.defaults.back(), idNo);  // Enter writes nothing over the file
        EXPECT_EQ(read(path), f.bytes);
        EXPECT_FALSE(form->IsModified());
    }
}

// A file that is not a hypertext and that a save could not write back whole
// (an RTF opened as a hypertext, a text file that has grown a second page)
// is saved with Save as: the close question says so, and no answer leaves
// the edits in an export somewhere the user never chose. An untouched import
// asks nothing.
TEST_F(MainFormSavePage, AFileThatCannotBeWrittenBackWholeIsSavedWithSaveAs) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    // A dialog other than the question (the export dialog) is a fault here.
    std::vector<std::string> dialogs;
    SetModalRunner([&dialogs](QDialog& dialog) {
        dialogs.push_back(dialog.objectName().toStdString() + "/" + dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    // A path below a plain file cannot be written by anyone, root included.
    write(Path("plain"), "");
    const std::string rtf = Path("doc.rtf");
    const std::string rtfBytes = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello words\\par}";
    const std::string txt = Path("notes.txt");
    const std::string okw = Path("doc.okw");

    struct Case {
        const char* document;  // "rtf", or "txt" with a second page
        const char* command;   // "close" (Alt+X) or "save" (Ctrl+S)
        int answer;            // to the close question
        const char* saveAs;    // "" cancels the dialog; "fail" a path nobody can write
        bool saved;            // doc.okw holds the edit
        bool ends;             // the window closed
    };
    const Case cases[] = {
        {"rtf", "close", idYes, "doc.okw", true, true}, {"rtf", "close", idYes, "", false, false},
        {"rtf", "close", idYes, "fail", false, false},  {"rtf", "close", idNo, "", false, true},
        {"rtf", "close", idCancel, "", false, false},   {"rtf", "save", 0, "doc.okw", true, false},
        {"rtf", "save", 0, "", false, false},           {"rtf", "save", 0, "fail", false, false},
        {"txt", "close", idYes, "doc.okw", true, true}, {"txt", "close", idYes, "fail", false, false},
        {"txt", "save", 0, "", false, false},
    };
    for (const Case& c : cases) {
        const bool isRtf = std::string(c.document) == "rtf";
        const bool close = std::string(c.command) == "close";
        SCOPED_TRACE(std::string(c.document) + " " + c.command + " " + std::to_string(c.answer) + " " + c.saveAs);
        write(rtf, rtfBytes);
        write(txt, "one line");
        QFile::remove(QString::fromStdString(okw));
        const std::string file = isRtf ? rtf : txt;
        form.reset();
        Start({"tavora", file});
        ASSERT_EQ(form->FileName, file);
        std::vector<std::string> errors;
        form->ShowErrorList = [&errors](const std::vector<std::string>& lines) {
            errors.insert(errors.end(), lines.begin(), lines.end());
        };
        if (!isRtf) {
            testkit::AddPage(form->mainOKWset(), "<Z S0 >second page");
            form->SetModified(false);
        }
        // Opened and not touched: nothing to save, nothing asked.
        EXPECT_FALSE(form->IsModified());
        TOKWboxView* body = form->FrameSet()->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "Edit ");
        ASSERT_TRUE(form->IsModified());

        responder.messages.clear();
        responder.answers = {c.answer};
        dialogs.clear();
        saveAs = std::string(c.saveAs) == "fail" ? Path("plain") + "/doc.okw" : *c.saveAs ? Path(c.saveAs) : "";
        if (close)
            form->Action("FileExit")->trigger();
        else
            form->Action("BfileSave")->trigger();
        QApplication::processEvents();

        EXPECT_TRUE(dialogs.empty()) << dialogs.front();
        // A write that fails says so.
        EXPECT_EQ(errors.empty(), std::string(c.saveAs) != "fail");
        if (close) {
            ASSERT_FALSE(responder.messages.empty());
            EXPECT_EQ(responder.messages[0],
                      "Save modifications as a hypertext (Save as...)? " + file + " itself is not written over.");
        }
        // The file the document came from is never written over.
        EXPECT_EQ(read(file), isRtf ? rtfBytes : std::string("one line"));
        EXPECT_EQ(form->isVisible(), !c.ends);
        if (!c.ends) {
            // Saved, or the edit still there and still marked.
            EXPECT_EQ(form->IsModified(), !c.saved);
            EXPECT_EQ(form->FileName, c.saved ? okw : file);
            body = form->FrameSet()->GetMainPageBox();
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text.rfind("Edit ", 0), 0u);
        }
        if (!c.saved) {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(okw)));
            continue;
        }
        // The hypertext saved holds the edit.
        form.reset();
        Start({"tavora", okw});
        ASSERT_EQ(form->FileName, okw);
        body = form->FrameSet()->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text.rfind("Edit ", 0), 0u);
    }
    saveAs.clear();
    SetModalRunner({});
}

// A source file opened as text is written back as text.
TEST_F(MainFormSavePage, ASourceFileIsWrittenBackAsText) {
    const std::string cpp = Path("main.cpp");
    std::ofstream(cpp, std::ios::binary) << "int main() {}\n";
    form->OpenByExtension(cpp, false);
    ASSERT_EQ(form->FileName, cpp);
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "// ");
    form->Action("BfileSave")->trigger();
    std::ifstream in(cpp, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "// int main() {}\n");
    EXPECT_FALSE(form->IsModified());
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
