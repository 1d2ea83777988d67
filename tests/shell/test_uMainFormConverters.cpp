// The main window's converters: linked to the open hypertext, with its export
// options and prefix, and linked again at every load.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <string>

#include "document/uOKWset.h"
#include "foundation/uRegOptions.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormConverters : public testkit::MainWindowFixture {
protected:
    // A document with its own export options and prefix, saved under `name`.
    std::string SaveDocument(const char* name, const std::string& prefix, const char* extension) {
        TOKWset set;
        set.NewDocument();
        set.SetExpPrefix(prefix);
        set.SetSiteOption("expOrigName", "1");
        set.SetSiteOption("expTipoExt", extension);
        set.SetSiteOption("expDomain", "www." + prefix + ".test");
        const std::string path = data.path().toStdString() + "/" + name;
        EXPECT_TRUE(set.SaveToFile(path)) << path;
        return path;
    }
    void ExpectLinked() {
        TOKWset* open = &form->mainOKWset();
        EXPECT_EQ(form->mainOKWtoHtml().LinkedOKWset(), open);
        EXPECT_EQ(form->mainOKWtortf().LinkedOKWset(), open);
        EXPECT_EQ(form->mainOKWtoTxt().LinkedOKWset(), open);
    }
};

TEST_F(MainFormConverters, LinkedWithOptionsAndPrefixAfterEveryLoad) {
    ExpectLinked();
    const std::string first = SaveDocument("first.okw", "alpha", "1");
    const std::string second = SaveDocument("second.okw", "beta", "0");

    form->LoadDocument(first, false);
    ExpectLinked();
    TOKWtoHtml& html = form->mainOKWtoHtml();
    EXPECT_TRUE(html.ExpOrigName);
    EXPECT_EQ(html.ExpTipoExt, 1);
    EXPECT_EQ(html.ExpDomain, "www.alpha.test");
    EXPECT_EQ(html.GetExpPrefix(), "alpha");
    EXPECT_EQ(html.StyleSheetName(), "alpha_style.css");

    // Names asked for now come from this document alone.
    form->LoadDocument(second, false);
    ExpectLinked();
    EXPECT_EQ(html.ExpTipoExt, 0);
    EXPECT_EQ(html.GetExpPrefix(), "beta");
    EXPECT_EQ(form->mainOKWtoTxt().GetExpPrefix(), "beta");
    EXPECT_FALSE(html.HasNameTable());

    // A new blank document is linked too.
    form->NewBlankDocument();
    ExpectLinked();
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
