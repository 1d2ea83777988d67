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
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWframeLayout.h"
#include "foundation/u3Units.h"
#include "foundation/uDataFolders.h"
#include "platform/Desktop.h"
#include "tests/ArtifactFolder.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/HtmlLint.h"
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
    // A name in a script string (a javascript: link, a preloaded picture's
    // src, a frame's location.href) has its escapes undone first ("\x25" is
    // the "%" of a percent-encoded name), then the URL's.
    auto decoded = [](const std::string& text) {
        static const std::regex escaped("\\\\x([0-9A-Fa-f]{2})");
        std::string name;
        std::size_t from = 0;
        for (std::sregex_iterator e(text.begin(), text.end(), escaped), none; e != none; ++e) {
            name += text.substr(from, e->position() - from);
            name += char(std::stoi((*e)[1].str(), nullptr, 16));
            from = e->position() + e->length();
        }
        name += text.substr(from);
        return QUrl::fromPercentEncoding(QByteArray::fromStdString(name)).toStdString();
    };
    auto local = [&](std::string value) {
        if (value.empty() || value[0] == '#') return;
        if (value.rfind("javascript:", 0) == 0) {
            static const std::regex quoted("'([^']*\\.(?:html?|gif|jpe?g|png|css|js|pdf))'");
            for (std::sregex_iterator m(value.begin(), value.end(), quoted), end; m != end; ++m)
                refs.insert(decoded((*m)[1].str()));
            return;
        }
        if (std::regex_search(value, std::regex("^[A-Za-z][A-Za-z0-9+.-]*:"))) return;  // http:, mailto: ...
        value = value.substr(0, value.find('#'));
        value = value.substr(0, value.find('?'));
        if (!value.empty()) refs.insert(decoded(value));
    };
    static const std::regex attribute("(?:href|src|HREF|SRC|BACKGROUND|background)\\s*=\\s*\"([^\"]*)\"");
    for (std::sregex_iterator m(html.begin(), html.end(), attribute), end; m != end; ++m) local((*m)[1].str());
    static const std::regex script("\"(javascript:[^\"]*)\"");
    for (std::sregex_iterator m(html.begin(), html.end(), script), end; m != end; ++m) local((*m)[1].str());
    return refs;
}

