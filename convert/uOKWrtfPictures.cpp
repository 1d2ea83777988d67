#include "convert/uOKWrtfPictures.h"

#include <QImage>

#include <algorithm>
#include <cstdint>

#include "convert/uOKWrtfPage.h"
#include "foundation/uAImage.h"

namespace tavora {

namespace {

// Workers beside the reader at most: the pictures are small and the reader
// takes them one after the other.
constexpr unsigned MaxWorkers = 4;
// A worker takes a picture no larger than this: a larger one is left to the
// reader, so that no more than one large picture is held decoded at a time.
constexpr std::int64_t MaxWorkerPixels = 1024 * 1024;

int Byte(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
std::int64_t BigEndian(std::string_view b, std::size_t at, int bytes) {
    std::int64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v * 256 + Byte(b, at + std::size_t(k));
    return v;
}

// The pixels a PNG or JPEG says it has in its header; -1 when it says none.
std::int64_t DeclaredPixels(std::string_view data, bool jpeg) {
    if (!jpeg) {
        if (data.size() < 24 || !data.starts_with("\x89PNG\r\n\x1a\n") || data.substr(12, 4) != "IHDR") return -1;
        return BigEndian(data, 16, 4) * BigEndian(data, 20, 4);
    }
    if (data.size() < 4 || Byte(data, 0) != 0xFF || Byte(data, 1) != 0xD8) return -1;
    std::size_t at = 2;
    while (at + 4 <= data.size()) {
        if (Byte(data, at) != 0xFF) return -1;
        const int marker = Byte(data, at + 1);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        // The frame header: every start-of-frame marker but the tables' C4, C8, CC.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at + 9 <= data.size() ? BigEndian(data, at + 5, 2) * BigEndian(data, at + 7, 2) : -1;
        if (marker == 0xDA || marker == 0xD9) return -1;  // the image data before any frame header
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        at += 2 + std::size_t(BigEndian(data, at + 2, 2));
    }
    return -1;
}

}  // namespace

std::string EncodeRtfBitmap(const QImage& image, std::string& fileName) {
    try {
        fileName = "p.gif";
        return TGifImage::FromImage(image, TColorReduction::Octree).SaveToBytes();
    } catch (...) {
    }
    fileName = "p.jpg";
    return EncodeJpeg(image, 90);
}

TRtfStoredPicture EncodeRtfBlip(std::string data, bool jpeg) {
    TRtfStoredPicture stored;
    if (data.empty()) return stored;
    try {
        QImage picture;
        if (jpeg) {
            picture = DecodeJpeg(data);
            if (!picture.isNull()) {
                stored.bytes = std::move(data);
                stored.fileName = "p.jpg";
            }
        } else if (picture.loadFromData(reinterpret_cast<const uchar*>(data.data()),
                                        int(std::min<std::size_t>(data.size(), 0x7FFFFFFF)), "PNG") &&
                   std::int64_t(picture.width()) * picture.height() <= RtfMaxPicturePixels) {
            stored.bytes = EncodeRtfBitmap(picture, stored.fileName);
        }
        if (!stored.bytes.empty()) {
            stored.width = picture.width();
            stored.height = picture.height();
        }
    } catch (...) {
        stored = TRtfStoredPicture();
    }
    return stored;
}

void ReadRtfPictureHead(TRtfCursor& c, TRtfWords& words) {
    ReadControlWords(c, words);
    SkipBreaksAndBlank(c);
    while (c.Peek() == '{') {
        if (c.Peek(1) == '\\' && c.Peek(2) == '*') {
            SkipNextGroup(c);
        } else {
            c.Skip();
            ReadControlWords(c, words);
            SkipGroup(c, 1);
        }
        SkipBreaksAndBlank(c);
        ReadControlWords(c, words);
        SkipBreaksAndBlank(c);
    }
}

bool SkipToRtfPictureData(TRtfCursor& c) {
    SkipBreaksAndBlank(c);
    if (c.Peek() == '}') return false;
    // Past anything before the data, never past the picture's group.
    const auto hex = [](int ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
    };
    while (!c.AtEnd() && !hex(c.Peek()) && c.Peek() != '\r' && c.Peek() != '}') {
        if (c.Peek() == '{')
            SkipNextGroup(c);
        else if (c.Peek() == '\\' && c.Peek(1) >= 0)
            c.Skip(2);
        else
            c.Skip();
    }
    return c.Peek() != '}';
}

TRtfPictureEncoder::TRtfPictureEncoder(std::string_view bytes, std::size_t from) : bytes_(bytes) {
    // Each picture's head is read as the reader reads it, so that its data
    // begins where the reader will look for it. The search goes on past the
    // head and the start of the data, which holds no backslash: every byte
    // is looked at about once, whatever the document. A picture the search
    // passes over is encoded by the reader when it comes to it.
    constexpr std::string_view word = "\\pict";
    TRtfWords words;
    for (std::size_t at = bytes.find(word, from); at != std::string_view::npos;) {
        std::size_t next = at + word.size();
        const int after = next < bytes.size() ? static_cast<unsigned char>(bytes[next]) : -1;
        // Not a longer word, nor a backslash of the text ("\\pict").
        std::size_t escapes = 0;
        while (escapes < at && bytes[at - escapes - 1] == '\\') ++escapes;
        if (!((after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z')) && escapes % 2 == 0) {
            TRtfCursor c(bytes, at);
            words.clear();
            ReadRtfPictureHead(c, words);
            const bool png = RtfPresent(ControlValue("pngblip", words));
            const bool jpeg = RtfPresent(ControlValue("jpegblip", words));
            if ((png || jpeg) && SkipToRtfPictureData(c)) {
                auto job = std::make_unique<TJob>();
                job->dataAt = c.pos;
                job->jpeg = jpeg;
                if (jobs_.empty() || jobs_.back()->dataAt < job->dataAt) jobs_.push_back(std::move(job));
            }
            next = std::max(next, c.pos);
        }
        at = bytes.find(word, next);
    }
    if (jobs_.size() < 2) return;
    const unsigned cores = std::thread::hardware_concurrency();
    const auto count = std::min<std::size_t>({cores > 1 ? cores - 1 : 0, MaxWorkers, jobs_.size() - 1});
    try {
        for (std::size_t k = 0; k < count; ++k) workers_.emplace_back([this] { Work(); });
    } catch (...) {
        // No thread to be had: the reader encodes what the others do not.
    }
}

TRtfPictureEncoder::~TRtfPictureEncoder() {
    stop_.store(true);
    for (std::thread& worker : workers_) worker.join();
}

void TRtfPictureEncoder::Encode(TJob& job, bool reader) {
    // A picture whose data cannot be held is left to the reader, which meets
    // the failure where it would without workers.
    try {
        TRtfCursor c(bytes_, job.dataAt);
        std::string data;
        HexToBinary(c, data);
        const std::int64_t pixels = DeclaredPixels(data, job.jpeg);
        if (!reader && (pixels < 0 || pixels > MaxWorkerPixels)) {
            job.usable = false;
            return;
        }
        job.dataEnd = c.pos;
        job.picture = EncodeRtfBlip(std::move(data), job.jpeg);
        job.usable = true;
    } catch (...) {
        job.usable = false;
    }
}

void TRtfPictureEncoder::Work() {
    while (!stop_.load(std::memory_order_relaxed)) {
        const std::size_t k = next_.fetch_add(1);
        if (k >= jobs_.size()) return;
        TJob& job = *jobs_[k];
        int waiting = Waiting;
        if (!job.state.compare_exchange_strong(waiting, Working)) continue;
        Encode(job, false);
        job.state.store(Done, std::memory_order_release);
        job.state.notify_all();
    }
}

bool TRtfPictureEncoder::Take(std::size_t dataAt, bool jpeg, TRtfStoredPicture& picture, std::size_t& dataEnd) {
    const auto found = std::lower_bound(jobs_.begin(), jobs_.end(), dataAt,
                                        [](const std::unique_ptr<TJob>& j, std::size_t at) { return j->dataAt < at; });
    if (found == jobs_.end() || (*found)->dataAt != dataAt || (*found)->jpeg != jpeg) return false;
    TJob& job = **found;
    int waiting = Waiting;
    if (job.state.compare_exchange_strong(waiting, Working)) {
        Encode(job, true);
        job.state.store(Done, std::memory_order_release);
    } else {
        for (int now = job.state.load(std::memory_order_acquire); now != Done;
             now = job.state.load(std::memory_order_acquire))
            job.state.wait(now, std::memory_order_acquire);
    }
    if (job.taken || !job.usable) return false;
    job.taken = true;
    picture = std::move(job.picture);
    dataEnd = job.dataEnd;
    return true;
}

}  // namespace tavora
