// The checker over a real Hunspell dictionary: a tiny French one in
// ISO-8859-1 shipped with the tests, so nothing depends on the dictionaries
// installed on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "foundation/RvSpellers.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

class HunspellTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tavora-hunspell-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        SetDictionaryFolders({});
        SpellerFolder = std::string(TAVORA_TEST_DATA) + "/speller/";
        checker_.UserDictionaryFolder = dir_.string();
        checker_.SetLanguage(1036);
        checker_.Open();
        ASSERT_TRUE(checker_.IsOpen());
    }
    void TearDown() override {
        checker_.Close();
        SpellerFolder.clear();
        SetDictionaryFolders({"/usr/share/hunspell", "/usr/share/myspell/dicts"});
        fs::remove_all(dir_);
    }
    fs::path dir_;
    TRvSpellChecker checker_;
};

TEST_F(HunspellTest, KnownUnknownAndSuggestion) {
    // Document text in 1252; the dictionary is Latin-1.
    EXPECT_TRUE(checker_.IsCorrect("caf\xE9"));
    EXPECT_TRUE(checker_.IsCorrect("gar\xE7on"));
    EXPECT_TRUE(checker_.IsCorrect("Bonjour"));
    EXPECT_FALSE(checker_.IsCorrect("maisom"));

    std::vector<std::string> list;
    checker_.GetSuggestions("cafe", list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "caf\xE9");
    checker_.GetSuggestions("maisom", list);
    EXPECT_NE(std::find(list.begin(), list.end(), "maison"), list.end());

    const auto problems = checker_.CheckText("Bonjour, caf\xE9 maisom \xE9t\xE9.");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].status, spsUnknownWord);
    EXPECT_EQ(problems[0].position, 14u);
    EXPECT_EQ(problems[0].length, 6u);
}

TEST_F(HunspellTest, WordOutsideTheDictionarysCharacterSet) {
    // "ł" of a 1250 document has no place in Latin-1: unknown, and no
    // suggestion can be asked for it.
    checker_.CodePage = 1250;
    EXPECT_FALSE(checker_.IsCorrect("caf\xB3"));
    std::vector<std::string> list{"stale"};
    checker_.GetSuggestions("caf\xB3", list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(checker_.IsCorrect("caf\xE9"));  // é is 0xE9 in 1250 too
}

}  // namespace
}  // namespace tavora
