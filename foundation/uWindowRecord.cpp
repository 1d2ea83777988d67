#include "foundation/uWindowRecord.h"

namespace tavora {

namespace {
std::int16_t Int16At(const unsigned char* p, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8)));
}
}  // namespace

bool ReadWindowRecord(const void* data, std::size_t size, TWindowRecordView& out) {
    if (!data || size < WindowRecordSize) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    TWindowRecordView r;
    r.Left = Int16At(p, 0);
    r.Top = Int16At(p, 2);
    r.Width = Int16At(p, 4);
    r.Height = Int16At(p, 6);
    r.FullScreen = p[15] == 1;
    r.LocationBar = p[16] != 0;
    r.MenuBar = p[17] != 0;
    r.Resizable = p[18] == 1;
    r.StatusBar = p[20] != 0;
    r.ToolBar = p[21] != 0;
    out = r;
    return true;
}

}  // namespace tavora
