// The HTML export options: loaded into the converter from the program's
// "htmlexp" section or from the hypertext's own site options, and stored
// back to the place the user chose.
#include <QString>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

constexpr const char* Section = "htmlexp";

// Surrounding blanks are ignored, but the rest must be a whole number: " 2 " gives 2, while "" and
// "2a" give def.
int OptionInt(const std::string& text, int def) {
    bool ok = false;
    const int value = FromUtf8(text.c_str()).trimmed().toInt(&ok);
    return ok ? value : def;
}

}  // namespace

// A stored expOrigName marks a hypertext that has options of its own, and these win over the
// program's setting. Without it, anything but "0" in expGlobal means global.
bool TOKWtoHtml::OptionsAreGlobal(TOKWset& set) {
    return set.GetSiteOption("expOrigName").empty() && ReadProgramString(Section, "expGlobal") != "0";
}

void TOKWtoHtml::LoadExportOptions(TOKWset& set, TOptionsPlace place) {
    const bool fromProgram =
        place == TOptionsPlace::Global || (place == TOptionsPlace::Chosen && OptionsAreGlobal(set));
    auto read = [&](const char* name) {
        return fromProgram ? ReadProgramString(Section, name) : set.GetSiteOption(name);
    };
    // Options compared with "1" are off when nothing is stored, those compared with "0" are on.
    ExpOrigName = read("expOrigName") == "1";
    ExpOrigHtml = read("expOrigHtml") == "1";
    ExpSepImage = read("expSepImage") == "1";
    ExpMetaTitle = read("expMetaTitle") != "0";
    ExpMetaKey = read("expMetaKey") != "0";
    ExpCompatibleOB = read("expCompatibleOB") == "1";
    ExpAlt = read("expAlt") != "0";
    ExpTipoExt = OptionInt(read("expTipoExt"), 0);
    ExpImages = read("expImages");
    if (!fromProgram) ExpDomain = set.GetSiteOption("expDomain");
    SetExpPrefixCache(set.GetExpPrefix());
    if (ExpImages.empty()) ExpImages = "images";
    if (ExpDomain.empty()) {
        const int n = OptionInt(ReadProgramString("ftpnet", "NumSelectedConf0"), 0);
        // The number selects the section: 3 reads "www" from "ftpnet\3".
        ExpDomain = ReadProgramString("ftpnet\\" + std::to_string(n), "www");
        if (ExpDomain.empty()) ExpDomain = "tobeconfigured";
    }
}

void TOKWtoHtml::StoreExportOptions(TOKWset* set, bool global) {
    // Goes to the program's options even when the rest goes to the hypertext. With global false
    // and no set, nothing else is stored.
    WriteProgramString(Section, "expGlobal", global ? "1" : "0");
    auto write = [&](const char* name, const std::string& value) {
        if (global)
            WriteProgramString(Section, name, value);
        else if (set)
            set->SetSiteOption(name, value);
    };
    auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    // Never written empty, so storing into a hypertext also makes OptionsAreGlobal answer false
    // for it from then on, whatever expGlobal says later.
    write("expOrigName", flag(ExpOrigName));
    write("expOrigHtml", flag(ExpOrigHtml));
    write("expSepImage", flag(ExpSepImage));
    write("expMetaTitle", flag(ExpMetaTitle));
    write("expMetaKey", flag(ExpMetaKey));
    write("expCompatibleOB", flag(ExpCompatibleOB));
    write("expAlt", flag(ExpAlt));
    write("expTipoExt", std::to_string(ExpTipoExt));
    write("expImages", ExpImages);
    write("expDomain", ExpDomain);
}

}  // namespace tavora
