// The spelling marks of a paragraph: which of its characters belong to a
// misspelt word.
//
// The marks cover a number of characters (the paragraph's length when it was
// handed to the check); an empty set of marks means the paragraph was not
// checked yet. Inside that length the marked characters are kept as sorted,
// disjoint, non-touching [start, end) runs, so a long paragraph costs a few
// bytes per misspelt word rather than a byte per character.
//
// Reading it by index gives '!' for a marked character and ' ' otherwise,
// the same as the one-byte-a-character form it replaces; a lookup is a binary
// search over the runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <iterator>
#include <vector>

namespace tavora {

// Which paragraphs a background spell check reads: only those whose marks are
// empty (changed since their last check), or every one.
enum class TSpellCheckMode : std::uint8_t { Changed = 0, Every = 1 };

class TSpellMarks {
public:
    struct TRun {
        std::size_t Start = 0;
        std::size_t End = 0;  // one past the last marked character
        bool operator==(const TRun&) const = default;
    };

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    void clear() {
        size_ = 0;
        runs_.clear();
        runs_.shrink_to_fit();
    }
    // Checked over n characters, nothing marked yet.
    void assign(std::size_t n) {
        clear();
        size_ = n;
    }

    // Marks count characters from start; a part beyond size() is dropped.
    // Runs that overlap or touch the new one merge with it.
    void mark(std::size_t start, std::size_t count) {
        if (start >= size_ || count == 0) return;
        const std::size_t end = std::min(size_, start + std::min(count, size_ - start));
        // First run that ends at or after start (it touches or overlaps).
        auto first =
            std::lower_bound(runs_.begin(), runs_.end(), start, [](const TRun& r, std::size_t v) { return r.End < v; });
        // First run that starts after end (it neither touches nor overlaps).
        auto last = std::upper_bound(first, runs_.end(), end, [](std::size_t v, const TRun& r) { return v < r.Start; });
        TRun merged{start, end};
        if (first != last) {
            merged.Start = std::min(merged.Start, first->Start);
            merged.End = std::max(merged.End, std::prev(last)->End);
            *first = merged;
            runs_.erase(first + 1, last);
        } else {
            runs_.insert(first, merged);
        }
    }

    bool marked(std::size_t i) const { return RunAt(i) != nullptr; }
    char operator[](std::size_t i) const { return marked(i) ? '!' : ' '; }

    // The marked run holding character i, or null.
    const TRun* RunAt(std::size_t i) const {
        if (i >= size_) return nullptr;
        auto it =
            std::upper_bound(runs_.begin(), runs_.end(), i, [](std::size_t v, const TRun& r) { return v < r.Start; });
        if (it == runs_.begin()) return nullptr;
        --it;
        return i < it->End ? &*it : nullptr;
    }

    const std::vector<TRun>& Runs() const { return runs_; }
    // The index in Runs() of the first run that ends after character i (the
    // run holding i, or the next one): a walk over consecutive characters
    // starts there and steps on as it passes each run's end.
    std::size_t FirstRunAfter(std::size_t i) const {
        return std::size_t(
            std::upper_bound(runs_.begin(), runs_.end(), i, [](std::size_t v, const TRun& r) { return v < r.End; }) -
            runs_.begin());
    }

    // The one-character-a-byte form ('!' marked, ' ' not), for tests and
    // diagnostics; never built for painting or layout.
    std::string ToString() const {
        std::string s(size_, ' ');
        for (const TRun& r : runs_)
            std::fill(s.begin() + std::ptrdiff_t(r.Start), s.begin() + std::ptrdiff_t(r.End), '!');
        return s;
    }

    bool operator==(const TSpellMarks&) const = default;

private:
    std::size_t size_ = 0;
    std::vector<TRun> runs_;
};

}  // namespace tavora
