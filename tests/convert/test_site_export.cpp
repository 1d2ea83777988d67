// A whole site exported from a 30-page hypertext with every kind of content:
// the files written, the shared files, a second export byte for byte, a
// hostile copy, every local reference, and the cover page in a browser.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "foundation/uDataFolders.h"
#include "platform/Desktop.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/SiteFixture.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

using testkit::ReadFile;

// Every file below `root`, relative, "/"-separated, sorted.
std::vector<std::string> Inventory(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

bool IsPage(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    return ext == ".htm" || ext == ".html";
}

// The local files a page names: href and src values, and the quoted file
// names of javascript: calls, without anchors and percent-decoded.
std::set<std::string> LocalReferences(const std::string& html) {
    std::set<std::string> refs;
    auto local = [&](std::string value) {
        if (value.empty() || value[0] == '#') return;
        if (value.rfind("javascript:", 0) == 0) {
            static const std::regex quoted("'([^']*\\.(?:html?|gif|jpe?g|png|css|js|pdf))'");
            for (std::sregex_iterator m(value.begin(), value.end(), quoted), end; m != end; ++m)
                refs.insert(QUrl::fromPercentEncoding(QByteArray::fromStdString((*m)[1].str())).toStdString());
            return;
        }
        if (std::regex_search(value, std::regex("^[A-Za-z][A-Za-z0-9+.-]*:"))) return;  // http:, mailto: ...
        value = value.substr(0, value.find('#'));
        value = value.substr(0, value.find('?'));
        if (!value.empty()) refs.insert(QUrl::fromPercentEncoding(QByteArray::fromStdString(value)).toStdString());
    };
    static const std::regex attribute("(?:href|src|HREF|SRC|BACKGROUND|background)\\s*=\\s*\"([^\"]*)\"");
    for (std::sregex_iterator m(html.begin(), html.end(), attribute), end; m != end; ++m) local((*m)[1].str());
    static const std::regex script("\"(javascript:[^\"]*)\"");
    for (std::sregex_iterator m(html.begin(), html.end(), script), end; m != end; ++m) local((*m)[1].str());
    return refs;
}

class SiteExport : public ::testing::Test {
public:
    void SetUp() override {
        ScreenPixelsPerInch = 96;
        root = fs::temp_directory_path() / ("tavora-site-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("XDG_DATA_HOME", (root / "user").c_str(), 1);
        SetInstalledDataFolder("");  // the shipped templates
        SetMessageResponder(&answers);
        pages = testkit::BuildCompleteSite(set);
        set.OKWFileName = "/home/user/fixture.okw";
        html.SetLinkedOKWset(&set);
    }
    void TearDown() override {
        SetFileStepSeam(nullptr);
        SetMessageResponder(nullptr);
        fs::remove_all(root);
    }
    fs::path Export(const std::string& folder) {
        const fs::path out = root / folder;
        html.SetExportPath(out.string());
        std::vector<std::int32_t> all;
        for (TOKWtesto* page : pages) all.push_back(page->Index());
        html.ExportPages(all);
        return out;
    }
    fs::path root;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    TOKWtoHtml html;
    std::vector<TOKWtesto*> pages;
    testkit::ScriptedAnswers answers;
};

TEST_F(SiteExport, TheSiteIsCompleteConsistentAndRepeatable) {
    const fs::path out = Export("out");
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();

    // The files written: shared files; 30 pages, the cover as the "index"
    // option's index.htm and two under their aliases, with the redirect
    // pages of these three; the frame and pop-up variants; the copied
    // images and file.
    std::vector<std::string> expected = {"about_us.htm",     "index.htm",        "products.htm",    "search-ondix.htm",
                                         "site-000008.html", "site-00000a.html", "site-00000b.html", "site_g000000.pdf",
                                         "site_i000000.gif", "site_i000001.gif", "site_index.html", "site_js.js",
                                         "site_style.css"};
    for (int n = 1; n < 30; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "site_%06x.html", n);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Inventory(out), expected);

    // The style sheet is the golden's (no "css-add" here).
    EXPECT_EQ(ReadFile(out / "site_style.css"), ReadFile(TAVORA_TEST_DATA "/../golden/site_style.css"));
    // The script: CR LF at the end of every line.
    const std::string script = ReadFile(out / "site_js.js");
    ASSERT_FALSE(script.empty());
    for (std::size_t at = script.find('\n'); at != std::string::npos; at = script.find('\n', at + 1))
        ASSERT_EQ(script[at - 1], '\r') << "line ending at " << at;
    EXPECT_NE(script.find("function MyAddAndShowCart("), std::string::npos);

    // Every local reference of every page names a file of the site.
    std::size_t checked = 0;
    for (const std::string& name : Inventory(out)) {
        if (!IsPage(name)) continue;
        const fs::path folder = (out / name).parent_path();
        for (const std::string& ref : LocalReferences(ReadFile(out / name))) {
            EXPECT_TRUE(fs::is_regular_file(folder / ref)) << name << " names " << ref;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);
    // The cart link calls the script file's function; the page loads it.
    const std::string cartPage = ReadFile(out / "site_000009.html");
    EXPECT_NE(cartPage.find("MyAddAndShowCart("), std::string::npos);
    EXPECT_NE(cartPage.find("site_js.js"), std::string::npos);

    // A second export elsewhere is the same, byte for byte.
    const fs::path again = Export("again");
    ASSERT_EQ(Inventory(again), Inventory(out));
    for (const std::string& name : Inventory(out)) EXPECT_EQ(ReadFile(again / name), ReadFile(out / name)) << name;
}

// The files are synced together when the export ends: a failed sync fails
// the export with the folder's name, a failed write names its file, and
// what was written is complete either way.
TEST_F(SiteExport, FailuresToWriteOrSyncFailTheExportWithTheirName) {
    const fs::path good = Export("good");
    struct Case {
        const char* step;
        std::string path;  // where the failure is injected
    };
    const fs::path out = root / "out";
    for (const Case& c : {Case{"sync", out.string()}, Case{"write", (out / "site_00000f.html").string()},
                          Case{"rename", (out / "site_00000f.html").string()}}) {
        SCOPED_TRACE(c.step);
        fs::remove_all(out);
        std::vector<std::string> steps;
        SetFileStepSeam([&](const std::string& step, const std::string& path) {
            steps.push_back(step);
            return step == c.step && path == c.path ? EIO : 0;
        });
        std::string error;
        try {
            Export("out");
        } catch (const std::exception& e) {
            error = e.what();
        }
        SetFileStepSeam(nullptr);
        EXPECT_EQ(error.rfind("Error (" + c.path + ")", 0), 0u) << error;
        // One sync for the whole export, also after a failed write.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "sync"), 1);
        // Every file there is whole, and the failed one is not there.
        for (const std::string& name : Inventory(out)) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
            if (name.find(".tmp-") == std::string::npos) {
                EXPECT_EQ(ReadFile(out / name), ReadFile(good / name)) << name;
            }
        }
        if (std::string(c.step) == "sync") {
            EXPECT_EQ(Inventory(out), Inventory(good));
        } else {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
}

TEST_F(SiteExport, ImagesInTheirOwnFolder) {
    html.ExpSepImage = true;
    const fs::path out = Export("sep");
    for (const char* name : {"images/site_i000000.gif", "images/site_i000001.gif", "images/site_g000000.pdf"})
        EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
    EXPECT_FALSE(fs::exists(out / "site_i000000.gif"));
    for (const std::string& ref : LocalReferences(ReadFile(out / "site_000005.html")))
        EXPECT_TRUE(fs::is_regular_file(out / ref)) << ref;
}

TEST_F(SiteExport, AHostileCopyWritesNothingOutsideItsFolderAndReportsCollisions) {
    pages[11]->Rec().SetStr<rec::page::ExportName>("../../evil.htm");
    pages[12]->Rec().SetStr<rec::page::ExportName>("dup.htm");
    pages[13]->Rec().SetStr<rec::page::ExportName>("DUP.htm");
    set.SetSiteOption("index", "/srv/x.htm");
    html.ExpSepImage = true;
    html.ExpImages = "..";
    html.ExpOrigName = true;
    set.GetObjectAt(immagine, 0)->Rec().SetStr<rec::image::ArchiveName>("../../a.gif");
    const fs::path box = root / "box";
    fs::create_directories(box);
    html.SetExportPath((box / "out").string());
    std::vector<std::int32_t> all;
    for (TOKWtesto* page : pages) all.push_back(page->Index());
    html.ExportPages(all);

    // Only the export folder was written into.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(box)) top.push_back(entry.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"out"});
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_TRUE(entry.path().filename() == "box" || entry.path().filename() == "user") << entry.path();
    EXPECT_FALSE(fs::exists("/srv/x.htm"));
    // The names that could not be used are reported.
    std::string report;
    for (const std::string& line : html.NameReport()) report += line + "\n";
    for (const char* name : {"../../evil.htm", "/srv/x.htm", "DUP.htm", "../../a.gif"})
        EXPECT_NE(report.find(name), std::string::npos) << name << " not in\n" << report;
    EXPECT_TRUE(fs::is_regular_file(box / "out" / "dup.htm"));
    // Still every reference resolves.
    for (const std::string& name : Inventory(box / "out")) {
        if (!IsPage(name)) continue;
        for (const std::string& ref : LocalReferences(ReadFile(box / "out" / name)))
            EXPECT_TRUE(fs::is_regular_file((box / "out" / name).parent_path() / ref)) << name << " names " << ref;
    }
}

// The cover page in headless Chromium: no script error on the console. The
// screenshot stays in the build tree for people to look at.
TEST_F(SiteExport, TheCoverPageRunsInABrowserWithoutConsoleErrors) {
    std::string browser;
    for (const char* name : {"chromium", "chromium-browser"})
        if (browser.empty()) browser = QStandardPaths::findExecutable(name).toStdString();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh installs it)";
    const fs::path out = Export("browser");
    const fs::path profile = root / "profile";
    const QString url = QUrl::fromLocalFile(QString::fromStdString((out / "index.htm").string())).toString();
    auto run = [&](const QStringList& extra) {
        QProcess process;
        QStringList args = {"--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr", "--v=0",
                            "--user-data-dir=" + QString::fromStdString(profile.string())};
        args << extra << url;
        process.start(QString::fromStdString(browser), args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return std::pair{process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    };
    const auto [dom, log] = run({"--dump-dom"});
    EXPECT_NE(dom.find("Chapter 1"), std::string::npos) << dom.substr(0, 400);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(":CONSOLE") != std::string::npos) ADD_FAILURE() << line;
    const fs::path shots = fs::path(TAVORA_BUILD_DIR) / "artifacts";
    fs::create_directories(shots);
    run({"--screenshot=" + QString::fromStdString((shots / "site_index.png").string()), "--window-size=1024,768"});
    EXPECT_TRUE(fs::is_regular_file(shots / "site_index.png"));
}

}  // namespace
}  // namespace tavora
