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
        for (const char* folder : {"/site", "/site/sub", "/cd", "/outside"}) ::mkdir((root + folder).c_str(), 0700);
        Write("/site/tool", "#!/bin/sh\nexit 0\n", 0700);
        Write("/site/doc.pdf", "%PDF-1.4\n", 0600);
        Write("/site/notes.txt", "hello\n", 0600);
        Write("/site/x.sh", "#!/bin/sh\necho\n", 0600);
        Write("/site/launch.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n", 0600);
        Write("/site/elf", "\x7f" "ELFxxxx", 0600);
        Write("/cd/app", "#!/bin/sh\n", 0700);
        Write("/outside/secret", "#!/bin/sh\n", 0700);
        ASSERT_EQ(::symlink((root + "/outside/secret").c_str(), (root + "/site/escape").c_str()), 0);
        ASSERT_EQ(::symlink((root + "/site/tool").c_str(), (root + "/site/sub/inner").c_str()), 0);
        place.Document = root + "/site/shop.okw";
        place.HypertextFolder = root + "/site";
        place.CdFolder = root + "/cd";
        place.RegistryValue = [](const std::string& path) -> std::string {
            if (path == "\\Soft\\viewer") return "/usr/bin/viewer";
            return "";
        };
    }
    void Write(const std::string& name, const std::string& text, mode_t mode) {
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
        bool cdSet;
        V verdict;
        H how;
        const char* target;  // "@" + name below the fixture's root; literal otherwise
        std::vector<std::string> arguments;
        const char* parameterFile;
    };
    const Row rows[] = {
        {"HTTPS://x.example", true, V::Open, H::Desktop, "HTTPS://x.example", {}, ""},
        {"mailto:a@b.example", true, V::Open, H::Desktop, "mailto:a@b.example", {}, ""},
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
        {"prog:\\Soft\\viewer?-a  b", true, V::Ask, H::Program, "/usr/bin/viewer", {"-a", "b"}, "params.txt"},
        {"prog:\\Soft\\viewer", true, V::Ask, H::Program, "/usr/bin/viewer", {}, "params.txt"},
        {"prog:\\Soft\\empty?-a", true, V::Refuse, H::None, "", {}, ""},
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
        TLinkPlace at = place;
        if (!row.cdSet) at.CdFolder.clear();
        const TLaunchRequest r = DecideLink(row.text, at);
        EXPECT_EQ(r.Verdict, row.verdict);
        EXPECT_EQ(r.How, row.how);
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
    EXPECT_TRUE(DecideLink("runm:tool", place).ShowLoading);
    EXPECT_FALSE(DecideLink("run:tool", place).ShowLoading);
    EXPECT_TRUE(DecideLink("dump:.\\tool", place).DumpPage);
    EXPECT_FALSE(DecideLink("prog:.\\tool", place).DumpPage);
    EXPECT_EQ(DecideLink("prog:\\Soft\\none?x", place).Reason, "The registry key is empty! (\\Soft\\none?x)");
}

TEST_F(LinkPolicy, UntitledDocumentNamesNoFile) {
    place.HypertextFolder.clear();
    EXPECT_EQ(DecideLink("run:tool", place).Verdict, TLinkVerdict::Refuse);
    EXPECT_EQ(DecideLink("notes.txt", place).Verdict, TLinkVerdict::Refuse);
    EXPECT_EQ(DecideLink("http://x.example", place).Verdict, TLinkVerdict::Open);
}

TEST_F(LinkPolicy, QuestionShowsWhatRunsAndWhoAsks) {
    const std::string q = DecideLink("prog:\\Soft\\viewer?-a b", place).Question();
    EXPECT_NE(q.find("/usr/bin/viewer"), std::string::npos);
    EXPECT_NE(q.find(" -a b"), std::string::npos);
    EXPECT_NE(q.find(place.Document), std::string::npos);
    const std::string s = DecideLink("save:notes.txt", place).Question();
    EXPECT_NE(s.find(root + "/site/notes.txt"), std::string::npos);
}

TEST_F(LinkPolicy, YesHoldsForTheSameProgramArgumentsAndDocument) {
    ForgetLinkApprovals();
    const TLaunchRequest r = DecideLink("prog:\\Soft\\viewer?-a", place);
    EXPECT_FALSE(LinkApproved(r));
    ApproveLink(r);
    EXPECT_TRUE(LinkApproved(DecideLink("prog:\\Soft\\viewer?-a", place)));
    EXPECT_FALSE(LinkApproved(DecideLink("prog:\\Soft\\viewer?-b", place)));
    TLinkPlace other = place;
    other.Document = root + "/site/other.okw";
    EXPECT_FALSE(LinkApproved(DecideLink("prog:\\Soft\\viewer?-a", other)));
    ForgetLinkApprovals();
    EXPECT_FALSE(LinkApproved(r));
}

TEST(ProgramContent, ByNameAndByContent) {
    EXPECT_TRUE(IsProgramContent("params.sh", true));
    EXPECT_TRUE(IsProgramContent("PARAMS.BAT", true));
    EXPECT_TRUE(IsProgramContent("a.desktop", true));
    EXPECT_FALSE(IsProgramContent("params.txt", true));
    EXPECT_FALSE(IsProgramContent("a.pdf", true));
    QTemporaryDir dir;
    const std::string script = dir.path().toStdString() + "/readme";
    std::ofstream(script) << "#!/usr/bin/env python3\n";
    EXPECT_TRUE(IsProgramContent(script, false));
    const std::string text = dir.path().toStdString() + "/plain";
    std::ofstream(text) << "just words\n";
    ::chmod(text.c_str(), 0600);
    EXPECT_FALSE(IsProgramContent(text, false));
    ::chmod(text.c_str(), 0700);
    EXPECT_TRUE(IsProgramContent(text, false));
}

}  // namespace
}  // namespace tavora
