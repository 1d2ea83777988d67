/*
 * Checks the tables that map a locale number to its code page, charset and names, and the fallback
 * for unknown numbers. That fallback depends on the process-wide environment, which one test
 * changes and puts back.
 */
#include "foundation/Langs.h"

#include <gtest/gtest.h>

#include "platform/Environment.h"

namespace tavora {
namespace {

TEST(Langs, CodePageAndCharsetByLocale) {
    struct Case {
        TLanguage lcid;
        int codePage;
        int charset;
    } cases[] = {
        {1033, 1252, 0},   {1049, 1251, 204}, {1045, 1250, 238}, {1032, 1253, 161}, {1055, 1254, 162},
        {1037, 1255, 177}, {1025, 1256, 178}, {1063, 1257, 186}, {1066, 1258, 163}, {3098, 1251, 204},
        {2074, 1250, 238}, {1041, 932, 0},    {1081, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetLanguageCodePage(c.lcid), c.codePage) << c.lcid;
        EXPECT_EQ(GetLanguageCharset(c.lcid), c.charset) << c.lcid;
    }
}

TEST(Langs, UnknownLocaleReadsTheUsersCodePageAndHasNoName) {
    // Restored by hand at the end, so the checks between must be EXPECT: a failing ASSERT would
    // return early and leave 1250 set.
    const int saved = CurrentEnvironment().codePage;
    CurrentEnvironment().codePage = 1250;
    EXPECT_FALSE(IsValidLanguage(12345));
    EXPECT_EQ(GetLanguageCodePage(12345), 1250);
    EXPECT_EQ(GetLanguageCharset(12345), 238);
    EXPECT_EQ(GetLanguageName(12345), "");
    CurrentEnvironment().codePage = saved;
}

TEST(Langs, NamesOfEveryKind) {
    EXPECT_EQ(GetLanguageName(1033), "English (United States)");
    EXPECT_EQ(GetLanguageInfo(1033, lnEnglish), "English");
    EXPECT_EQ(GetLanguageInfo(1031, lnNative), "Deutsch");
    EXPECT_EQ(GetLanguageInfo(2057, lnAbbreviated), "ENG");
    EXPECT_EQ(GetLanguageName(2074), "Serbian (Latin, Serbia)");
    // The two Spanish sorts of Spain are told apart.
    EXPECT_NE(GetLanguageName(1034), GetLanguageName(3082));
    // Both numbers leave 10 when divided by 1024, the part that names the language: 2058 is 2048 +
    // 10 and 1034 is 1024 + 10.
    EXPECT_EQ(PrimaryLanguage(2058), 1034);
    EXPECT_EQ(PrimaryLanguage(1033), 1033);
}

}  // namespace
}  // namespace tavora
