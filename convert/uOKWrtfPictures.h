// The pictures of an RTF document as they are stored: a PNG picture becomes a
// GIF of at most 256 colours, a JPEG stays as it is. A document's pictures
// are encoded on worker threads ahead of the reader, which takes each when
// it comes to it: the encoding is most of the work of importing a document
// with pictures, and depends on nothing but the picture's data, so the
// document comes out the same as when the reader encodes each itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/uOKWrtfReader.h"

class QImage;

namespace tavora {

// A picture as stored: its bytes and archive name ("p.gif", "p.jpg"), and
// its size in pixels. No bytes when the data is no picture that can be read.
struct TRtfStoredPicture {
    std::string bytes;
    std::string fileName;
    int width = 0;
    int height = 0;
};

// A bitmap as stored: GIF of at most 256 colours, JPEG when that fails.
std::string EncodeRtfBitmap(const QImage& image, std::string& fileName);
// The data of a \pngblip or \jpegblip picture as stored.
TRtfStoredPicture EncodeRtfBlip(std::string data, bool jpeg);

// The control words of a \pict group from the cursor at its "\pict", with
// those of the groups inside it before the data (\picprop's shape properties
// and the like are passed over); the cursor ends at the first byte that is
// neither a control word, a group nor a line end.
void ReadRtfPictureHead(TRtfCursor& c, TRtfWords& words);
// Passes over what stands between a picture's head and its hex data; false
// when the group ends first.
bool SkipToRtfPictureData(TRtfCursor& c);

// Encodes the PNG and JPEG pictures of a document ahead of its reader.
class TRtfPictureEncoder {
public:
    // Looks the document through for pictures from `from` on and, when there
    // are several, starts encoding them. `bytes` outlives the encoder.
    TRtfPictureEncoder(std::string_view bytes, std::size_t from);
    // Stops the workers: pictures not yet begun are not encoded.
    ~TRtfPictureEncoder();
    TRtfPictureEncoder(const TRtfPictureEncoder&) = delete;
    TRtfPictureEncoder& operator=(const TRtfPictureEncoder&) = delete;

    // The picture whose hex data begins at `dataAt` in the document, waited
    // for, or encoded here when no worker has begun it; `dataEnd` is where
    // its data ends. False when no picture of that kind was found there.
    bool Take(std::size_t dataAt, bool jpeg, TRtfStoredPicture& picture, std::size_t& dataEnd);

private:
    struct TJob {
        std::size_t dataAt = 0;
        bool jpeg = false;
        std::atomic<int> state{0};  // Waiting, Working, Done
        std::size_t dataEnd = 0;
        TRtfStoredPicture picture;
        bool usable = false;  // encoded; false also when its data could not be held
        bool taken = false;
    };
    enum : int { Waiting, Working, Done };

    void Work();
    // `reader`: the reader's own picture, taken whatever its size.
    void Encode(TJob& job, bool reader);

    std::string_view bytes_;
    std::vector<std::unique_ptr<TJob>> jobs_;  // in the order of the document
    std::atomic<std::size_t> next_{0};         // the first job no worker has looked at
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

}  // namespace tavora
