// A small reader of Windows metafiles that draws their bitmap records
// (StretchDIB, DIBStretchBlt, DIBBitBlt, SetDIBitsToDevice) into an image.
// Word processors put pictures into RTF as metafiles holding one such
// bitmap; vector records are not drawn.
//
// The bytes are outside input: every record is checked against the data,
// and bitmaps larger than MaxPicturePixels are not made.
#pragma once

#include <QImage>

#include <string_view>

namespace tavora {

// True when the bytes hold a metafile header this reader takes (an optional
// 22-byte placeable header, then a standard header).
bool IsWindowsMetafile(std::string_view bytes);

// Draws the metafile's bitmap records, mapped from its window onto the
// whole of `target`. The number of bitmaps drawn; 0 when there are none or
// the bytes are not a metafile (target then as it was).
int DrawWmfBitmaps(std::string_view bytes, QImage& target);

}  // namespace tavora