class SiteExport : public ::testing::Test {
public:
    std::string PageName(TOKWoggetto& page) { return html.PageFileName(&page, wmPage); }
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
    // As the export dialog runs it: the question first.
    void ExportAsked(const std::string& folder) {
        html.SetExportPath((root / folder).string());
        if (!html.AskBeforeOverwriting()) return;
        Export(folder);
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
    std::vector<std::string> expected = {".tavora-export",   "about_us.htm",     "index.htm",        "products.htm",
                                         "search-ondix.htm", "site-000008.html", "site-00000a.html", "site-00000b.html",
                                         "site_g000000.pdf", "site_i000000.gif", "site_i000001.gif", "site_index.html",
                                         "site_js.js",       "site_style.css"};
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

// A hypertext of another code page under a name with letters outside ASCII:
// every page the export writes, the search page too, declares the
// hypertext's set, and links the files it names the one way, percent-encoded,
// so that a browser finds them.
TEST_F(SiteExport, ANameOutsideAsciiAndAnotherCodePageHoldOnEveryPage) {
    set.SetFontCharSet(238);
    set.SetCharSet("windows-1250");
    set.SetExpPrefix(
        "v\xFDlet_\xC8"
        "echy");  // "výlet_Čechy" in code page 1250
    html.SetExpPrefixCache(set.GetExpPrefix());
    const fs::path out = Export("cz");
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
    const std::string styleSheet =
        "v\xC3\xBDlet_\xC4\x8C"
        "echy_style.css";
    ASSERT_TRUE(fs::is_regular_file(out / styleSheet));

    static const std::regex declared("charset=([A-Za-z0-9_-]+)");
    static const std::regex linked("(?:href|src|HREF|SRC|BACKGROUND|background)\\s*=\\s*\"([^\"]*)\"");
    std::set<std::string> pagesSeen;
    for (const std::string& name : Inventory(out)) {
        if (!IsPage(name)) continue;
        SCOPED_TRACE(name);
        const std::string text = ReadFile(out / name);
        std::vector<std::string> sets;
        for (std::sregex_iterator m(text.begin(), text.end(), declared), end; m != end; ++m)
            sets.push_back(QString::fromStdString((*m)[1].str()).toLower().toStdString());
        EXPECT_EQ(sets, std::vector<std::string>{"windows-1250"});
        for (std::sregex_iterator m(text.begin(), text.end(), linked), end; m != end; ++m) {
            const std::string value = (*m)[1].str();
            EXPECT_TRUE(std::all_of(value.begin(), value.end(), [](char c) { return (unsigned char)c < 0x80; }))
                << value;
        }
        for (const std::string& ref : LocalReferences(text))
            EXPECT_TRUE(fs::is_regular_file((out / name).parent_path() / ref)) << "names " << ref;
        if (LocalReferences(text).count(styleSheet)) pagesSeen.insert(name);
    }
    EXPECT_TRUE(pagesSeen.count("search-ondix.htm"));
    EXPECT_GT(pagesSeen.size(), 30u);
}

// The files are made durable together when the export ends: a failure
// says what happened and to which file or folder, and what was written is
// complete either way.
TEST_F(SiteExport, FailuresSayWhatHappenedWhere) {
    const fs::path good = Export("good");
    struct Case {
        const char* step;
        std::string path;  // where the failure is injected
        std::string error;
    };
    const fs::path out = root / "out";
    const std::string page = (out / "site_00000f.html").string();
    for (const Case& c : {Case{"sync", out.string(), "Input/output error making " + out.string() + " safe on the disk"},
                          Case{"flush", page, "Input/output error making " + page + " safe on the disk"},
                          Case{"write", page, "Input/output error writing " + page},
                          Case{"rename", page, "Input/output error writing " + page}}) {
        SCOPED_TRACE(c.step);
        fs::remove_all(out);
        std::vector<std::string> steps;
        SetFileStepSeam([&](const std::string& step, const std::string& path) {
            steps.push_back(step + " " + path);
            return step == c.step && path == c.path ? EIO : 0;
        });
        std::string error;
        try {
            Export("out");
        } catch (const std::exception& e) {
            error = e.what();
        }
        SetFileStepSeam(nullptr);
        EXPECT_EQ(error, c.error);
        // One folder sync for the whole export, also after a failed write.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "sync " + out.string()), 1);
        // Every file there is whole, and the failed one is not there; the
        // list of written files names what is there.
        const std::string list = ReadFile(out / ".tavora-export");
        for (const std::string& name : Inventory(out)) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
            if (name.find(".tmp-") == std::string::npos && name != ".tavora-export") {
                EXPECT_EQ(ReadFile(out / name), ReadFile(good / name)) << name;
                EXPECT_NE(list.find("\n" + name + "\n"), std::string::npos) << name;
            }
        }
        if (std::string(c.step) == "sync" || std::string(c.step) == "flush") {
            EXPECT_EQ(Inventory(out), Inventory(good));
            EXPECT_EQ(list, ReadFile(good / ".tavora-export"));
        } else {
            EXPECT_FALSE(fs::exists(c.path));
            EXPECT_EQ(list.find("site_00000f.html"), std::string::npos) << list;
        }
    }
    // A name that is a link is refused, and the message says so, for the
    // export's own list of files as for a page.
    for (const char* name : {"index.htm", ".tavora-export"}) {
        SCOPED_TRACE(name);
        fs::remove_all(out);
        fs::create_directories(out);
        fs::create_symlink(root / "user", out / name);
        std::string error;
        try {
            Export("out");
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error.rfind("refused: " + std::string(name) + " is a link to a file outside the folder (writing ", 0),
                  0u)
            << error;
    }
}

// Over an existing site, only what changed is written again: the other files
// keep their times, and nothing but the export's own files is waited for.
// Pictures too, whether their data is in memory or still in the saved
// document file.
TEST_F(SiteExport, AnExportOverItsOwnSiteRewritesOnlyWhatChanged) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "pictures in the document file" : "pictures in memory");
        if (saved) {
            std::vector<std::int32_t> indices;
            for (TOKWtesto* page : pages) indices.push_back(page->Index());
            ASSERT_TRUE(set.SaveToFile((root / "site.okw").string()));
            ASSERT_TRUE(set.GetObjectAt(immagine, 0)->MainInDocumentFile());
            // The saved document's objects take the places of the ones built.
            for (std::size_t k = 0; k < pages.size(); ++k)
                pages[k] = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, indices[k]));
        }
        const fs::path out = Export(saved ? "saved" : "out");
        std::map<std::string, fs::file_time_type> times;
        for (const std::string& name : Inventory(out)) times[name] = fs::last_write_time(out / name);
        testkit::SetPageText(*pages[20], saved ? "<Z S2 >Changed again" : "<Z S2 >Changed text");
        std::vector<std::string> flushed;
        SetFileStepSeam([&](const std::string& step, const std::string& path) {
            if (step == "flush") flushed.push_back(fs::path(path).filename().string());
            return 0;
        });
        Export(saved ? "saved" : "out");
        SetFileStepSeam(nullptr);
        std::sort(flushed.begin(), flushed.end());
        EXPECT_EQ(flushed, (std::vector<std::string>{"site_000014.html"}));
        for (const std::string& name : Inventory(out))
            if (name != "site_000014.html") EXPECT_EQ(fs::last_write_time(out / name), times[name]) << name;
        EXPECT_EQ(ReadFile(out / "site_i000000.gif"), testkit::TinyGif());
    }
}

