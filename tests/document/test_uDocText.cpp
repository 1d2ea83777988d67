// The crossing between a hypertext's bytes and the screen's Unicode: it
// follows the hypertext's font charset, refuses nothing silently, and keeps
// file names out of the hypertext's bytes as they come in.
#include <cstring>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "document/uDocText.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "foundation/ATShell.h"
#include "foundation/CodePage.h"
#include "platform/Environment.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

struct TFixture {
    int charset;
    int codePage;
    const char* text;  // UTF-8
};
// A Czech user in East europe, a Russian one in Cyrillic.
const TFixture Fixtures[] = {
    {238, 1250,
     "P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148 \u00FAp\u011Bl \u010F\u00E1belsk\u00E9 "
     "\u00F3dy"},
    {204, 1251,
     "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433\u043A"
     "\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A"},
};

Environment TestEnv() {
    Environment env;
    env.userName = "tester";
    env.pixelsPerInch = 96;
    env.tempRoot = "/tmp/";
    env.codePage = 1252;
    return env;
}

TEST(DocText, FollowsTheHypertextsCharsetBothWays) {
    const Environment env = TestEnv();
    for (const TFixture& f : Fixtures) {
        SCOPED_TRACE(f.codePage);
        TOKWset set(&env);
        set.NewDocument();
        set.SetFontCharSet(f.charset);
        EXPECT_EQ(TextCodePageOf(&set), f.codePage);
        const QString text = QString::fromUtf8(f.text);
        int unmapped = 0;
        const std::string bytes = DocumentBytes(set, text, &unmapped);
        EXPECT_EQ(unmapped, 0);
        EXPECT_EQ(bytes, FromUnicode(text, f.codePage));
        EXPECT_EQ(bytes.size(), std::size_t(text.size()));
        EXPECT_EQ(ShownText(set, bytes), text);
        EXPECT_TRUE(FitsDocument(&set, text));
        // The other fixture's letters are counted, never let through as bytes.
        const QString other = QString::fromUtf8(f.codePage == 1250 ? Fixtures[1].text : Fixtures[0].text);
        EXPECT_FALSE(FitsDocument(&set, other));
        unmapped = 0;
        DocumentBytes(set, other, &unmapped);
        EXPECT_GT(unmapped, 0);
    }
    // The default set is the user's own page.
    TOKWset set(&env);
    set.NewDocument();
    set.SetFontCharSet(1);
    EXPECT_EQ(CodePageForCharset(set, 1), 1252);
    EXPECT_EQ(CodePageForCharset(set, 238), 1250);
}

