// The export list: rows of the shared files, pages and used files, their
// sizes after an export, versions, ticking newer rows, and the file names of
// a row.
#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "convert/widgets/uOKWListHtmlToTx.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "tests/document/DocumentTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

class ExportList : public ::testing::Test {
public:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tavora-explist-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        set.SetExpPrefix("site");
        namer.SetLinkedOKWset(&set);
        namer.SetExportPath(dir.string() + "/");
        folder = namer.ExportPath();
        for (const char* title : {"Beta", "alpha", "Gamma"}) {
            TOKWtesto* page = testkit::AddPage(set, "<Z S0 >x");
            page->SetName(title);
            pages.push_back(page);
        }
        pages[0]->SetChangeStamp(10);
        pages[1]->SetChangeStamp(11);
        pages[2]->SetChangeStamp(3);
        image = testkit::Add(set, immagine, "Logo");
        list.SetLinkedOKWtoHtml(&namer);
        list.OnReload = [this](TOKWListHtmlToTx&) { ++reloads; };
    }
    void TearDown() override { fs::remove_all(dir); }
    QTreeWidgetItem* RowOf(std::int32_t data) {
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (TOKWListHtmlToTx::ItemData(list.topLevelItem(i)) == data) return list.topLevelItem(i);
        return nullptr;
    }
    fs::path dir;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    TOKWtoHtml namer;
    std::string folder;
    std::vector<TOKWtesto*> pages;
    TOKWoggetto* image = nullptr;
    TOKWListHtmlToTx list;
    int reloads = 0;
};

TEST_F(ExportList, WithoutConverterTheListStaysEmptyAndSilent) {
    list.SetLinkedOKWtoHtml(nullptr);
    list.Reload();
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(reloads, 0);
}

TEST_F(ExportList, RowsOfASiteAndTheirFilesAfterAnExport) {
    list.UsedFiles = {image};
    set.Header().SetI32(hdr::CoverPage, pages[2]->Index());
    list.Reload();
    EXPECT_EQ(reloads, 1);
    // Shared files ticked, pages and used images not; by type, then title;
    // the pages as the page tree orders them, the home page first.
    ASSERT_EQ(list.topLevelItemCount(), 7);
    std::vector<std::string> order;
    for (int i = 0; i < 7; ++i) order.push_back(list.topLevelItem(i)->text(0).toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"Text styles", "Logo", "Search", "Shopping cart / Scripts", "Gamma",
                                               "Beta", "alpha"}));
    EXPECT_EQ(list.CheckedData(), (std::vector<std::int32_t>{rowStyleSheet, rowSearchPage, rowScript}));
    QTreeWidgetItem* page = RowOf(pages[0]->GetId());
    EXPECT_EQ(page->text(1), "");
    const std::string name = namer.PageFileName(pages[0], wmPage), variant = namer.PageFileName(pages[0], wmVariant);
    EXPECT_EQ(page->text(3).toStdString(), name);
    EXPECT_EQ(page->text(4), "");
    EXPECT_EQ(page->text(6), "10");
    // After an export that wrote the page and its frame variant.
    std::ofstream(dir / name) << "12345";
    std::ofstream(dir / variant) << "123";
    std::ofstream(dir / "site_style.css") << "1";
    list.Reload();
    page = RowOf(pages[0]->GetId());
    EXPECT_EQ(page->text(1), "5");
    EXPECT_EQ(page->text(4), "3");
    EXPECT_EQ(page->text(5).toStdString(), variant);
    EXPECT_EQ(RowOf(rowStyleSheet)->text(1), "1");
    std::string file, frame;
    list.ItemFileNames(page, file, frame);
    EXPECT_EQ(file, folder + name);
    EXPECT_EQ(frame, folder + variant);
    list.ItemFileNames(RowOf(pages[1]->GetId()), file, frame);
    EXPECT_EQ(frame, "");
    list.ItemFileNames(RowOf(rowScript), file, frame);
    EXPECT_EQ(file, folder + "site_js.js");
}

TEST_F(ExportList, CheckNewerThanTicksNewerPagesAndRowsWithoutVersion) {
    list.Reload();
    list.CheckNewerThan(10);
    EXPECT_EQ(RowOf(pages[0]->GetId())->checkState(0), Qt::Unchecked);  // 10
    EXPECT_EQ(RowOf(pages[1]->GetId())->checkState(0), Qt::Checked);    // 11
    EXPECT_EQ(RowOf(pages[2]->GetId())->checkState(0), Qt::Unchecked);  // 3
    EXPECT_EQ(RowOf(rowSearchPage)->checkState(0), Qt::Checked);        // no version
}

// What the server holds of an object left out of an earlier publication
// counts for that object instead of the server's version: older, it is
// ticked; as new, it is not. The row's version follows its object.
TEST_F(ExportList, AHeldVersionCountsForItsObject) {
    list.Reload();
    const std::int32_t beta = pages[0]->GetId(), gamma = pages[2]->GetId();  // stamps 10 and 3
    list.CheckNewerThan(10, {{gamma, 2}, {beta, 10}});
    EXPECT_EQ(RowOf(gamma)->checkState(0), Qt::Checked);
    EXPECT_EQ(RowOf(beta)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(RowOf(pages[1]->GetId())->checkState(0), Qt::Checked);  // 11, no record: the server's version
    list.CheckNewerThan(10, {{gamma, 3}, {beta, -1}});
    EXPECT_EQ(RowOf(gamma)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(RowOf(beta)->checkState(0), Qt::Checked);
    const int row = list.indexOfTopLevelItem(RowOf(beta));
    list.SetItemVersion(row, 40);
    list.RefreshVersions();
    EXPECT_EQ(RowOf(beta)->text(6), "40");
}

TEST_F(ExportList, OneFileListsShowPagesOnlyWithoutFiles) {
    list.ListType = ltOneFile;
    list.UsedFiles = {image};
    list.PendingPages = {pages[2]->Index(), pages[0]->Index()};
    list.Reload();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.topLevelItem(i)->text(1), "");
        EXPECT_EQ(list.topLevelItem(i)->text(3), "");
    }
    EXPECT_TRUE(list.PendingPages.empty());
}

TEST_F(ExportList, EditingATitleRenamesItsObject) {
    list.Reload();
    RowOf(pages[2]->GetId())->setText(0, "Delta");
    EXPECT_EQ(pages[2]->GetName(), "Delta");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
