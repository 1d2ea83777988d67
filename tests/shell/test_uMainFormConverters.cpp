// The main window's converters: linked to the open hypertext, with its export
// options and prefix, and linked again at every load.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "foundation/uRegOptions.h"
#include "shell/uMainForm.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

class MainFormConverters : public testkit::MainWindowFixture {
protected:
    // A document with its own export options and prefix and a first page
    // saying `words`, saved under `name`.
    std::string SaveDocument(const char* name, const std::string& prefix, const char* extension,
                             const std::string& words) {
        TOKWset set;
        set.NewDocument();
        set.SetExpPrefix(prefix);
        set.SetSiteOption("expOrigName", "1");
        set.SetSiteOption("expTipoExt", extension);
        set.SetSiteOption("expDomain", "www." + prefix + ".test");
        testkit::AddPage(set, "<Z S0 >" + words);
        const std::string path = data.path().toStdString() + "/" + name;
        EXPECT_TRUE(set.SaveToFile(path)) << path;
        return path;
    }
    // The shown page saved as a web page, as text and as RTF into a folder of
    // its own; the names of the files written there.
    std::set<std::string> SavePageEveryWay(const std::string& folderName) {
        const std::string folder = data.path().toStdString() + "/" + folderName;
        form->SaveByType(folder + "/typed.htm", 3, true, false);
        form->SaveByType(folder + "/page.txt", 5, true, false);
        form->SaveByType(folder + "/page.rtf", 4, true, false);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    std::string Read(const std::string& folderName, const std::string& file) {
        std::ifstream in(data.path().toStdString() + "/" + folderName + "/" + file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(MainFormConverters, EveryExportFollowsTheDocumentLoadedLast) {
    const std::string first = SaveDocument("first.okw", "alpha", "1", "words of alpha");
    const std::string second = SaveDocument("second.okw", "beta", "0", "words of beta");

    form->LoadDocument(first, false);
    TOKWtoHtml& html = form->mainOKWtoHtml();
    EXPECT_TRUE(html.ExpOrigName);
    EXPECT_EQ(html.ExpDomain, "www.alpha.test");
    const std::set<std::string> a = SavePageEveryWay("a");
    EXPECT_EQ(a.count("alpha_index.html"), 1u);  // the prefix and the page extension of this document
    EXPECT_EQ(a.count("alpha_style.css"), 1u);
    EXPECT_EQ(Read("a", "page.txt"), "words of alpha");
    // The home page's text goes to index.htm; the prefixed name redirects to it.
    EXPECT_NE(Read("a", "index.htm").find("words of alpha"), std::string::npos);
    EXPECT_NE(Read("a", "page.rtf").find("words of alpha"), std::string::npos);

    // Names and texts now come from this document alone.
    form->LoadDocument(second, false);
    EXPECT_EQ(html.ExpDomain, "www.beta.test");
    EXPECT_FALSE(html.HasNameTable());
    const std::set<std::string> b = SavePageEveryWay("b");
    EXPECT_EQ(b.count("beta_index.htm"), 1u);
    EXPECT_EQ(b.count("beta_style.css"), 1u);
    EXPECT_EQ(b.count("alpha_style.css"), 0u);
    EXPECT_EQ(Read("b", "page.txt"), "words of beta");
    EXPECT_NE(Read("b", "index.htm").find("words of beta"), std::string::npos);
    EXPECT_NE(Read("b", "page.rtf").find("words of beta"), std::string::npos);

    // A new blank document is exported as itself, not as the one before.
    form->NewBlankDocument();
    const std::set<std::string> blank = SavePageEveryWay("c");
    EXPECT_EQ(blank.count("beta_index.htm"), 0u);
    EXPECT_EQ(blank.count("beta_style.css"), 0u);
    EXPECT_EQ(Read("c", "page.txt"), "");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
