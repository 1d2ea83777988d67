// The character records of a paragraph, kept compact.
//
// A paragraph holds one record per character, so a long paragraph (a text
// file of many megabytes without a line end) is mostly records. Of a record
// only the advance truly varies from one character to the next; the height
// and ascent follow the font, the run index is set on a run's first
// character only, the object index on an object's blank only and the link
// id is the same over a whole link. So each record is stored as its width,
// the pixels justification adds to it and the number of its "class" (height,
// ascent, run, object and link) in a small table of the classes met; each of
// the three numbers sits in the narrowest of 0, 8, 16 or 32 bits that holds
// every value written so far. Text in one font and link costs one byte
// per character instead of a full record.
//
// The list reads like a vector of TCharRec that hands out copies: a record
// is changed by writing it back (Set) or through the field setters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tavora {

// One per character, plus one final record for the position after the last.
struct TCharRec {
    std::int32_t Width = 0;      // advance measured for the character (an object: its width)
    std::int32_t DrawWidth = 0;  // Width plus the pixels justification gives a blank
    std::int32_t Height = 0;     // font height at the character (an object: its height)
    std::int32_t Ascent = 0;     // top of the character to its baseline
    std::int32_t RunIndex = -1;  // run that starts here; -1 = the run in effect continues
    std::int32_t ObjIndex = -1;  // inline object held by this character; -1 = none
    std::int32_t LinkId = -1;    // reference id of the link covering it; -1 = none
    bool operator==(const TCharRec&) const = default;
};

// A list of integers stored in the narrowest of 0 (all zero), 1, 2 or 4
// bytes each that holds every value written; it widens, never narrows,
// until it is emptied.
class TPackedInts {
public:
    std::size_t size() const { return size_; }
    // Values the storage holds room for at its present width.
    std::size_t capacity() const;
    // Bytes per value (0 while every value is zero).
    int ByteWidth() const { return width_; }
    std::int32_t Get(std::size_t i) const;
    void Set(std::size_t i, std::int32_t value);
    void Insert(std::size_t at, std::size_t count, std::int32_t value);
    void Erase(std::size_t from, std::size_t to);
    void Reserve(std::size_t count);
    void Clear();

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t size_ = 0;
    int width_ = 0;
    void WidenFor(std::int32_t value);
};

class TCharRecs {
public:
    std::size_t size() const { return widths_.size(); }
    bool empty() const { return size() == 0; }
    // Records the storage holds room for at its present widths.
    std::size_t capacity() const;
    // Bytes the records take, their class table included.
    std::size_t MemoryBytes() const;
    void reserve(std::size_t count);
    void clear();

    TCharRec operator[](std::size_t i) const;
    TCharRec front() const { return (*this)[0]; }
    TCharRec back() const { return (*this)[size() - 1]; }
    std::int32_t WidthAt(std::size_t i) const { return widths_.Get(i); }
    std::int32_t DrawWidthAt(std::size_t i) const { return widths_.Get(i) + extras_.Get(i); }
    std::int32_t RunIndexAt(std::size_t i) const { return classes_[std::size_t(kinds_.Get(i))].RunIndex; }
    std::int32_t LinkIdAt(std::size_t i) const { return classes_[std::size_t(kinds_.Get(i))].LinkId; }

    void Set(std::size_t i, const TCharRec& rec);
    void SetBack(const TCharRec& rec) { Set(size() - 1, rec); }
    void SetDrawWidth(std::size_t i, std::int32_t drawWidth) { extras_.Set(i, drawWidth - widths_.Get(i)); }
    void SetRunIndex(std::size_t i, std::int32_t run);
    void SetLinkId(std::size_t i, std::int32_t link);

    void push_back(const TCharRec& rec) { insert(size(), 1, rec); }
    void insert(std::size_t at, const TCharRec& rec) { insert(at, 1, rec); }
    void insert(std::size_t at, std::size_t count, const TCharRec& rec);
    void insert(std::size_t at, const std::vector<TCharRec>& recs);
    // Removes records [from, to).
    void erase(std::size_t from, std::size_t to);
    void assign(std::size_t count, const TCharRec& rec);
    // Records [from, to) of `other`.
    void assign(const TCharRecs& other, std::size_t from, std::size_t to);
    void resize(std::size_t count, const TCharRec& rec = TCharRec{});

    bool operator==(const TCharRecs& other) const;

private:
    struct TClass {
        std::int32_t Height = 0, Ascent = 0, RunIndex = -1, ObjIndex = -1, LinkId = -1;
        bool operator==(const TClass&) const = default;
    };
    struct TClassHash {
        std::size_t operator()(const TClass& c) const;
    };
    TPackedInts widths_;  // Width
    TPackedInts extras_;  // DrawWidth - Width
    TPackedInts kinds_;   // index into classes_
    std::vector<TClass> classes_;
    std::unordered_map<TClass, std::int32_t, TClassHash> classIndex_;
    std::int32_t lastClass_ = -1;  // the class looked up last: runs of one class skip the hash

    std::int32_t ClassOf(const TCharRec& rec);
    void SetClass(std::size_t i, TClass c);
};

}  // namespace tavora