TEST(DocText, RecodesTextOfAnotherCodePage) {
    struct TCase {
        int from, to;
        const char* text;      // UTF-8, as the source hypertext shows it
        const char* expected;  // UTF-8, as the target shows it afterwards
        int unmapped;
    };
    const TCase cases[] = {
        {1250, 1251, "\u0159eka abc", "?eka abc", 1},
        {1251, 1250, "\u0440\u0435\u043A\u0430", "????", 4},
        {1250, 1252, "P\u0159\u00EDli\u0161", "P?\u00EDli\u0161", 1},
        {1252, 1250, "caf\u00E9 \u00C4", "caf\u00E9 \u00C4", 0},
        {1251, 1251, "\u0440\u0435\u043A\u0430", "\u0440\u0435\u043A\u0430", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string source = FromUnicode(QString::fromUtf8(c.text), c.from);
        int unmapped = 0;
        const std::string target = RecodeBytes(source, c.from, c.to, unmapped);
        EXPECT_EQ(unmapped, c.unmapped);
        EXPECT_EQ(target.size(), source.size());
        EXPECT_EQ(ToUnicode(target, c.to), QString::fromUtf8(c.expected));
    }
    // Every byte value of one page survives the way into the same page.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    int unmapped = 0;
    EXPECT_EQ(RecodeBytes(all, 1250, 1250, unmapped), all);
    EXPECT_EQ(unmapped, 0);
}

// The first save of a new hypertext names its title and export prefix after
// the file: the file name is Unicode, the hypertext keeps its own bytes. A
// letter of the name the hypertext cannot hold is told, with the title it
// gave, once the file is written.
TEST(DocText, AFirstSaveTakesTheFileNameAsTheHypertextsText) {
    const Environment env = TestEnv();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Recorder : IMessageResponder {
        int Answer(const MessageRequest& request) override {
            texts.push_back(request.text);
            return DefaultAnswer(request.kind);
        }
        std::vector<std::string> texts;
    } recorder;
    SetMessageResponder(&recorder);
    struct TCase {
        int charset, codePage;
        const char* stem;
        const char* prefix;  // letters and digits of the name, one "_" for any other letter
        const char* title;   // as shown, without the final "."
        const char* told;    // what the warning says of the letters; "" for none
    };
    const TCase cases[] = {
        {238, 1250, "\u0159eka", "_eka_okw", "\u0159eka", ""},
        {204, 1251, "\u0440\u0435\u043A\u0430", "_____okw", "\u0440\u0435\u043A\u0430", ""},
        {204, 1251, "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0159", "_____",
         "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 ?",
         "1 letter of it cannot be held by the hypertext's character set (code page 1251)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stem);
        recorder.texts.clear();
        const QString path = dir.path() + "/" + QString::fromUtf8(c.stem) + ".okw";
        {
            TOKWset set(&env);
            set.NewDocument();
            set.SetFontCharSet(c.charset);
            set.Header().SetStr(hdr::Title, 79, "Untitled");
            set.SetExpPrefix("");
            ASSERT_TRUE(set.SaveToFile(path.toStdString()));
        }
        TOKWset back(&env);
        ASSERT_TRUE(back.LoadFromFile(path.toStdString()));
        EXPECT_EQ(back.Header().Str(hdr::ExportPrefix, 16).substr(0, std::strlen(c.prefix)), c.prefix);
        EXPECT_EQ(ShownText(back, back.Header().Str(hdr::Title, 79)), QString::fromUtf8(c.title) + ".");
        if (*c.told) {
            ASSERT_EQ(recorder.texts.size(), 1u);
            EXPECT_NE(recorder.texts[0].find(c.told), std::string::npos) << recorder.texts[0];
            EXPECT_EQ(ToUnicode(recorder.texts[0], c.codePage).contains(QString::fromUtf8(c.title) + "."), true);
        } else {
            EXPECT_TRUE(recorder.texts.empty());
        }
    }
    SetMessageResponder(nullptr);
}

// A message naming a file shows the name as the file system has it, whatever
// the hypertext's code page: the box reads its text in that page, so the
// file name's own bytes would show as other letters.
TEST(DocText, MessagesNameFilesAsTheyAreOnDisk) {
    struct Recorder : IMessageResponder {
        int Answer(const MessageRequest& request) override {
            texts.push_back(request.text);
            return DefaultAnswer(request.kind);
        }
        std::vector<std::string> texts;
    } recorder;
    SetMessageResponder(&recorder);
    const Environment env = TestEnv();
    struct TName {
        int charset, codePage;
        const char* stem;  // UTF-8
    };
    const TName names[] = {{238, 1250, "\u0159eka \u017Elu\u0165ou\u010Dk\u00FD"},
                           {204, 1251, "\u0440\u0435\u043A\u0430 \u0451\u0436"}};
    for (const TName& n : names) {
        SCOPED_TRACE(n.codePage);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        TOKWset set(&env);
        set.NewDocument();
        set.SetFontCharSet(n.charset);
        SetOpenDocumentCodePageSource([&set] { return TextCodePageOf(&set); });
        const std::string folder = dir.path().toStdString() + "/";
        const std::string stem = n.stem;
        TATShell shell;
        const struct {
            const char* what;
            std::string file;
            std::function<void(const std::string&)> run;
        } paths[] = {
            {"open a missing hypertext", folder + stem + ".okw", [&](const std::string& f) { set.LoadFromFile(f); }},
            {"picture from a missing file", folder + stem + ".gif",
             [&](const std::string& f) { set.NewImageObject(f, false, 0, 0); }},
            {"settings into a missing folder", folder + stem + "/" + stem + ".cfg",
             [&](const std::string& f) { shell.SaveToFile(f); }},
        };
        for (const auto& p : paths) {
            SCOPED_TRACE(p.what);
            recorder.texts.clear();
            p.run(p.file);
            ASSERT_EQ(recorder.texts.size(), 1u);
            // As the box shows it: read in the hypertext's code page.
            const QString shown = ToUnicode(recorder.texts.front(), n.codePage);
            EXPECT_TRUE(shown.contains(QString::fromStdString(p.file))) << shown.toStdString();
        }
    }
    SetOpenDocumentCodePageSource({});
    SetMessageResponder(nullptr);
}

}  // namespace
}  // namespace tavora
