// Locale information by Windows language id (LCID), the 16-bit number that
// documents and options store for a language: its names, its ANSI code page
// and the font character set that goes with it.
//
// The program knows a fixed set of locales (the table in Langs.cpp); an id
// outside it is not a valid locale, has no name, and reads the user's code
// page, as an unknown locale always did.
#pragma once

#include <string>

namespace tavora {

using TLanguage = int;  // an LCID: low 10 bits primary language, the rest sub-language

inline constexpr TLanguage DefaultLanguage = 1033;  // English (United States)

// Which name of a language to give.
enum TLanguageNameKind {
    lnLocalized = 0,    // full name shown to the user: "English (United States)"
    lnEnglish = 1,      // the language alone, in English: "English"
    lnNative = 2,       // the language in its own language: "Deutsch"
    lnAbbreviated = 3,  // three-letter abbreviation: "ENU"
};

// True for a locale the program knows.
bool IsValidLanguage(TLanguage lcid);

// The primary language with its default sub-language (the low 10 bits + 1024):
// 2058 Spanish (Mexico) gives 1034 Spanish (Spain).
TLanguage PrimaryLanguage(TLanguage lcid);

// The locale as a Qt locale name ("en_US", "sr_Latn_RS"); "" when unknown.
std::string GetLanguageTag(TLanguage lcid);

// The name shown to the user (lnLocalized), in bytes of the user's code page;
// "" for an unknown locale. The program speaks English, so the names are the
// English ones with the country.
void GetLanguageName(TLanguage lcid, std::string& name);
std::string GetLanguageName(TLanguage lcid);

// Any of the names above, in bytes of the user's code page (characters the
// page cannot hold become "?"); "" for an unknown locale.
std::string GetLanguageInfo(TLanguage lcid, TLanguageNameKind kind);

// The locale's default ANSI code page (0 for the languages that have none);
// the user's code page for an unknown locale.
int GetLanguageCodePage(TLanguage lcid);

// The font character set of GetLanguageCodePage: 1250 238, 1251 204,
// 1253 161, 1254 162, 1255 177, 1256 178, 1257 186, 1258 163, any other 0.
int GetLanguageCharset(TLanguage lcid);

}  // namespace tavora
