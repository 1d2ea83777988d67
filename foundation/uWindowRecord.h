// The 22-byte window-settings record a special link keeps in its data block
// for the reader window it opens: position, size and the window's bars.
// Only what the reader window reads; a block shorter than the record is no
// record at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavora {

// A position or size not given by the record.
inline constexpr std::int16_t WindowValueNotGiven = -20000;
inline constexpr std::size_t WindowRecordSize = 22;

struct TWindowRecordView {
    std::int16_t Left = WindowValueNotGiven, Top = WindowValueNotGiven;
    std::int16_t Width = WindowValueNotGiven, Height = WindowValueNotGiven;
    bool FullScreen = false;
    bool LocationBar = false;
    bool MenuBar = false;
    bool Resizable = true;
    bool StatusBar = false;
    bool ToolBar = false;

    bool HasPosition() const { return Left != WindowValueNotGiven; }
    bool HasSize() const { return Width != WindowValueNotGiven; }
};

// Reads the first 22 bytes of `data` (little-endian). False, and `out`
// untouched, when fewer are there.
bool ReadWindowRecord(const void* data, std::size_t size, TWindowRecordView& out);

}  // namespace tavora
