// The program's clipboard formats and the clipboard object that moves the
// bytes of a memory stream to and from the clipboard under any of them.
//
// Our formats travel as MIME types of our own; what their streams contain is
// defined by the code that writes them (the paste stream, the object stream,
// click zones). The clipboard is outside input: whoever reads a stream from it
// parses it with bounds checks.
//
// GUI thread only; a QGuiApplication must exist.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/Streams.h"

class QMimeData;

namespace tavora {

// A clipboard format: a MIME type.
using TClipFormat = QString;

// The names the formats are known by in the clipboard of other systems.
inline constexpr const char* ObjectsClipFormatName = "Ondix30 objects";
inline constexpr const char* PictureClipFormatName = "Ondix30 picture";
inline constexpr const char* ZoneClipFormatName = "Ondix30 zone";
inline constexpr const char* RtfClipFormatName = "Rich Text Format";

// Page objects and text in the program's paste stream.
extern const TClipFormat ObjectsClipFormat;  // "application/x-ondix30-objects"
// The code page of the hypertext the objects' text comes from, as decimal
// digits: put beside ObjectsClipFormat, so that a paste into a hypertext of
// another code page converts the text. Absent: the receiving one's.
extern const TClipFormat CodePageClipFormat;  // "application/x-tavora-codepage"
// An image object together with its picture.
extern const TClipFormat PictureClipFormat;  // "application/x-ondix30-picture"
// Click zones of an image.
extern const TClipFormat ZoneClipFormat;  // "application/x-ondix30-zone"
// Rich text.
extern const TClipFormat RtfClipFormat;  // "text/rtf"
// A picture as the image classes put it on the clipboard.
extern const TClipFormat ClassPictureClipFormat;  // "application/x-qt-image"

// Raised by the picture loaders.
class EClipboardFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRvClipboard {
public:
    TRvClipboard();
    ~TRvClipboard();
    TRvClipboard(const TRvClipboard&) = delete;
    TRvClipboard& operator=(const TRvClipboard&) = delete;

    // Open and Close bracket a group of puts (they nest). The first put inside
    // the bracket empties the clipboard, the later ones add their formats,
    // and the clipboard receives the whole group at the last Close. A put
    // outside a bracket replaces the clipboard's content by its one format.
    void Open();
    void Close();
    // Empties the clipboard (inside a bracket: drops what was put so far).
    void Clear();

    bool HasFormat(const TClipFormat& format) const;

    // Puts the stream's whole content (whatever its position) under format.
    void PutStream(const TClipFormat& format, const TMemoryStream& stream);
    // When the clipboard holds format: replaces the stream's content by the
    // format's bytes, leaves the position at 0 and returns the byte count.
    // Otherwise returns 0 and leaves the stream as it was.
    std::int64_t GetStream(const TClipFormat& format, TMemoryStream& stream) const;

    // Puts a picture under ClassPictureClipFormat (other programs receive it
    // in the image formats they ask for).
    void PutPicture(const QImage& picture);
    // Loads the picture the clipboard holds under format. Raises
    // EClipboardFormatError "Invalid clipboard format" when format is not a
    // picture format, is absent, or its data is not a readable picture.
    void LoadPicture(QImage& picture, const TClipFormat& format) const;
    // Loads the first raster picture format, in the clipboard's own order
    // (vector formats are skipped); the same error when there is none or its
    // data is no readable picture.
    void LoadFirstPicture(QImage& picture) const;

    // True for the formats LoadPicture accepts.
    static bool IsPictureFormat(const TClipFormat& format);

private:
    QMimeData& Pending();
    void Publish();

    int openCount_ = 0;
    std::unique_ptr<QMimeData> pending_;  // what a bracket has put so far
};

// The program's clipboard object, made on first use.
TRvClipboard& RvClipboard();

}  // namespace tavora