// A picture that cannot be copied ends the export like a page that cannot
// be written: the error names it, and the folder's list of written files
// holds what was written before, not the picture, so the next export asks
// about nothing it wrote itself.
TEST_F(SiteExport, APictureThatCannotBeCopiedFailsTheExport) {
    const fs::path out = root / "out";
    const fs::path outside = root / "outside.gif";
    const std::string picture = (out / "site_i000000.gif").string();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;  // how the message starts
    };
    const std::vector<Case> cases = {
        {"the disk is full",
         [&] {
             SetFileStepSeam([&](const std::string& step, const std::string& path) {
                 return step == "write" && path == picture ? ENOSPC : 0;
             });
         },
         "No space left on device writing " + picture},
        {"the picture's name is a link to a file outside",
         [&] {
             std::ofstream(outside) << "outside";
             fs::create_symlink(outside, picture);
         },
         "refused: site_i000000.gif is a link to a file outside the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        c.arrange();
        std::string error;
        try {
            Export("out");
        } catch (const std::exception& e) {
            error = e.what();
        }
        SetFileStepSeam(nullptr);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // Nothing was written through the link, and no picture took its place.
        EXPECT_EQ(ReadFile(outside), fs::exists(outside) ? "outside" : "");
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(picture)));
        const std::string list = ReadFile(out / ".tavora-export");
        EXPECT_EQ(list.find("site_i000000.gif"), std::string::npos) << list;
        for (const char* written : {"site_style.css", "search-ondix.htm", "index.htm"})
            EXPECT_NE(list.find(std::string(written) + "\n"), std::string::npos) << written << "\n" << list;

        // Once the cause is gone, the next export asks nothing and completes.
        fs::remove(picture);
        answers.messages.clear();
        answers.script = {idNo};
        ExportAsked("out");
        EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
        EXPECT_EQ(ReadFile(picture), testkit::TinyGif());
    }
}

