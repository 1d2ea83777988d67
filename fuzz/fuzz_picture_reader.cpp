// The picture reader on arbitrary bytes, as a document's image data reaches
// it: GIF through giflib, JPEG through libjpeg, metafile headers, and the
// raster formats of QImage. A GIF that reads is also written, read again and
// drawn, and its transparency switched, so the writer and the frame painter
// meet the same odd frames, maps and extensions.
//
// Besides the sanitizers, one property is checked: a GIF written from what
// was read reads back to the same frames.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/uAImage.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TPicture picture;
    try {
        picture.LoadFromBytes(bytes);
    } catch (const EGraphicError&) {
        if (!picture.Empty()) std::abort();  // a failed read leaves nothing behind
        return 0;
    }
    // Large screens are read above; writing and drawing them again here
    // would only slow the search down.
    TGifImage* gif = picture.Gif();
    if (gif && std::int64_t(gif->Width) * gif->Height <= 1024 * 1024) {
        TGifImage again;
        again.LoadFromBytes(gif->SaveToBytes());
        if (again.Frames.size() != gif->Frames.size()) std::abort();
        for (std::size_t i = 0; i < gif->Frames.size(); ++i)
            if (again.Frames[i].pixels != gif->Frames[i].pixels) std::abort();
        (void)again.RenderFrames();
        for (TGifFrame& frame : again.Frames) {
            TGifControl control;
            frame.GetControl(control);
            control.transparent = true;
            if (frame.height > 1)
                control.transparentIndex = frame.pixels[std::size_t(frame.height - 1) * std::size_t(frame.width)];
            frame.SetControl(control);
        }
        (void)again.FirstImage();
    }
    if (picture.Kind() == TGraphicKind::Metafile) (void)MetafilePlaceholder(bytes);
    return 0;
}
