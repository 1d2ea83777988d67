// Byte streams in the shape the document code expects: a position, reads that
// never run past the end, writes that grow the stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavora {

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes at the position; returns how many were read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes count bytes at the position; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position (clamped at 0) and returns it.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t p) { Seek(p, SeekOrigin::Begin); }
    // True when exactly count bytes were read.
    bool ReadExact(void* buffer, std::int64_t count) { return Read(buffer, count) == count; }
    void WriteBytes(std::string_view bytes) { Write(bytes.data(), static_cast<std::int64_t>(bytes.size())); }
    // Copies count bytes (all of source from position 0 when count is 0) and
    // returns how many were copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;

    void Clear() {
        data_.clear();
        pos_ = 0;
    }
    const std::string& Bytes() const { return data_; }
    std::string& Bytes() { return data_; }
    // Replaces the content; position 0.
    void Assign(std::string bytes) {
        data_ = std::move(bytes);
        pos_ = 0;
    }
    bool LoadFromFile(const std::string& path);

private:
    std::string data_;
    std::int64_t pos_ = 0;
};

}  // namespace tavora