// Files of the user's in the folder: asked once, listing them; Yes replaces
// them, No keeps them and writes the rest, Cancel writes nothing. Files the
// hypertext's earlier exports wrote are never asked about.
TEST_F(SiteExport, FilesThisHypertextDidNotWriteAreAskedAboutOnce) {
    struct Case {
        int answer;
        bool written, kept;
    };
    for (const Case& c : {Case{idYes, true, false}, Case{idNo, true, true}, Case{idCancel, false, true}}) {
        SCOPED_TRACE(c.answer);
        const fs::path out = root / "mine";
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(out / "site_style.css") << "my own";
        std::ofstream(out / "site_000003.html") << "<p>my page</p>";
        std::ofstream(out / "notes.txt") << "not a name of the export";
        answers.messages.clear();
        answers.script = {c.answer};
        ExportAsked("mine");
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.defaults.back(), idNo);  // Enter keeps the user's files
        const std::string& question = answers.messages[0];
        EXPECT_NE(question.find("site_style.css"), std::string::npos) << question;
        EXPECT_NE(question.find("site_000003.html"), std::string::npos) << question;
        EXPECT_EQ(question.find("notes.txt"), std::string::npos) << question;
        EXPECT_EQ(fs::exists(out / "index.htm"), c.written);
        EXPECT_EQ(ReadFile(out / "site_style.css") == "my own", c.kept);
        EXPECT_EQ(ReadFile(out / "site_000003.html") == "<p>my page</p>", c.kept);
        EXPECT_EQ(ReadFile(out / "notes.txt"), "not a name of the export");
        if (c.answer == idCancel) EXPECT_EQ(Inventory(out).size(), 3u);

        // The next export asks again only about the files it did not write.
        answers.messages.clear();
        answers.script = {idNo};
        ExportAsked("mine");
        EXPECT_EQ(answers.messages.size(), c.kept ? 1u : 0u);
    }
    // The step after the question failing: the user's files are still whole.
    const fs::path out = root / "mine";
    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream(out / "site_style.css") << "my own";
    answers.messages.clear();
    answers.script = {idNo};
    SetFileStepSeam([&](const std::string& step, const std::string& path) {
        return step == "write" && path == (out / "index.htm").string() ? ENOSPC : 0;
    });
    std::string error;
    try {
        ExportAsked("mine");
    } catch (const std::exception& e) {
        error = e.what();
    }
    SetFileStepSeam(nullptr);
    EXPECT_EQ(error, "No space left on device writing " + (out / "index.htm").string());
    EXPECT_EQ(ReadFile(out / "site_style.css"), "my own");
}

// A picture whose data the document file no longer holds (another program
// wrote over the file while it was open) fails the export with its name,
// instead of an empty picture file on a site said to be complete.
TEST_F(SiteExport, DataTheDocumentFileNoLongerHoldsFailsTheExport) {
    const std::string path = (root / "doc.okw").string();
    ASSERT_TRUE(set.SaveToFile(path));
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(fs::file_size(path) / 2)), 0);
    std::string error;
    try {
        Export("lost");
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("can no longer be read from " + path), std::string::npos) << error;
    EXPECT_TRUE(set.LostData.empty());
}

