// Object kinds, the small shared enumerations, the HTML keyword tables and the
// program-wide constants, run-mode flags and fixed texts.
//
// Everything here is data. Ordinals of the enumerations are stored in document
// files and object ids, so their order must never change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavora {

// The kind of a document object. One byte: the top 8 bits of an object id.
enum TOggettiHel : std::uint8_t {
    testoHtml = 0,
    internetLink = 1,
    zipLink = 2,
    genLink = 3,
    keyword = 4,
    immagine = 5,
    mappaClic = 6,
    programma = 7,
    tabellaHtml = 8,
    mappaFrame = 9,
    speclink = 10,
    shortObj = 11,
    custom = 12,
    dbloc = 13,
    spazio4 = 14,
    spazio5 = 15,
    immagineNew = 16,
    stileParagrafo = 17,
    fontFace = 18,
    formato = 19,
    inputStat = 20,
    inputDin = 21,
    bottoneCGI = 22,
    inizioForm = 23,
    multiMedia = 24,
    none = 25,
    testoHtmlRtf = 26,
};
inline constexpr int KindCount = 27;
// The kind a number names: a stored kind byte, the top byte of an id or a
// table index. The value is kept as it is; the reader checks its range.
inline constexpr TOggettiHel AsKind(int value) { return static_cast<TOggettiHel>(value); }
// Kinds whose tables can hold objects: 0..24 (14 and 15 stay empty).
inline constexpr bool KindHoldsObjects(TOggettiHel k) { return k <= multiMedia && k != spazio4 && k != spazio5; }

enum TExpCSS : std::uint8_t { ecUseCSS, ecEmulateFF };

enum TRvSearchType : std::uint8_t { stWholeWord, stMatchCase };
// Set of TRvSearchType, one bit per ordinal.
using TRvSearchTypes = std::uint8_t;
inline constexpr TRvSearchTypes SearchBit(TRvSearchType t) { return TRvSearchTypes(1u << t); }

enum TUnitOfMeasure : std::uint8_t {
    umCentimetres = 0,
    umMillimeters = 1,
    umInches = 2,
    umPoints = 3,
    umPica = 4,
    umPixel = 5,
};

// ---- HTML keyword tables of the site generator (index = stored code) ----
inline constexpr std::array<std::string_view, 4> HtmlAlignNames{"left", "right", "center", "justify"};
inline constexpr std::array<std::string_view, 6> CssUnitNames{"cm", "mm", "in", "pt", "pc", "px"};
// Each target name keeps its trailing blank: it is written straight into a tag.
inline constexpr std::array<std::string_view, 4> LinkTargetNames{"_top ", "_self ", "_parent ", "_blank "};
inline constexpr std::array<std::string_view, 5> ButtonTypeNames{"", "submit", "image", "reset", "clear"};
inline constexpr std::array<std::string_view, 6> FormMethodNames{"", "GET", "POST", "", "", ""};
inline constexpr std::array<std::string_view, 6> ObjectAlignNames{"left", "right", "center", "top", "middle", "bottom"};
inline constexpr std::array<std::string_view, 3> VerticalAlignNames{"top", "middle", "bottom"};
// Capacity of the short strings the two alignment tables were stored in.
inline constexpr std::size_t AlignNameCapacity = 10;

// ---- Program-wide constants ----
inline constexpr std::string_view VersionText = "3.0";
inline constexpr int FormFieldExtraHeight = 2;
inline constexpr int DefaultGlobalMargin = 8;
inline constexpr int ListIndentStep = 40;

// Sound file extensions; only the first seven take part in MediaTypeIndex.
inline constexpr std::size_t MediaExtensionCapacity = 4;
inline constexpr std::array<std::string_view, 8> MediaExtensions{".WAV", ".MID", ".MP3", ".WMA",
                                                                 ".AU",  ".MPA", ".???", ".???"};
inline constexpr std::array<std::string_view, 6> PageExtensions{".htm", ".html", ".asp", ".shtml", ".php", ".cfm"};
inline constexpr std::array<std::string_view, 2> YesNoWords{"no", "yes"};
inline constexpr std::array<std::string_view, 2> FalseTrueWords{"false", "true"};
inline constexpr std::array<std::string_view, 2> PercentSuffix{"", "%"};

// ---- Variables set once at start-up (see where each is written) ----
// Version a.b.c.d packed as a<<24 | b<<16 | c<<8 | d; set by the command-line step.
extern std::uint32_t ProgramVersionNumber;
// Screen cursor slot used over text boxes (9 = the program's edit cursor, -4 = I-beam).
extern int TextCursorId;
extern int LinkCursorId;
// Widget metrics measured by the main window when it is created.
extern int MetricCharWidth;
extern int MetricEditHeight;
extern int MetricListItemHeight;
extern int MetricListWidth;
extern int MetricComboHeight;
// Run modes chosen by the first command-line argument.
extern bool SetupRun;
extern bool UninstallRun;
extern bool HelpRun;
extern bool InstallRun;

// ---- Fixed English texts ----
inline constexpr std::array<std::string_view, 6> LinkPromptTexts{"Image reference:",
                                                                 "Page or link reference:",
                                                                 "Put here the text of page #:",
                                                                 "Master object reference:",
                                                                 "X size",
                                                                 "Y size"};
inline constexpr std::array<std::string_view, 8> LinkActionTexts{"replace current window with",
                                                                 "replace frame \"",
                                                                 "create in independent window",
                                                                 "create new browser",
                                                                 "create in popup",
                                                                 "jump to",
                                                                 " ",
                                                                 "create in mouseover popup"};
inline constexpr std::array<std::string_view, 2> LinkTargetKindTexts{"the page", "the frame set"};
inline constexpr std::array<std::string_view, 4> SpellMenuTexts{"&Ignore all", "&Add", "-", "&Spell check"};
inline constexpr std::array<std::string_view, 3> ScriptPositionTexts{"Normal", "Subscript", "Superscript"};
inline constexpr std::array<std::string_view, 2> AllNoneTexts{"All", "None"};
inline constexpr std::array<std::string_view, 17> ImageReferenceTexts{"No references",
                                                                      "in text",
                                                                      "in text background",
                                                                      "in table background",
                                                                      "as header or footer",
                                                                      "as next slide",
                                                                      "in script/html",
                                                                      "as alternative image",
                                                                      "as/in floating frame",
                                                                      "as/in button",
                                                                      "as/in special link",
                                                                      "in clickable map",
                                                                      "in \"open window\" object",
                                                                      "in prototype object",
                                                                      "in multimedia object",
                                                                      "in custom object instance",
                                                                      "in local DB object"};

}  // namespace tavora
