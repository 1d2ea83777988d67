// The hand-written golden pages pass tidy and xmllint apart from what the
// allow-list accepts, and the allow-list itself is well formed.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

#include "tests/convert/HtmlLint.h"

namespace {

const std::string kDir = TAVORA_CONVERT_TEST_DIR;

TEST(GoldenLint, AllowListEntriesAreCommented) {
    const tavora::lint::AllowList allow = tavora::lint::LoadAllowList(kDir + "/html-lint-allow.txt");
    EXPECT_TRUE(allow.problems.empty()) << allow.problems.front();
    EXPECT_FALSE(allow.entries.empty());
}

TEST(GoldenLint, GoldenPagesAreCleanOutsideTheAllowList) {
    if (!tavora::lint::ToolsPresent()) GTEST_SKIP() << "tidy or xmllint not installed (tools/install-deps.sh)";
    const tavora::lint::AllowList allow = tavora::lint::LoadAllowList(kDir + "/html-lint-allow.txt");
    const QStringList pages = QDir(QString::fromStdString(kDir + "/golden")).entryList({"*.html"}, QDir::Files);
    ASSERT_GE(pages.size(), 13);
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const auto unexpected = tavora::lint::UnexpectedMessages(kDir + "/golden/" + page.toStdString(), allow);
        for (const std::string& m : unexpected) ADD_FAILURE() << m;
    }
}

// The harness itself: a fault the allow-list does not name is reported, and
// an allowed message for one page is not allowed for another.
TEST(GoldenLint, ReportsMessagesOutsideTheAllowList) {
    if (!tavora::lint::ToolsPresent()) GTEST_SKIP() << "tidy or xmllint not installed (tools/install-deps.sh)";
    const tavora::lint::AllowList allow = tavora::lint::LoadAllowList(kDir + "/html-lint-allow.txt");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("lists.html").toStdString();
    std::ofstream(path) << "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
                           "<html><head><title>x</title></head><body><p>a</span></p></body></html>\n";
    const auto unexpected = tavora::lint::UnexpectedMessages(path, allow);
    ASSERT_FALSE(unexpected.empty());
    const std::string other = dir.filePath("plain.html").toStdString();
    std::ofstream(other) << "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
                            "<html><head><title>x</title></head><body><p>a</li></p></body></html>\n";
    EXPECT_FALSE(tavora::lint::UnexpectedMessages(other, allow).empty());
}

}  // namespace
