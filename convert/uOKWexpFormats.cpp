#include "convert/uOKWexpFormats.h"

#include <algorithm>
#include <filesystem>

#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"

namespace tavora {

namespace {

std::vector<TExportFormat>& Formats() {
    static std::vector<TExportFormat> formats;
    return formats;
}

std::string Key(int number) { return "exp\\" + std::to_string(number); }

void LoadValue(int number, const char* name, std::string& value) {
    const std::string stored = ReadProgramString(Key(number), name);
    if (!stored.empty()) value = stored;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace


void TExportFormatSettings::Load(int number) {
    *this = TExportFormatSettings();
    ExpPathInWindow = DefaultExportFolder();
    LoadValue(number, "expPathInWindow", ExpPathInWindow);
    LoadValue(number, "watermark", Watermark);
    LoadValue(number, "largh", Largh);
    LoadValue(number, "lungh", Lungh);
    LoadValue(number, "top", Top);
    LoadValue(number, "bottom", Bottom);
    LoadValue(number, "sx", Sx);
    LoadValue(number, "dx", Dx);
    LoadValue(number, "runHcp", RunHcp);
    LoadValue(number, "runTitKey", RunTitKey);
    LoadValue(number, "runImg", RunImg);
    LoadValue(number, "runDefaultHcp", RunDefaultHcp);
}

void TExportFormatSettings::Save(int number) const {
    const std::string key = Key(number);
    WriteProgramString(key, "expPathInWindow", ExpPathInWindow);
    WriteProgramString(key, "watermark", Watermark);
    WriteProgramString(key, "largh", Largh);
    WriteProgramString(key, "lungh", Lungh);
    WriteProgramString(key, "top", Top);
    WriteProgramString(key, "bottom", Bottom);
    WriteProgramString(key, "sx", Sx);
    WriteProgramString(key, "dx", Dx);
    WriteProgramString(key, "runHcp", RunHcp);
    WriteProgramString(key, "runTitKey", RunTitKey);
    WriteProgramString(key, "runImg", RunImg);
    WriteProgramString(key, "runDefaultHcp", RunDefaultHcp);
}

void TExportFormats::Register(TExportFormat format) {
    auto& formats = Formats();
    Unregister(format.Number);
    const auto at = std::find_if(formats.begin(), formats.end(),
                                 [&](const TExportFormat& f) { return f.Number > format.Number; });
    formats.insert(at, std::move(format));
}

void TExportFormats::Unregister(int number) {
    auto& formats = Formats();
    formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const TExportFormat& f) { return f.Number == number; }),
                  formats.end());
}

const std::vector<TExportFormat>& TExportFormats::All() { return Formats(); }

int TExportFormats::FindForFile(const std::string& fileName) {
    const auto& formats = Formats();
    const std::string ext = Lower(std::filesystem::path(fileName).extension().string());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (ext.empty() ? formats[i].Number == 0 : formats[i].Patterns.find("*" + ext + ";") != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tavora