// A picture without bytes (its data lost to an earlier save) makes an empty
// file on the site: the export names it, so that it is not called complete.
TEST_F(SiteExport, PicturesWithoutDataAreNamed) {
    TOKWoggetto* picture = set.GetObjectAt(immagine, 0);
    const std::string bytes = picture->MainBlock() ? picture->MainBlock()->Bytes() : std::string();
    picture->SetMainBlock(std::make_unique<TMemoryStream>());
    const fs::path out = Export("empty");
    ASSERT_EQ(html.EmptyPictures().size(), 1u);
    EXPECT_EQ(html.EmptyPictures()[0].rfind(picture->GetName() + " (", 0), 0u) << html.EmptyPictures()[0];
    // With its bytes back, the next export has nothing to say.
    picture->SetMainBlock(std::make_unique<TMemoryStream>(bytes));
    Export("whole");
    EXPECT_TRUE(html.EmptyPictures().empty());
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

// tidy's and xmllint's errors (not their warnings) over one page.
std::vector<std::string> LintErrors(const fs::path& page) {
    std::vector<std::string> errors;
    const auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args + QStringList{QString::fromStdString(page.string())});
        if (!p.waitForFinished(60000)) errors.push_back(program.toStdString() + " did not run");
        return QString::fromLocal8Bit(p.readAllStandardError()).split('\n');
    };
    for (const QString& line : run("tidy", {"-e", "-q"}))
        if (line.contains(" - Error: ")) errors.push_back("tidy: " + line.toStdString());
    for (const QString& line : run("xmllint", {"--html", "--noout"}))
        if (line.contains("error", Qt::CaseInsensitive)) errors.push_back("xmllint: " + line.toStdString());
    return errors;
}

// Pages the complete site lacks for a rich document: a frameset, a form with
// every element, underlined and struck-through runs and paragraphs.
void AddRichPages(TOKWset& set, std::vector<TOKWtesto*>& pages) {
    using testkit::Add;
    using testkit::Ref;
    TNonVisCornice root;
    root.Hypertext = &set;
    root.Record = TFrameLayoutRecord::NewFrame(1);
    root.Record.Set<frec::Kind>(0);
    for (const auto& [name, page] : {std::pair{"left", pages[2]}, std::pair{"right", pages[3]}}) {
        TNonVisCornice* c = root.AddChild();
        c->Record = TFrameLayoutRecord::NewFrame(page->Index());
        c->Record.SetName(name);
        c->Record.Set<frec::Kind>(3);
        c->Record.Set<frec::SizeMode>(fsPercent);
        c->Record.Set<frec::Percent>(50);
        c->Record.Set<frec::PageNumber>(page->Index());
    }
    std::unique_ptr<TOKWoggetto> map = CreateFrameMapObject(&set, root);
    map->Register(-1);
    const std::int32_t mapIndex = map.release()->Index();
    TOKWtesto* frames = testkit::AddNamedPage(set, "Frames", "<Z S0 >Without frames");
    frames->Rec().Set<rec::page::FrameMap>(mapIndex);
    pages.push_back(frames);

    TOKWoggetto* form = Add(set, inizioForm, "Order");
    form->Rec().Set<rec::form::Method>(status::form::Post);
    form->Rec().SetStr<rec::form::Action>("cgi/order.pl?a=1&b=2");
    form->Rec().Set<rec::form::HasEncoding>(0);
    std::string text = "<Z S2 >Order form" + Ref(*form);
    const auto field = [&](std::uint8_t element, const std::string& name, const std::string& value,
                           const std::string& data = std::string()) {
        TOKWoggetto* f = Add(set, inputStat, name);
        TObjectRecord& r = f->Rec();
        r.Set<rec::field::Element>(element);
        r.SetStr<rec::field::Name>(name);
        r.SetStr<rec::field::Value>(value);
        r.Set<rec::field::InitialValue>(value.empty() ? 0 : 1);
        r.Set<rec::field::Checked>(element == 6 ? 1 : 0);
        r.Set<rec::field::Multiple>(element == 8 ? 1 : 0);
        r.Set<rec::field::FieldSize>(element == 8 ? 3 : 20);
        r.Set<rec::field::Rows>(3);
        r.Set<rec::field::Columns>(30);
        if (!data.empty()) f->SetMainBlock(std::make_unique<TMemoryStream>(data));
        text += "<Z S2 >" + name + " " + Ref(*f);
    };
    field(1, "name", "Ann & Bob");
    field(2, "secret", "");
    field(3, "upload", "");
    field(4, "note", "x", "Deliver <soon> & well");
    field(5, "id", "7");
    field(6, "size", "large");
    field(7, "gift", "");
    field(8, "colours", "", "Red\r\n\r\n\r\nBlue\r\nb\r\nX\r\n");
    field(9, "speed", "", "Slow\r\ns\r\n\r\nFast\r\nf\r\nY\r\n");
    for (const std::uint8_t type : {std::uint8_t(1), std::uint8_t(3)}) {
        TOKWoggetto* button = Add(set, bottoneCGI, "button");
        button->Rec().Set<rec::button::Type>(type);
        button->Rec().SetStr<rec::button::Name>(type == 1 ? "send" : "reset");
        button->Rec().SetStr<rec::button::Caption>(type == 1 ? "Send" : "Again");
        button->Rec().Set<rec::button::Image>(-1);
        button->Rec().Set<rec::button::Link>(-1);
        text += "<Z S5 >" + Ref(*button);
    }
    text +=
        "<Z S2 >Plain <Y y4 >underlined<Y y8 >struck<Y y3 >bold italic<Y > plain<Z S2 y4 >A whole underlined paragraph";
    pages.push_back(testkit::AddNamedPage(set, "Order", text));
}

