#include "foundation/uRvClipboard.h"
#include "platform/TextBytes.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QVariant>

namespace tavora {

const TClipFormat ObjectsClipFormat = QStringLiteral("application/x-ondix30-objects");
const TClipFormat CodePageClipFormat = QStringLiteral("application/x-tavora-codepage");
const TClipFormat PictureClipFormat = QStringLiteral("application/x-ondix30-picture");
const TClipFormat ZoneClipFormat = QStringLiteral("application/x-ondix30-zone");
const TClipFormat RtfClipFormat = QStringLiteral("text/rtf");
const TClipFormat ClassPictureClipFormat = QStringLiteral("application/x-qt-image");

namespace {

const char* const InvalidFormatText = "Invalid clipboard format";

QClipboard* SystemClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw std::runtime_error("No clipboard available");
    return clipboard;
}

const QMimeData* Current() { return SystemClipboard()->mimeData(QClipboard::Clipboard); }

// Drawings rather than pixels: the image loaders want a raster picture first.
bool IsVectorFormat(const QString& format) {
    return format.startsWith(QStringLiteral("image/svg")) || format.contains(QStringLiteral("wmf")) ||
           format.contains(QStringLiteral("emf"));
}

bool ReaderSupports(const QString& format) {
    static const QList<QByteArray> types = QImageReader::supportedMimeTypes();
    return types.contains(QtBytes(ToUtf8(format)));
}

// False when the clipboard does not hold the format or its data is no
// readable picture.
bool ReadPicture(const QMimeData* data, const QString& format, QImage& picture) {
    if (!data || !data->hasFormat(format)) return false;
    QImage image;
    if (format == ClassPictureClipFormat) {
        image = qvariant_cast<QImage>(data->imageData());
    } else {
        const QByteArray bytes = data->data(format);
        const QList<QByteArray> hints = QImageReader::imageFormatsForMimeType(QtBytes(ToUtf8(format)));
        const char* hint = hints.isEmpty() ? nullptr : hints.first().constData();
        if (!image.loadFromData(bytes, hint)) image = QImage();
    }
    if (image.isNull()) return false;
    picture = std::move(image);
    return true;
}

}  // namespace

TRvClipboard::TRvClipboard() = default;
TRvClipboard::~TRvClipboard() = default;

void TRvClipboard::Open() { ++openCount_; }

void TRvClipboard::Close() {
    if (openCount_ == 0) return;
    if (--openCount_ == 0) Publish();
}

void TRvClipboard::Clear() {
    if (openCount_ > 0) {
        pending_ = std::make_unique<QMimeData>();
        return;
    }
    SystemClipboard()->clear(QClipboard::Clipboard);
}

QMimeData& TRvClipboard::Pending() {
    if (!pending_) pending_ = std::make_unique<QMimeData>();
    return *pending_;
}

void TRvClipboard::Publish() {
    if (!pending_) return;
    // The clipboard takes ownership of the data.
    SystemClipboard()->setMimeData(pending_.release(), QClipboard::Clipboard);
}

bool TRvClipboard::HasFormat(const TClipFormat& format) const {
    const QMimeData* data = Current();
    return data && data->hasFormat(format);
}

void TRvClipboard::PutStream(const TClipFormat& format, const TMemoryStream& stream) {
    Open();
    const std::string& bytes = stream.Bytes();
    Pending().setData(format, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    Close();
}

std::int64_t TRvClipboard::GetStream(const TClipFormat& format, TMemoryStream& stream) const {
    const QMimeData* data = Current();
    if (!data || !data->hasFormat(format)) return 0;
    const QByteArray bytes = data->data(format);
    stream.Assign(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return static_cast<std::int64_t>(bytes.size());
}

void TRvClipboard::PutPicture(const QImage& picture) {
    Open();
    Pending().setImageData(picture);
    Close();
}

bool TRvClipboard::IsPictureFormat(const TClipFormat& format) {
    return format == ClassPictureClipFormat || (format.startsWith(QStringLiteral("image/")) && ReaderSupports(format));
}

void TRvClipboard::LoadPicture(QImage& picture, const TClipFormat& format) const {
    if (!IsPictureFormat(format) || !ReadPicture(Current(), format, picture))
        throw EClipboardFormatError(InvalidFormatText);
}

void TRvClipboard::LoadFirstPicture(QImage& picture) const {
    const QMimeData* data = Current();
    if (data) {
        for (const QString& format : data->formats()) {
            if (IsVectorFormat(format) || !IsPictureFormat(format)) continue;
            if (ReadPicture(data, format, picture)) return;
            break;  // the first picture format decides
        }
    }
    throw EClipboardFormatError(InvalidFormatText);
}

TRvClipboard& RvClipboard() {
    static TRvClipboard clipboard;
    return clipboard;
}

}  // namespace tavora
