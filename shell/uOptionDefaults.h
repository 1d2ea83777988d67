// The options of Tools > Program options that the program itself applies,
// each with the one value in force while the option store holds none. The
// window shows them and the program applies them through these, so that
// what the window shows on a fresh profile is what the program does.
#pragma once

#include <string>

namespace tavora {

// A switch: stored "1" or "0". Anything else stored counts as its default.
struct TOptionFlag {
    const char* section;  // nullptr: the program's own options
    const char* name;
    bool byDefault;
};

// A whole number; a stored text that is none counts as the default.
struct TOptionNumber {
    const char* name;
    int byDefault;
};

bool FlagOn(const TOptionFlag& flag);
void StoreFlag(const TOptionFlag& flag, bool on);
int NumberOption(const TOptionNumber& number);

namespace opt {
inline constexpr TOptionFlag AtStartBlank{nullptr, "AtStartBlank", false};
inline constexpr TOptionFlag TipOfTheDay{nullptr, "TipOfTheDay", false};
inline constexpr TOptionFlag AutoHideTip{nullptr, "AutoHideTip", false};
inline constexpr TOptionFlag PromemSave{nullptr, "PromemSave", false};
inline constexpr TOptionFlag BordoSx{nullptr, "BordoSx", false};
// On: the tool bars start where they are built, not where they were left.
inline constexpr TOptionFlag NotSaveTool{nullptr, "NotSaveTool", true};
inline constexpr TOptionFlag CercaTop{nullptr, "CercaTop", false};
inline constexpr TOptionFlag Virgolette{nullptr, "Virgolette", false};
inline constexpr TOptionFlag Alt{nullptr, "Alt", false};
inline constexpr TOptionFlag Bak{nullptr, "Bak", true};
inline constexpr TOptionFlag SuppressDrive{nullptr, "SuppressDrive", true};
inline constexpr TOptionFlag SpellDisable{nullptr, "SpellDisable", false};
inline constexpr TOptionFlag AutoSpell{"orto", "auto", true};
inline constexpr TOptionFlag MatchFileLanguage{"orto", "matchfilelang", true};

inline constexpr TOptionNumber MaxCacheImg{"maxCacheImg", 20};
inline constexpr TOptionNumber UndoDeep{"undoDeep", 20};
inline constexpr TOptionNumber TimeSave{"TimeSave", 5};
inline constexpr TOptionNumber Cursors{"Cursors", 0};
inline constexpr TOptionNumber FormLim{"FormLim", 3};
inline constexpr TOptionNumber FolderMonitor{"FolderMonitor", 0};
}  // namespace opt

}  // namespace tavora
