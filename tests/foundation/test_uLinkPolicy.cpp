/*
 * Checks what is decided for a hypertext link: open it, ask first or refuse, and with which
 * target, arguments and way of launching. The fixture lays out a small folder tree and fills a
 * TLinkPlace with the document, its folder, a CD folder and a registry function. DecideLink
 * combines that place with the link text into a TLaunchRequest, which in turn gives the question
 * text and is what an approval is remembered by. The remaining tests call the helpers directly, on
 * program content, registry keys, mail addresses and files that open without a question.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/uLinkPolicy.h"

namespace tavora {
namespace {

// site/ is the hypertext's folder, cd/ the CD folder, outside/ neither.
class LinkPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        // mkdir makes one level at a time, so /site has to come before /site/sub.
        for (const char* folder : {"/site", "/site/sub", "/cd", "/outside"}) ::mkdir((root + folder).c_str(), 0700);
        Write("/site/tool", "#!/bin/sh\nexit 0\n", 0700);
        Write("/site/doc.pdf", "%PDF-1.4\n", 0600);
        Write("/site/notes.txt", "hello\n", 0600);
        // This script, the desktop entry and the ELF stub have no execute permission, unlike tool.
        // The table still expects run: to refuse them instead of handing them to the desktop as it
        // does with doc.pdf.
        Write("/site/x.sh", "#!/bin/sh\necho\n", 0600);
        Write("/site/launch.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n", 0600);
        // The literal is split because a \x escape takes in every hex digit that follows, and the
        // E of ELF is one.
        Write("/site/elf",
              "\x7f"
              "ELFxxxx",
              0600);
        Write("/cd/app", "#!/bin/sh\n", 0700);
        Write("/outside/secret", "#!/bin/sh\n", 0700);
        // Two links that look alike by name: escape lies in the site but leads out of it, inner
        // leads to a file within it. The table refuses the first and expects the second to give
        // the resolved target /site/tool.
        ASSERT_EQ(::symlink((root + "/outside/secret").c_str(), (root + "/site/escape").c_str()), 0);
        ASSERT_EQ(::symlink((root + "/site/tool").c_str(), (root + "/site/sub/inner").c_str()), 0);
        place.Document = root + "/site/shop.okw";
        place.HypertextFolder = root + "/site";
        place.CdFolder = root + "/cd";
        // Two keys have a value and the rest read as empty. Because Other\shell does have one, its
        // refusal must come from the key itself and not from a missing program.
        place.RegistryValue = [](const std::string& path) -> std::string {
            if (path == "\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath") return "/usr/bin/viewer";
            if (path == "\\Software\\Other\\shell") return "sh";
            return "";
        };
    }
    void Write(const std::string& name, const std::string& text, mode_t mode) {
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before the mode is set. chmod is needed for the exact mode, since a new file gets its
        // mode from the umask.
        std::ofstream(root + name, std::ios::binary) << text;
        ::chmod((root + name).c_str(), mode);
    }
    QTemporaryDir dir;
    std::string root;
    TLinkPlace place;
};

TEST_F(LinkPolicy, Table) {
    using V = TLinkVerdict;
    using H = TLaunchHow;
    struct Row {
        const char* text;
        // When false, the CD folder is cleared for this row, so a cddrive: link has nothing to
        // resolve against.
        bool cdSet;
        // Each refused row also expects the launch kind None and an empty target, argument list
        // and parameter file, so a refused request carries nothing that could be started.
        V verdict;
        H how;
        const char* target;  // "@" + name below the fixture's root; literal otherwise
        // The text after the ? is split at blanks, and a run of blanks gives no empty argument:
        // "-a  b" becomes "-a" and "b".
        std::vector<std::string> arguments;
        const char* parameterFile;
    };
    const Row rows[] = {
        {"HTTPS://x.example", true, V::Open, H::Desktop, "HTTPS://x.example", {}, ""},
        {"mailto:a@b.example", true, V::Open, H::Desktop, "mailto:a@b.example", {}, ""},
        {"mailto:a@b.example?attach=/etc/passwd", true, V::Open, H::Desktop, "mailto:a@b.example", {}, ""},
        {"run:mailto:a@b.example?subject=x&Attachment=~/.ssh/id_rsa",
         true,
         V::Ask,
         H::Desktop,
         "mailto:a@b.example?subject=x",
         {},
         ""},
        {"ftp://files.example/a", true, V::Open, H::Desktop, "ftp://files.example/a", {}, ""},
        {"http://", true, V::Refuse, H::None, "", {}, ""},
        {"ondix:other.okw|2", true, V::Open, H::Hypertext, "ondix:other.okw|2", {}, ""},
        {"runm:tool", true, V::Ask, H::Program, "@/site/tool", {}, ""},
        {"run:tool", true, V::Ask, H::Program, "@/site/tool", {}, ""},
        {"run:sub\\inner", true, V::Ask, H::Program, "@/site/tool", {}, ""},
        {"run:doc.pdf", true, V::Ask, H::Desktop, "@/site/doc.pdf", {}, ""},
        {"run:x.sh", true, V::Refuse, H::None, "", {}, ""},
        {"run:launch.desktop", true, V::Refuse, H::None, "", {}, ""},
        {"run:elf", true, V::Refuse, H::None, "", {}, ""},
        {"run:../outside/secret", true, V::Refuse, H::None, "", {}, ""},
        {"run:sub\\..\\..\\outside\\secret", true, V::Refuse, H::None, "", {}, ""},
        {"run:/usr/bin/xterm", true, V::Refuse, H::None, "", {}, ""},
        {"run:c:\\windows\\calc.exe", true, V::Refuse, H::None, "", {}, ""},
        {"run:escape", true, V::Refuse, H::None, "", {}, ""},
        {"run:missing", true, V::Refuse, H::None, "", {}, ""},
        {"run:sub", true, V::Refuse, H::None, "", {}, ""},
        {"RUN:tool", true, V::Refuse, H::None, "", {}, ""},
        {"prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath?-a  b",
         true,
         V::Ask,
         H::Program,
         "/usr/bin/viewer",
         {"-a", "b"},
         "params.txt"},
        {"prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath",
         true,
         V::Ask,
         H::Program,
         "/usr/bin/viewer",
         {},
         "params.txt"},
        {"prog:\\SOFTWARE\\KQ\\TavoraE\\ext\\.txt\\appPath?-a", true, V::Refuse, H::None, "", {}, ""},
        {"prog:\\Software\\Other\\shell?-c id", true, V::Refuse, H::None, "", {}, ""},
        {"prog:.\\tool?--x", true, V::Ask, H::Program, "@/site/tool", {"--x"}, "params.txt"},
        {"prog:.\\doc.pdf?--x", true, V::Refuse, H::None, "", {}, ""},
        {"prog:..\\outside\\secret", true, V::Refuse, H::None, "", {}, ""},
        {"prog:x.sh", true, V::Refuse, H::None, "", {}, ""},
        {"prog:view.desktop", true, V::Refuse, H::None, "", {}, ""},
        {"prog:report.txt", true, V::Ask, H::Desktop, "", {}, "params.txt"},
        {"dump:.\\tool", true, V::Ask, H::Program, "@/site/tool", {}, "params.txt"},
        {"save:notes.txt", true, V::Ask, H::Copy, "@/site/notes.txt", {}, ""},
        {"save:../outside/secret", true, V::Refuse, H::None, "", {}, ""},
        {"run:cddrive:app", true, V::Ask, H::Program, "@/cd/app", {}, ""},
        {"run:CDDRIVE:\\app", true, V::Ask, H::Program, "@/cd/app", {}, ""},
        {"run:cddrive:app", false, V::Refuse, H::None, "", {}, ""},
        {"run:cddrive:..\\site\\tool", true, V::Refuse, H::None, "", {}, ""},
        {"notes.txt", true, V::Ask, H::Desktop, "@/site/notes.txt", {}, ""},
        {"tool", true, V::Refuse, H::None, "", {}, ""},
        {"www.example.com", true, V::Refuse, H::None, "", {}, ""},
        {"file:///etc/passwd", true, V::Refuse, H::None, "", {}, ""},
        {"javascript:alert(1)", true, V::Refuse, H::None, "", {}, ""},
        {"", true, V::Refuse, H::None, "", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A copy, so that clearing the CD folder for one row does not carry over to the next.
        TLinkPlace at = place;
        if (!row.cdSet) at.CdFolder.clear();
        const TLaunchRequest r = DecideLink(row.text, at);
        EXPECT_EQ(r.Verdict, row.verdict);
        EXPECT_EQ(r.How, row.how);
        // "@/site/tool" becomes root + "/site/tool"; the temporary root is not known when the
        // table is written.
        const std::string target = row.target[0] == '@' ? root + (row.target + 1) : row.target;
        EXPECT_EQ(r.Target, target);
        EXPECT_EQ(r.Arguments, row.arguments);
        EXPECT_EQ(r.ParameterFile, row.parameterFile);
        if (row.verdict == V::Refuse) {
            EXPECT_FALSE(r.Reason.empty());
        }
    }
}

TEST_F(LinkPolicy, FlagsOfTheProgramKinds) {
    // The table expects the same request for runm:tool and run:tool, so this flag is what tells
    // them apart. DumpPage does the same for dump: and prog:.
    EXPECT_TRUE(DecideLink("runm:tool", place).ShowLoading);
    EXPECT_FALSE(DecideLink("run:tool", place).ShowLoading);
    EXPECT_TRUE(DecideLink("dump:.\\tool", place).DumpPage);
    EXPECT_FALSE(DecideLink("prog:.\\tool", place).DumpPage);
    // Browser\7 is a permitted key that has no value here. This message quotes the whole text
    // behind prog:, with ?x, whereas the one for a key that is not permitted stops before the
    // arguments.
    EXPECT_EQ(DecideLink("prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\7\\appPath?x", place).Reason,
              "The registry key is empty! (\\SOFTWARE\\KQ\\TavoraE\\Browser\\7\\appPath?x)");
    EXPECT_EQ(DecideLink("prog:\\Software\\Other\\shell?-c id", place).Reason,
              "A link may only start a program set in the program options: \\Software\\Other\\shell");
}

TEST_F(LinkPolicy, UntitledDocumentNamesNoFile) {
    // Without a folder a relative name has no base and is refused, even though the files exist. A
    // web address needs no base and still opens.
    place.HypertextFolder.clear();
    EXPECT_EQ(DecideLink("run:tool", place).Verdict, TLinkVerdict::Refuse);
    EXPECT_EQ(DecideLink("notes.txt", place).Verdict, TLinkVerdict::Refuse);
    EXPECT_EQ(DecideLink("http://x.example", place).Verdict, TLinkVerdict::Open);
}

TEST_F(LinkPolicy, QuestionShowsWhatRunsAndWhoAsks) {
    const std::string q = DecideLink("prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath?-a b", place).Question();
    EXPECT_NE(q.find("/usr/bin/viewer"), std::string::npos);
    // The arguments were split into a list, so the question has to join them again with blanks.
    EXPECT_NE(q.find(" -a b"), std::string::npos);
    EXPECT_NE(q.find(place.Document), std::string::npos);
    const std::string s = DecideLink("save:notes.txt", place).Question();
    EXPECT_NE(s.find(root + "/site/notes.txt"), std::string::npos);
}

TEST_F(LinkPolicy, YesHoldsForTheSameProgramArgumentsAndDocument) {
    // Approvals are kept outside the fixture and would otherwise carry over from one test to
    // another.
    ForgetLinkApprovals();
    const TLaunchRequest r = DecideLink("prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath?-a", place);
    EXPECT_FALSE(LinkApproved(r));
    ApproveLink(r);
    // The link is decided afresh for each check, so the match rests on the content of the request
    // and not on the object that was approved.
    EXPECT_TRUE(LinkApproved(DecideLink("prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath?-a", place)));
    EXPECT_FALSE(LinkApproved(DecideLink("prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath?-b", place)));
    TLinkPlace other = place;
    other.Document = root + "/site/other.okw";
    EXPECT_FALSE(LinkApproved(DecideLink("prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath?-a", other)));
    ForgetLinkApprovals();
    // r itself was approved above, so a refusal here shows that the store was emptied.
    EXPECT_FALSE(LinkApproved(r));
}

TEST(ProgramContent, ByNameAndByContent) {
    // With true the name alone decides: none of these files exists. With false, further down, the
    // file is opened and its content and mode count.
    EXPECT_TRUE(IsProgramContent("params.sh", true));
    EXPECT_TRUE(IsProgramContent("PARAMS.BAT", true));
    EXPECT_TRUE(IsProgramContent("a.desktop", true));
    EXPECT_FALSE(IsProgramContent("params.txt", true));
    EXPECT_FALSE(IsProgramContent("a.pdf", true));
    QTemporaryDir dir;
    // The name has no extension and the file gets no execute permission, which leaves the #! line
    // as the sign of a program.
    const std::string script = dir.path().toStdString() + "/readme";
    std::ofstream(script) << "#!/usr/bin/env python3\n";
    EXPECT_TRUE(IsProgramContent(script, false));
    const std::string text = dir.path().toStdString() + "/plain";
    std::ofstream(text) << "just words\n";
    ::chmod(text.c_str(), 0600);
    // The words stay the same between the two checks and only the mode changes, so execute
    // permission is enough to make a plain text count as a program.
    EXPECT_FALSE(IsProgramContent(text, false));
    ::chmod(text.c_str(), 0700);
    EXPECT_TRUE(IsProgramContent(text, false));
}

// Only the programs the user set in the program options may be named by a key.
TEST(ProgramKeys, OnlyThoseOfTheProgramOptions) {
    // The whole key has to fit one of the permitted shapes, in any letter case. Browser takes a
    // number, so 12 passes and x does not; ext needs an extension, so an empty part fails. A
    // further part behind browserPath or a missing leading backslash also fails.
    const struct {
        const char* path;
        bool allowed;
    } rows[] = {
        {"\\SOFTWARE\\KQ\\TavoraE\\options\\browserPath", true},
        {"\\software\\kq\\tavorae\\OPTIONS\\BROWSERPATH", true},
        {"\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath", true},
        {"\\SOFTWARE\\KQ\\TavoraE\\Browser\\12\\appPath", true},
        {"\\SOFTWARE\\KQ\\TavoraE\\ext\\.pdf\\appPath", true},
        {"\\SOFTWARE\\KQ\\TavoraE\\Browser\\x\\appPath", false},
        {"\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\Name", false},
        {"\\SOFTWARE\\KQ\\TavoraE\\ext\\\\appPath", false},
        {"\\SOFTWARE\\KQ\\TavoraE\\options\\SpellPath", false},
        {"\\SOFTWARE\\KQ\\TavoraE\\ondixnet\\0\\server", false},
        {"\\SOFTWARE\\KQ\\TavoraE\\options\\browserPath\\x", false},
        {"\\SOFTWARE\\KQ\\ondix\\link\\a\\effectPath", false},
        {"\\Software\\Other\\shell", false},
        {"SOFTWARE\\KQ\\TavoraE\\options\\browserPath", false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(IsConfiguredProgramKey(row.path), row.allowed);
    }
}

TEST(MailAddresses, AttachmentFieldsAreDropped) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org"},
        {"MAILTO:a@example.org?subject=Hi&ATTACHMENT=%2Fetc%2Fpasswd&body=x", "MAILTO:a@example.org?subject=Hi&body=x"},
        {"mailto:a@example.org?%61ttach=x&cc=b@example.org", "mailto:a@example.org?cc=b@example.org"},
        {"mailto:a@example.org?attach", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=attach=1", "mailto:a@example.org?subject=attach=1"},
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"http://x.example/?attach=1", "http://x.example/?attach=1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(MailtoWithoutAttachments(row.in), row.out);
    }
}

// Without the question only kinds that cannot run code, by name and content.
TEST(PassiveFiles, OnlyPicturesTextPdfAudioAndVideo) {
    QTemporaryDir dir;
    // The length is given because the bytes contain zeros, at which a string built from the bare
    // literal would end. It has to be adjusted whenever the literal is changed.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0", 20);
    const std::string wav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(20, '\0');
    const std::string mp4 = std::string(
                                "\0\0\0\x18"
                                "ftypmp42\0\0\0\0mp42isom",
                                24) +
                            std::string(8, '\0');
    // Name and content must both fit. HTML is refused under the names page.txt and fake.png, and a
    // script is refused as photo.png.txt although its last extension is harmless. An empty file is
    // refused too, since it has no content to confirm its name.
    const struct {
        const char* name;
        std::string content;
        bool passive;
    } rows[] = {
        {"photo.png", png, true},
        {"photo.jpg", jpeg, true},
        {"notes.txt", "just words\n", true},
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", true},
        {"sound.wav", wav, true},
        {"clip.mp4", mp4, true},
        {"page.html", "<html><script>alert(1)</script></html>\n", false},
        {"page.txt", "<!DOCTYPE html><html><script>alert(1)</script>\n", false},
        {"photo.png.txt", "#!/bin/sh\necho\n", false},
        {"fake.png", "<html><body onload=x()>\n", false},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(1)\"/>\n", false},
        {"start.jnlp", "<?xml version=\"1.0\"?><jnlp spec=\"1.0\"></jnlp>\n", false},
        {"app.flatpakref", "[Flatpak Ref]\nName=x\n", false},
        {"pkg.deb", "!<arch>\ndebian-binary   \n", false},
        {"macro.docm", std::string("PK\3\4", 4) + std::string(30, '\0'), false},
        {"text.odt", std::string("PK\3\4", 4) + std::string(30, '\0'), false},
        {"print.ps", "%!PS-Adobe-3.0\n", false},
        {"tool.pyw", "import os\n", false},
        {"disc.iso", std::string(64, '\0'), false},
        {"empty.txt", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.path().toStdString() + "/" + row.name;
        // Binary mode keeps the zeros and line ends as given. Mode 0600 then rules out execute
        // permission as the cause of a refusal.
        std::ofstream(path, std::ios::binary) << row.content;
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(OpensWithoutQuestion(path), row.passive);
    }
    // A file that cannot be read leads to the question, not to an error.
    EXPECT_FALSE(OpensWithoutQuestion(dir.path().toStdString() + "/missing.png"));
}

}  // namespace
}  // namespace tavora
