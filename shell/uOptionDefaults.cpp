#include "shell/uOptionDefaults.h"

#include <QString>

#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

std::string Stored(const char* section, const char* name) {
    return section ? ReadProgramString(section, name) : ReadOptionString(name);
}

}  // namespace

bool FlagOn(const TOptionFlag& flag) {
    const std::string value = Stored(flag.section, flag.name);
    if (value == "1") return true;
    if (value == "0") return false;
    return flag.byDefault;
}

void StoreFlag(const TOptionFlag& flag, bool on) {
    if (flag.section)
        WriteProgramString(flag.section, flag.name, on ? "1" : "0");
    else
        WriteOptionString(flag.name, on ? "1" : "0");
}

int NumberOption(const TOptionNumber& number) {
    bool ok = false;
    const int value = FromUtf8(ReadOptionString(number.name)).trimmed().toInt(&ok);
    return ok ? value : number.byDefault;
}

}  // namespace tavora