// A rich site: every page is valid HTML for tidy and xmllint, and the cover
// page runs in headless Chromium without a console error.
TEST_F(SiteExport, ARichSiteIsValidHtmlAndRunsInABrowser) {
    if (!lint::ToolsPresent()) GTEST_SKIP() << "tidy or xmllint not installed (tools/install-deps.sh)";
    AddRichPages(set, pages);
    testkit::SetPageText(*pages[0], "<Z S3 >Welcome<Z S2 >" + testkit::Ref(*pages.back()) + "The order form<%> and " +
                                        testkit::Ref(*pages[pages.size() - 2]) + "the frames<%>.");
    html.ExpDomain = "www.example.org";
    const fs::path out = Export("rich");
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
    std::size_t checked = 0;
    for (const std::string& name : Inventory(out)) {
        if (!IsPage(name)) continue;
        SCOPED_TRACE(name);
        for (const std::string& error : LintErrors(out / name)) ADD_FAILURE() << error;
        ++checked;
    }
    EXPECT_GT(checked, 30u);

    std::string browser;
    for (const char* name : {"chromium", "chromium-browser"})
        if (browser.empty()) browser = QStandardPaths::findExecutable(name).toStdString();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh installs it)";
    const fs::path shots = testkit::ArtifactFolder().toStdString();
    for (const std::string& name : {std::string("index.htm"), PageName(*pages.back())}) {
        SCOPED_TRACE(name);
        const QString url = QUrl::fromLocalFile(QString::fromStdString((out / name).string())).toString();
        QProcess process;
        process.start(
            QString::fromStdString(browser),
            {"--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr", "--v=0",
             "--user-data-dir=" + QString::fromStdString((root / "profile").string()), "--window-size=1024,768",
             "--screenshot=" + QString::fromStdString((shots / ("rich_" + name + ".png")).string()), url});
        EXPECT_TRUE(process.waitForFinished(120000));
        std::istringstream lines(process.readAllStandardError().toStdString());
        for (std::string line; std::getline(lines, line);)
            if (line.find(":CONSOLE") != std::string::npos) ADD_FAILURE() << line;
        EXPECT_TRUE(fs::is_regular_file(shots / ("rich_" + name + ".png")));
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
        QStringList args = {"--headless",    "--no-sandbox",
                            "--disable-gpu", "--enable-logging=stderr",
                            "--v=0",         "--user-data-dir=" + QString::fromStdString(profile.string())};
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
    const fs::path shots = testkit::ArtifactFolder().toStdString();
    run({"--screenshot=" + QString::fromStdString((shots / "site_index.png").string()), "--window-size=1024,768"});
    EXPECT_TRUE(fs::is_regular_file(shots / "site_index.png"));
}

}  // namespace
}  // namespace tavora
