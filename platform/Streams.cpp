/*
 * Copies streams in blocks and implements one held in memory: a byte string whose single position
 * reads, writes and seeks share.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tavora {

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char buf[65536];
    std::int64_t done = 0;
    // A source that runs dry ends the loop early, so the result can be less than count.
    while (done < count) {
        std::int64_t n = source.Read(buf, std::min<std::int64_t>(sizeof buf, count - done));
        if (n <= 0) break;
        Write(buf, n);
        done += n;
    }
    return done;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || pos_ >= Size()) return 0;
    std::int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // Seek may have left the position past the end, and resize fills the gap with zero bytes: with
    // 3 bytes held, writing 2 at position 5 gives 7.
    if (pos_ + count > Size()) data_.resize(static_cast<std::size_t>(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
    pos_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Size();
    pos_ = std::max<std::int64_t>(0, base + offset);
    return pos_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    // Shrinking pulls the position back to the new end; growing leaves it alone.
    pos_ = std::min(pos_, Size());
}

bool TMemoryStream::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Everything is read before Assign, so a failed load keeps the old content and position.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    Assign(std::move(bytes));
    return true;
}

}  // namespace tavora
