#include "foundation/Langs.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include "foundation/CodePage.h"
#include "foundation/CodePageInfo.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"

namespace tavora {
namespace {

struct LocaleRow {
    int lcid;
    const char* tag;     // Qt locale name
    const char* abbrev;  // three-letter abbreviation
    int codePage;        // default ANSI code page, 0 for none
    const char* name;    // English name when the tag alone does not tell it apart
};

// Sorted by id.
constexpr LocaleRow kLocales[] = {
    {1025, "ar_SA", "ARA", 1256, nullptr},      {1026, "bg_BG", "BGR", 1251, nullptr},
    {1027, "ca_ES", "CAT", 1252, nullptr},      {1028, "zh_TW", "CHT", 950, nullptr},
    {1029, "cs_CZ", "CSY", 1250, nullptr},      {1030, "da_DK", "DAN", 1252, nullptr},
    {1031, "de_DE", "DEU", 1252, nullptr},      {1032, "el_GR", "ELL", 1253, nullptr},
    {1033, "en_US", "ENU", 1252, nullptr},      {1034, "es_ES", "ESP", 1252, "Spanish (Spain, Traditional Sort)"},
    {1035, "fi_FI", "FIN", 1252, nullptr},      {1036, "fr_FR", "FRA", 1252, nullptr},
    {1037, "he_IL", "HEB", 1255, nullptr},      {1038, "hu_HU", "HUN", 1250, nullptr},
    {1039, "is_IS", "ISL", 1252, nullptr},      {1040, "it_IT", "ITA", 1252, nullptr},
    {1041, "ja_JP", "JPN", 932, nullptr},       {1042, "ko_KR", "KOR", 949, nullptr},
    {1043, "nl_NL", "NLD", 1252, nullptr},      {1044, "nb_NO", "NOR", 1252, nullptr},
    {1045, "pl_PL", "PLK", 1250, nullptr},      {1046, "pt_BR", "PTB", 1252, nullptr},
    {1048, "ro_RO", "ROM", 1250, nullptr},      {1049, "ru_RU", "RUS", 1251, nullptr},
    {1050, "hr_HR", "HRV", 1250, nullptr},      {1051, "sk_SK", "SKY", 1250, nullptr},
    {1052, "sq_AL", "SQI", 1250, nullptr},      {1053, "sv_SE", "SVE", 1252, nullptr},
    {1054, "th_TH", "THA", 874, nullptr},       {1055, "tr_TR", "TRK", 1254, nullptr},
    {1057, "id_ID", "IND", 1252, nullptr},      {1058, "uk_UA", "UKR", 1251, nullptr},
    {1059, "be_BY", "BEL", 1251, nullptr},      {1060, "sl_SI", "SLV", 1250, nullptr},
    {1061, "et_EE", "ETI", 1257, nullptr},      {1062, "lv_LV", "LVI", 1257, nullptr},
    {1063, "lt_LT", "LTH", 1257, nullptr},      {1065, "fa_IR", "FAR", 1256, nullptr},
    {1066, "vi_VN", "VIT", 1258, nullptr},      {1067, "hy_AM", "HYE", 0, nullptr},
    {1069, "eu_ES", "EUQ", 1252, nullptr},      {1071, "mk_MK", "MKI", 1251, nullptr},
    {1078, "af_ZA", "AFK", 1252, nullptr},      {1079, "ka_GE", "KAT", 0, nullptr},
    {1080, "fo_FO", "FOS", 1252, nullptr},      {1081, "hi_IN", "HIN", 0, nullptr},
    {1086, "ms_MY", "MSL", 1252, nullptr},      {1087, "kk_KZ", "KKZ", 1251, nullptr},
    {1089, "sw_KE", "SWK", 1252, nullptr},      {1106, "cy_GB", "CYM", 1252, nullptr},
    {1110, "gl_ES", "GLC", 1252, nullptr},      {2052, "zh_CN", "CHS", 936, nullptr},
    {2055, "de_CH", "DES", 1252, nullptr},      {2057, "en_GB", "ENG", 1252, nullptr},
    {2058, "es_MX", "ESM", 1252, nullptr},      {2060, "fr_BE", "FRB", 1252, nullptr},
    {2064, "it_CH", "ITS", 1252, nullptr},      {2067, "nl_BE", "NLB", 1252, nullptr},
    {2068, "nn_NO", "NON", 1252, nullptr},      {2070, "pt_PT", "PTG", 1252, nullptr},
    {2074, "sr_Latn_RS", "SRL", 1250, nullptr}, {2077, "sv_FI", "SVF", 1252, nullptr},
    {3076, "zh_HK", "ZHH", 950, nullptr},       {3079, "de_AT", "DEA", 1252, nullptr},
    {3081, "en_AU", "ENA", 1252, nullptr},      {3082, "es_ES", "ESN", 1252, "Spanish (Spain, International Sort)"},
    {3084, "fr_CA", "FRC", 1252, nullptr},      {3098, "sr_Cyrl_RS", "SRB", 1251, nullptr},
    {4100, "zh_SG", "ZHI", 936, nullptr},       {4103, "de_LU", "DEL", 1252, nullptr},
    {4105, "en_CA", "ENC", 1252, nullptr},      {4108, "fr_CH", "FRS", 1252, nullptr},
    {5127, "de_LI", "DEC", 1252, nullptr},      {5129, "en_NZ", "ENZ", 1252, nullptr},
    {5132, "fr_LU", "FRL", 1252, nullptr},      {6153, "en_IE", "ENI", 1252, nullptr},
    {7177, "en_ZA", "ENS", 1252, nullptr},      {9226, "es_CO", "ESO", 1252, nullptr},
    {11274, "es_AR", "ESS", 1252, nullptr},     {13322, "es_CL", "ESL", 1252, nullptr},
};

const LocaleRow* FindRow(TLanguage lcid) {
    for (const LocaleRow& row : kLocales)
        if (row.lcid == lcid) return &row;
    return nullptr;
}

std::string ToUserBytes(const QString& text) { return FromUnicode(text, CurrentEnvironment().codePage, '?'); }

QString EnglishName(const LocaleRow& row) {
    if (row.name) return FromUtf8(row.name);
    const QLocale locale(FromUtf8(row.tag));
    QString name = QLocale::languageToString(locale.language());
    QStringList details;
    // Only tags that name a script ("sr_Latn_RS") need it said.
    if (FromUtf8(row.tag).count(u'_') == 2) details << QLocale::scriptToString(locale.script());
    details << QLocale::territoryToString(locale.territory());
    return name + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace

bool IsValidLanguage(TLanguage lcid) { return FindRow(lcid) != nullptr; }

TLanguage PrimaryLanguage(TLanguage lcid) { return (lcid & 0x3FF) + 1024; }

std::string GetLanguageTag(TLanguage lcid) {
    const LocaleRow* row = FindRow(lcid);
    return row ? row->tag : "";
}

void GetLanguageName(TLanguage lcid, std::string& name) { name = GetLanguageInfo(lcid, lnLocalized); }

std::string GetLanguageName(TLanguage lcid) { return GetLanguageInfo(lcid, lnLocalized); }

std::string GetLanguageInfo(TLanguage lcid, TLanguageNameKind kind) {
    const LocaleRow* row = FindRow(lcid);
    if (!row) return {};
    const QLocale locale(FromUtf8(row->tag));
    switch (kind) {
        case lnLocalized: return ToUserBytes(EnglishName(*row));
        case lnEnglish: return ToUserBytes(QLocale::languageToString(locale.language()));
        case lnNative: return ToUserBytes(locale.nativeLanguageName());
        case lnAbbreviated: return row->abbrev;
    }
    return {};
}

int GetLanguageCodePage(TLanguage lcid) {
    const LocaleRow* row = FindRow(lcid);
    return row ? row->codePage : CurrentEnvironment().codePage;
}

int GetLanguageCharset(TLanguage lcid) { return CharsetOfCodePage(GetLanguageCodePage(lcid)); }

}  // namespace tavora
