/*
 * Stores character records as three parallel packed integer lists plus a table of the distinct
 * classes. Writing a record first finds or adds its class, then puts the width, the justification
 * extra and the class number at the same index of each list. Reading goes the other way and
 * assembles a fresh record from the three numbers and the table entry. The lists must keep equal
 * sizes, so every insertion and removal is applied to all three. A packed list widens itself
 * before it stores a value that its present width can't hold.
 */
#include "editor/uOKWcharRecs.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tavora {

namespace {

// The limits are those of signed types: 127 fits one byte, while 128 and -129 need two.
int WidthFor(std::int32_t value) {
    if (value == 0) return 0;
    if (value >= std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max()) return 1;
    if (value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max())
        return 2;
    return 4;
}

// Values are read back through signed types, so a stored -1 is still -1 after widening to 32 bits.
// Width 0 has no bytes to read and yields 0.
std::int32_t Load(const std::uint8_t* at, int width) {
    switch (width) {
        case 1: return static_cast<std::int8_t>(*at);
        case 2: {
            std::int16_t v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case 4: {
            std::int32_t v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        default: return 0;
    }
}

// Narrowing loses nothing only if the width already suits the value, so WidenFor has to run first.
// At width 0 nothing is written, which is right because the value can then only be 0.
void Store(std::uint8_t* at, int width, std::int32_t value) {
    switch (width) {
        case 1: *at = static_cast<std::uint8_t>(static_cast<std::int8_t>(value)); break;
        case 2: {
            const auto v = static_cast<std::int16_t>(value);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case 4: std::memcpy(at, &value, sizeof value); break;
        default: break;
    }
}

// Text in one font and link has a single class: the class numbers take no
// room until a second one appears, then the room of the widths.
void KindsFor(TPackedInts& kinds, const TPackedInts& widths, std::int32_t kind) {
    // Has to run before the class number is stored: that store widens the list, and the test for
    // width 0 would no longer hold.
    if (kind != 0 && kinds.ByteWidth() == 0) kinds.Reserve(std::max(widths.capacity(), widths.size()));
}

}  // namespace

// ---- TPackedInts ----

std::size_t TPackedInts::capacity() const {
    // While every value is zero, room is reserved at one byte each.
    return bytes_.capacity() / std::size_t(width_ == 0 ? 1 : width_);
}

// The index isn't checked and must be below size(). At width 0 the answer comes without touching
// bytes_, which has no elements then.
std::int32_t TPackedInts::Get(std::size_t i) const {
    return width_ == 0 ? 0 : Load(bytes_.data() + i * std::size_t(width_), width_);
}

void TPackedInts::WidenFor(std::int32_t value) {
    const int want = WidthFor(value);
    if (want <= width_) return;
    // The room reserved so far is kept in values, not bytes (while all
    // values are zero it was reserved at one byte each).
    const std::size_t room = bytes_.capacity() / std::size_t(width_ == 0 ? 1 : width_);
    std::vector<std::uint8_t> wider;
    wider.reserve(std::max(room, size_) * std::size_t(want));
    wider.resize(size_ * std::size_t(want));
    // Get decodes with the old bytes_ and width_, so both are replaced only after the loop has
    // copied every value.
    for (std::size_t i = 0; i < size_; ++i) Store(wider.data() + i * std::size_t(want), want, Get(i));
    bytes_.swap(wider);
    width_ = want;
}

void TPackedInts::Set(std::size_t i, std::int32_t value) {
    WidenFor(value);
    Store(bytes_.data() + i * std::size_t(width_), width_, value);
}

// The width is settled before w is read, since the byte offsets depend on it. While the list is
// all zero, inserting more zeros changes only size_.
void TPackedInts::Insert(std::size_t at, std::size_t count, std::int32_t value) {
    if (count == 0) return;
    WidenFor(value);
    const std::size_t w = std::size_t(width_);
    if (w > 0) {
        // Offsets are in bytes: two values inserted at index 3 with width 2 open 4 bytes at offset
        // 6. The zero fill is already the stored form of 0, so only other values need the loop
        // below.
        bytes_.insert(bytes_.begin() + std::ptrdiff_t(at * w), count * w, 0);
        if (value != 0)
            for (std::size_t i = at; i < at + count; ++i) Store(bytes_.data() + i * w, width_, value);
    }
    size_ += count;
}

// An empty or reversed range is ignored, but to must not exceed size(). The width stays as it is
// even if the values that needed it are gone.
void TPackedInts::Erase(std::size_t from, std::size_t to) {
    if (to <= from) return;
    const std::size_t w = std::size_t(width_);
    if (w > 0) bytes_.erase(bytes_.begin() + std::ptrdiff_t(from * w), bytes_.begin() + std::ptrdiff_t(to * w));
    size_ -= to - from;
}

void TPackedInts::Reserve(std::size_t count) {
    // Text is measured in 1 byte until a value needs more: reserve at least that.
    bytes_.reserve(count * std::size_t(width_ == 0 ? 1 : width_));
}

void TPackedInts::Clear() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(bytes_);
    size_ = 0;
    width_ = 0;
}

// ---- TCharRecs ----

std::size_t TCharRecs::TClassHash::operator()(const TClass& c) const {
    // Covers the same five fields that TClass equality compares, so equal classes hash alike. The
    // cast to unsigned keeps -1 from being sign-extended on 64-bit builds.
    std::size_t h = std::size_t(std::uint32_t(c.Height));
    for (std::int32_t v : {c.Ascent, c.RunIndex, c.ObjIndex, c.LinkId})
        h = h * 1000003u ^ std::size_t(std::uint32_t(v));
    return h;
}

std::size_t TCharRecs::capacity() const {
    // A list that is all zero holds no room and limits nothing.
    std::size_t room = widths_.capacity();
    if (extras_.ByteWidth() > 0) room = std::min(room, extras_.capacity());
    if (kinds_.ByteWidth() > 0) room = std::min(room, kinds_.capacity());
    return room;
}

std::size_t TCharRecs::MemoryBytes() const {
    // capacity() counts an all-zero list at one byte per value, so the width is raised to 1 here
    // to turn the count back into bytes.
    const auto held = [](const TPackedInts& v) { return v.capacity() * std::size_t(std::max(v.ByteWidth(), 1)); };
    return held(widths_) + held(extras_) + held(kinds_) + classes_.capacity() * sizeof(TClass) +
           classIndex_.size() * (sizeof(TClass) + sizeof(std::int32_t) + 2 * sizeof(void*));
}

void TCharRecs::reserve(std::size_t count) {
    // The class numbers take room once a second class appears (KindsFor).
    widths_.Reserve(count);
}

void TCharRecs::clear() {
    widths_.Clear();
    extras_.Clear();
    kinds_.Clear();
    classes_.clear();
    classIndex_.clear();
    // The remembered number would otherwise point into the emptied class table.
    lastClass_ = -1;
}

TCharRec TCharRecs::operator[](std::size_t i) const {
    const TClass& c = classes_[std::size_t(kinds_.Get(i))];
    TCharRec r;
    r.Width = widths_.Get(i);
    r.DrawWidth = r.Width + extras_.Get(i);
    r.Height = c.Height;
    r.Ascent = c.Ascent;
    r.RunIndex = c.RunIndex;
    r.ObjIndex = c.ObjIndex;
    r.LinkId = c.LinkId;
    return r;
}

// Numbers follow the order in which classes are first met, so the first is 0 and kinds_ needs no
// bytes for it. Classes that no record uses any longer stay in the table until clear().
std::int32_t TCharRecs::ClassOf(const TCharRec& rec) {
    const TClass c{rec.Height, rec.Ascent, rec.RunIndex, rec.ObjIndex, rec.LinkId};
    if (lastClass_ >= 0 && classes_[std::size_t(lastClass_)] == c) return lastClass_;
    // The table's size is the new class's number, which holds only because the class is appended
    // right after.
    auto [it, added] = classIndex_.try_emplace(c, std::int32_t(classes_.size()));
    if (added) classes_.push_back(c);
    lastClass_ = it->second;
    return lastClass_;
}

void TCharRecs::Set(std::size_t i, const TCharRec& rec) {
    widths_.Set(i, rec.Width);
    // Kept as a difference, so text without justification stays all zero: Width 10 and DrawWidth
    // 13 store 3.
    extras_.Set(i, rec.DrawWidth - rec.Width);
    const std::int32_t kind = ClassOf(rec);
    KindsFor(kinds_, widths_, kind);
    kinds_.Set(i, kind);
}

// Only the class fields of the temporary record matter, as ClassOf ignores the widths; those
// stored at i are left alone.
void TCharRecs::SetClass(std::size_t i, TClass c) {
    TCharRec rec;
    rec.Height = c.Height;
    rec.Ascent = c.Ascent;
    rec.RunIndex = c.RunIndex;
    rec.ObjIndex = c.ObjIndex;
    rec.LinkId = c.LinkId;
    const std::int32_t kind = ClassOf(rec);
    KindsFor(kinds_, widths_, kind);
    kinds_.Set(i, kind);
}

void TCharRecs::SetRunIndex(std::size_t i, std::int32_t run) {
    // Other characters may share the class, so a copy is changed and filed under its own number
    // instead of editing the table entry.
    TClass c = classes_[std::size_t(kinds_.Get(i))];
    c.RunIndex = run;
    SetClass(i, c);
}

void TCharRecs::SetLinkId(std::size_t i, std::int32_t link) {
    TClass c = classes_[std::size_t(kinds_.Get(i))];
    c.LinkId = link;
    SetClass(i, c);
}

void TCharRecs::insert(std::size_t at, std::size_t count, const TCharRec& rec) {
    if (count == 0) return;
    const std::int32_t kind = ClassOf(rec);
    KindsFor(kinds_, widths_, kind);
    widths_.Insert(at, count, rec.Width);
    extras_.Insert(at, count, rec.DrawWidth - rec.Width);
    kinds_.Insert(at, count, kind);
}

void TCharRecs::insert(std::size_t at, const std::vector<TCharRec>& recs) {
    if (recs.empty()) return;
    // Room is opened once in each list and then filled, so the tail isn't shifted again for every
    // record. The zeros are placeholders that Set overwrites without reading.
    widths_.Insert(at, recs.size(), 0);
    extras_.Insert(at, recs.size(), 0);
    kinds_.Insert(at, recs.size(), 0);
    for (std::size_t k = 0; k < recs.size(); ++k) Set(at + k, recs[k]);
}

void TCharRecs::erase(std::size_t from, std::size_t to) {
    widths_.Erase(from, to);
    extras_.Erase(from, to);
    kinds_.Erase(from, to);
}

void TCharRecs::assign(std::size_t count, const TCharRec& rec) {
    clear();
    insert(0, count, rec);
}

void TCharRecs::assign(const TCharRecs& other, std::size_t from, std::size_t to) {
    // Built aside: `other` may be this list.
    TCharRecs part;
    // from must not be greater than to, because the unsigned difference would wrap around. The new
    // list gathers only the classes its own records use.
    part.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) part.push_back(other[i]);
    *this = std::move(part);
}

void TCharRecs::resize(std::size_t count, const TCharRec& rec) {
    if (count < size())
        erase(count, size());
    else
        insert(size(), count - size(), rec);
}

bool TCharRecs::operator==(const TCharRecs& other) const {
    if (size() != other.size()) return false;
    // Records are compared decoded: equal lists may number their classes differently or hold them
    // at different widths, depending on how they were built.
    for (std::size_t i = 0; i < size(); ++i)
        if (!((*this)[i] == other[i])) return false;
    return true;
}

}  // namespace tavora
