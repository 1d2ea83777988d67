// Services on the stored text of a page that search, word count, export,
// import and the keyword features use without opening the page in the
// editor.
#include "document/uOKWlistItems.h"
#include "document/uOKWpagetext.h"

#include <QChar>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The scans below take 32 bytes at a time where the processor can, chosen
// when the program runs: the build itself assumes no more than SSE2.
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define TAVORA_SCAN_AVX2 1
#include <immintrin.h>
#endif

#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/CodePage.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

constexpr char EmptyPageText[] = "<Z S0 >";  // and its zero byte
constexpr std::size_t MaxTitle = 71;
constexpr std::size_t TitleGatherLimit = 35;

using CaseTable = std::array<unsigned char, 256>;

CaseTable MakeLowerTable(int codePage) {
    CaseTable table{};
    for (int b = 0; b < 256; ++b) {
        const char16_t u = ByteToUnicode(static_cast<unsigned char>(b), codePage);
        const char16_t lower = QChar(u).toLower().unicode();
        unsigned char out = static_cast<unsigned char>(b);
        if (lower != u && !UnicodeToByte(lower, codePage, out)) out = static_cast<unsigned char>(b);
        table[std::size_t(b)] = out;
    }
    return table;
}

const CaseTable& LowerTable(int codePage) {
    static const std::array<CaseTable, 9> tables = [] {
        std::array<CaseTable, 9> t{};
        for (int i = 0; i < 9; ++i) t[std::size_t(i)] = MakeLowerTable(1250 + i);
        return t;
    }();
    if (!IsSupportedCodePage(codePage)) codePage = DefaultCodePage;
    return tables[std::size_t(codePage - 1250)];
}

int CodePageOf(const TOKWoggetto& object) { return HypertextCodePage(object.Hypertext()); }

bool IsWordChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

// What a byte is to the word count: 0 a separator, 1 a letter, 2 a digit.
using WordClassTable = std::array<unsigned char, 256>;

WordClassTable MakeWordClasses(const CaseTable* lower) {
    WordClassTable table{};
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = lower ? (*lower)[std::size_t(b)] : static_cast<unsigned char>(b);
        table[std::size_t(b)] = !IsWordChar(c) ? 0 : (c >= '0' && c <= '9') ? 2 : 1;
    }
    return table;
}

// The classes of text bytes that are lower-cased before they are counted.
const WordClassTable& LoweredWordClasses(int codePage) {
    static const std::array<WordClassTable, 9> tables = [] {
        std::array<WordClassTable, 9> t{};
        for (int i = 0; i < 9; ++i) t[std::size_t(i)] = MakeWordClasses(&LowerTable(1250 + i));
        return t;
    }();
    if (!IsSupportedCodePage(codePage)) codePage = DefaultCodePage;
    return tables[std::size_t(codePage - 1250)];
}

// Counts words, lines and characters of a plain text fed to it a byte or a
// run at a time.
class TWordCounter {
public:
    explicit TWordCounter(int flags) : digitWords_(flags & CountDigitWords), allChars_(flags & CountAllChars) {}

    void Feed(unsigned char c) {
        if (c == '\n') {
            ++lines_;
            EndWord();
        } else if (c == '\r') {
            return;
        } else if (IsWordChar(c)) {
            ++characters_;
            inWord_ = true;
            if (c < '0' || c > '9') lettered_ = true;
        } else {
            EndWord();
            if (allChars_) ++characters_;
        }
    }
    // Bytes of 32 and up, each counted as the class `classes` gives it.
    void FeedRun(const unsigned char* p, std::size_t n, const WordClassTable& classes) {
        unsigned inWord = inWord_, lettered = lettered_;
        const unsigned digitWords = digitWords_ ? 1 : 0, allChars = allChars_ ? 1 : 0;
        std::int64_t words = 0, characters = 0;
        std::size_t i = 0;
        // Without branches: word ends fall every few bytes, where a branch
        // would guess wrong.
        const auto bytes = [&](std::size_t end) {
            for (; i < end; ++i) {
                const unsigned k = classes[p[i]];
                const unsigned word = k != 0;
                words += inWord & (word ^ 1) & (digitWords | lettered);
                characters += word | allChars;
                lettered = (lettered | (k & 1)) & word;
                inWord = word;
            }
        };
#if defined(__SSE2__)
        // Sixteen bytes at a time where they are ASCII without digits (most
        // text): a letter is the same letter in every code page, lower-cased
        // or not, and every word among them has a letter.
        const __m128i caseBit = _mm_set1_epi8(0x20), beforeA = _mm_set1_epi8('a' - 1), afterZ = _mm_set1_epi8('z' + 1),
                      before0 = _mm_set1_epi8('0' - 1), after9 = _mm_set1_epi8('9' + 1);
        while (i + 16 <= n) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const auto digits =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, before0), _mm_cmpgt_epi8(after9, x))));
            if (unsigned(_mm_movemask_epi8(x)) | digits) {
                bytes(i + 16);
                continue;
            }
            const __m128i folded = _mm_or_si128(x, caseBit);
            const auto word = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(folded, beforeA), _mm_cmpgt_epi8(afterZ, folded))));
            // A word ends at each separator after a word byte; the one
            // carried in from before may be of digits alone.
            const unsigned ends = ~word & ((word << 1) | inWord) & 0xFFFFu;
            words += std::popcount(ends);
            if (inWord && !(word & 1) && !(digitWords | lettered)) --words;
            const int inWords = std::popcount(word);
            characters += inWords + (allChars ? 16 - inWords : 0);
            inWord = (word >> 15) & 1;
            lettered = inWord;
            i += 16;
        }
#endif
        bytes(n);
        inWord_ = inWord != 0;
        lettered_ = lettered != 0;
        words_ += words;
        characters_ += characters;
    }
    int Finish(int& lines, int& characters) {
        EndWord();
        lines += static_cast<int>(lines_);
        characters += static_cast<int>(characters_);
        return static_cast<int>(words_);
    }

private:
    void EndWord() {
        if (inWord_ && (digitWords_ || lettered_)) ++words_;
        inWord_ = false;
        lettered_ = false;
    }
    bool digitWords_, allChars_;
    bool inWord_ = false, lettered_ = false;
    std::int64_t words_ = 0, lines_ = 0, characters_ = 0;
};

// ---- a page's plain text read where it lies ----
//
// The plain text of a page is its text pieces (bytes below 32 left out,
// lower-cased unless the case is kept) with CR LF for each paragraph head,
// its entities decoded afterwards. The walk below hands that text to a sink
// without making it: long runs of text bytes as they lie in the page (the
// sink lower-cases what it looks at), and one byte at a time what a
// paragraph head or an entity gives. An entity is decoded from the text as
// it reads before decoding, so one that a tag cuts in two still decodes.

// A place in the page text, read as the plain text before its entities are
// decoded.
struct TPlainCursor {
    const unsigned char* text = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    bool tagged = true;
    const CaseTable* lower = nullptr;  // nullptr: the case is kept
    bool lineFeedDue = false;          // a paragraph head gave its CR, its LF follows

    // Steps over the tag at `at`. False when the text ends inside it (no
    // ">", or the zero byte that ends the text comes first); `head` tells a
    // paragraph head.
    bool SkipTag(bool& head) {
        head = false;
        const auto* close = static_cast<const unsigned char*>(std::memchr(text + at + 1, '>', size - at - 1));
        if (!close || std::memchr(text + at + 1, 0, std::size_t(close - text) - at - 1)) return false;
        const std::size_t closeAt = std::size_t(close - text);
        const unsigned char letter = at + 1 < closeAt ? text[at + 1] : 0;
        if (tagged && (letter == 'D' || letter == 'F' || letter == 'R')) {
            const char end[] = {'<', static_cast<char>(letter - 'A' + 'a'), '>'};
            const std::string_view rest(reinterpret_cast<const char*>(text) + closeAt + 1, size - closeAt - 1);
            const std::size_t closing = rest.find(std::string_view(end, 3));
            if (closing == std::string_view::npos || std::memchr(rest.data(), 0, closing)) return false;
            at = closeAt + 1 + closing + 3;
            return true;
        }
        head = tagged && letter == 'Z';
        at = closeAt + 1;
        return true;
    }
    // The next byte, or -1 at the end of the text.
    int Next() {
        for (;;) {
            if (lineFeedDue) {
                lineFeedDue = false;
                return '\n';
            }
            if (at >= size) return -1;
            const unsigned char c = text[at];
            if (c == '<') {
                bool head = false;
                if (!SkipTag(head)) {
                    at = size;
                    return -1;
                }
                if (head) {
                    lineFeedDue = true;
                    return '\r';
                }
                continue;
            }
            if (c == 0) {
                at = size;
                return -1;
            }
            ++at;
            if (c >= 32) return lower ? (*lower)[c] : c;
        }
    }
};

// The character of the entity whose "&" is the cursor's next byte; the
// cursor moves past the entity.
unsigned char DecodeEntityAtCursor(TPlainCursor& cursor) {
    TPlainCursor ahead = cursor;
    constexpr std::ptrdiff_t Near = 16;
    char near[Near];
    char last = '\0';
    std::ptrdiff_t read = 0;
    const auto at = [&](std::ptrdiff_t i) {
        // Past the first few characters the decoder reads forward only.
        while (read <= i) {
            const int c = ahead.Next();
            last = c < 0 ? '\0' : static_cast<char>(c);
            if (read < Near) near[read] = last;
            ++read;
        }
        return i < Near ? near[i] : last;
    };
    std::ptrdiff_t length = 1;
    const char c = DecodeEntityFrom(at, length);
    for (std::ptrdiff_t i = 0; i < length; ++i) cursor.Next();
    return static_cast<unsigned char>(c);
}

bool IsSpecialByte(unsigned char c) { return c == '<' || c == '&' || c < 32; }

#if defined(TAVORA_SCAN_AVX2)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// FindSpecial's scan 32 bytes at a time: the place of the first special
// byte, or where fewer than 32 bytes remain.
__attribute__((target("avx2"))) std::size_t FindSpecialAvx2(const unsigned char* text, std::size_t i,
                                                            std::size_t size) {
    const __m256i lt = _mm256_set1_epi8('<'), amp = _mm256_set1_epi8('&'), control = _mm256_set1_epi8(31);
    for (; i + 32 <= size; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, lt), _mm256_cmpeq_epi8(x, amp)),
                                            _mm256_cmpeq_epi8(_mm256_min_epu8(x, control), x));
        if (const auto mask = unsigned(_mm256_movemask_epi8(hit))) return i + std::size_t(std::countr_zero(mask));
    }
    return i;
}
#endif

// The first byte from `from` on that is not plain text as it lies: a tag's
// "<", an entity's "&" or a byte below 32 (the zero byte that ends the text
// among them); `size` when there is none.
std::size_t FindSpecial(const unsigned char* text, std::size_t from, std::size_t size) {
    std::size_t i = from;
#if defined(TAVORA_SCAN_AVX2)
    if (HasAvx2()) i = FindSpecialAvx2(text, i, size);
#endif
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), control = _mm_set1_epi8(31);
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, amp)),
                                         _mm_cmpeq_epi8(_mm_min_epu8(x, control), x));
        if (const int mask = _mm_movemask_epi8(hit)) return i + std::size_t(std::countr_zero(unsigned(mask)));
    }
#endif
    for (; i < size; ++i)
        if (IsSpecialByte(text[i])) return i;
    return size;
}

// Hands the page's plain text to `sink`: Run(p, n) for text bytes as they
// lie (32 and up, no "<" or "&"), Byte(c) for a byte as the plain text has
// it. Either returns false to end the walk.
template <typename Sink>
void WalkPlainText(TPlainCursor cursor, Sink& sink) {
    const unsigned char* text = cursor.text;
    for (;;) {
        if (cursor.lineFeedDue) {
            cursor.lineFeedDue = false;
            if (!sink.Byte('\n')) return;
            continue;
        }
        const std::size_t from = cursor.at;
        const std::size_t stop = FindSpecial(text, from, cursor.size);
        if (stop > from && !sink.Run(text + from, stop - from)) return;
        cursor.at = stop;
        if (stop >= cursor.size) return;
        const unsigned char c = text[stop];
        if (c == '&') {
            if (!sink.Byte(DecodeEntityAtCursor(cursor))) return;
        } else if (c == '<') {
            bool head = false;
            if (!cursor.SkipTag(head)) return;
            if (head) {
                cursor.lineFeedDue = true;
                if (!sink.Byte('\r')) return;
            }
        } else if (c == 0) {
            return;
        } else {
            ++cursor.at;
        }
    }
}

// One term looked for in the plain text: its bytes as the plain text has
// them (lower-cased already where the case is not kept).
class TTermFinder {
public:
    TTermFinder(std::string term, const CaseTable* lower) : term_(std::move(term)), lower_(lower) {
        // The text bytes that become the term's first and its last byte:
        // candidates are where both stand, the rest is compared after.
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            if (Map(byte) == Term(0)) AddVariant(first_, firstCount_, byte);
            if (Map(byte) == Term(term_.size() - 1)) AddVariant(last_, lastCount_, byte);
        }
    }
    const std::string& Term() const { return term_; }
    std::size_t Size() const { return term_.size(); }
    bool found = false;

    // True when the term lies wholly inside the text bytes p[0..n).
    bool In(const unsigned char* p, std::size_t n) const {
        const std::size_t m = term_.size();
        if (n < m || firstCount_ == 0 || lastCount_ == 0) return false;
        const std::size_t lastAt = m - 1;
        std::size_t i = 0;
#if defined(TAVORA_SCAN_AVX2)
        if (firstCount_ <= MaxVariants && lastCount_ <= MaxVariants && HasAvx2() && InAvx2(p, n, i)) return true;
#endif
#if defined(__SSE2__)
        if (firstCount_ <= MaxVariants && lastCount_ <= MaxVariants) {
            // Unused variant places repeat the first variant.
            const auto splat = [](const unsigned char* v, int count, int k) {
                return _mm_set1_epi8(static_cast<char>(v[k < count ? k : 0]));
            };
            const __m128i f0 = splat(first_, firstCount_, 0), f1 = splat(first_, firstCount_, 1),
                          f2 = splat(first_, firstCount_, 2);
            const __m128i l0 = splat(last_, lastCount_, 0), l1 = splat(last_, lastCount_, 1),
                          l2 = splat(last_, lastCount_, 2);
            for (; i + lastAt + 16 <= n; i += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + lastAt));
                const __m128i atFirst =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)), _mm_cmpeq_epi8(a, f2));
                const __m128i atLast =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)), _mm_cmpeq_epi8(b, l2));
                for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(atFirst, atLast))); mask;
                     mask &= mask - 1)
                    if (Equal(p + i + std::size_t(std::countr_zero(mask)))) return true;
            }
        }
#endif
        for (; i + m <= n; ++i)
            if (Equal(p + i)) return true;
        return false;
    }
    // True when the term stands at p, p[] being text bytes.
    bool Equal(const unsigned char* p) const {
        for (std::size_t k = 0; k < term_.size(); ++k)
            if (Map(p[k]) != Term(k)) return false;
        return true;
    }
    unsigned char Map(unsigned char c) const { return lower_ ? (*lower_)[c] : c; }

private:
    static constexpr int MaxVariants = 3;
#if defined(TAVORA_SCAN_AVX2)
    // In's candidate scan 32 bytes at a time from `i`: true when the term
    // stands in p[0..n); otherwise `i` is left where fewer than 32 places
    // remain, for the rest of the scan.
    __attribute__((target("avx2"))) bool InAvx2(const unsigned char* p, std::size_t n, std::size_t& i) const {
        const std::size_t lastAt = term_.size() - 1;
        // Unused variant places repeat the first variant.
        const auto variant = [](const unsigned char* v, int count, int k) {
            return static_cast<char>(v[k < count ? k : 0]);
        };
        const __m256i f0 = _mm256_set1_epi8(variant(first_, firstCount_, 0)),
                      f1 = _mm256_set1_epi8(variant(first_, firstCount_, 1)),
                      f2 = _mm256_set1_epi8(variant(first_, firstCount_, 2));
        const __m256i l0 = _mm256_set1_epi8(variant(last_, lastCount_, 0)),
                      l1 = _mm256_set1_epi8(variant(last_, lastCount_, 1)),
                      l2 = _mm256_set1_epi8(variant(last_, lastCount_, 2));
        for (; i + lastAt + 32 <= n; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + lastAt));
            const __m256i atFirst = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, f0), _mm256_cmpeq_epi8(a, f1)),
                                                    _mm256_cmpeq_epi8(a, f2));
            const __m256i atLast = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, l0), _mm256_cmpeq_epi8(b, l1)),
                                                   _mm256_cmpeq_epi8(b, l2));
            for (auto mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(atFirst, atLast))); mask; mask &= mask - 1)
                if (Equal(p + i + std::size_t(std::countr_zero(mask)))) return true;
        }
        return false;
    }
#endif
    unsigned char Term(std::size_t k) const { return static_cast<unsigned char>(term_[k]); }
    static void AddVariant(unsigned char* list, int& count, unsigned char c) {
        if (count < 8) list[count] = c;
        ++count;
    }
    std::string term_;
    const CaseTable* lower_;
    unsigned char first_[8] = {}, last_[8] = {};
    int firstCount_ = 0, lastCount_ = 0;
};

// Looks for the terms of up to two alternatives (a first term and an
// optional second one each) in the plain text, and stops as soon as the
// answer is known.
class TTermsSink {
public:
    TTermsSink(const std::string& first1, const std::string& second1, const std::string& first2,
               const std::string& second2, const CaseTable* lower)
        : lower_(lower) {
        const auto add = [&](const std::string& term) {
            if (term.empty()) return -1;
            finders_.emplace_back(term, lower);
            keep_ = std::max(keep_, term.size() - 1);
            return static_cast<int>(finders_.size()) - 1;
        };
        if (!first1.empty()) {
            a1_ = add(first1);
            b1_ = add(second1);
        }
        if (!first2.empty()) {
            a2_ = add(first2);
            b2_ = add(second2);
        }
    }
    bool Anything() const { return !finders_.empty(); }
    // 1 or 2: the alternative the text meets; 0: none.
    int Met() const {
        if (Holds(a1_, b1_)) return 1;
        if (Holds(a2_, b2_)) return 2;
        return 0;
    }

    bool Run(const unsigned char* p, std::size_t n) {
        for (TTermFinder& f : finders_) {
            if (f.found) continue;
            f.found = EndsInRun(f, p, n) || f.In(p, n);
        }
        if (Decided()) return false;
        // What the next bytes may join: the last bytes seen.
        if (keep_ > 0) {
            const std::size_t take = std::min(n, keep_);
            for (std::size_t k = n - take; k < n; ++k) tail_ += static_cast<char>(Map(p[k]));
            if (tail_.size() > keep_) tail_.erase(0, tail_.size() - keep_);
        }
        return true;
    }
    bool Byte(unsigned char c) {
        tail_ += static_cast<char>(c);
        for (TTermFinder& f : finders_)
            if (!f.found && tail_.size() >= f.Size() && tail_.back() == f.Term().back())
                f.found = std::string_view(tail_).substr(tail_.size() - f.Size()) == f.Term();
        if (tail_.size() > keep_) tail_.erase(0, tail_.size() - keep_);
        return !Decided();
    }

private:
    unsigned char Map(unsigned char c) const { return lower_ ? (*lower_)[c] : c; }
    bool Found(int i) const { return i >= 0 && finders_[std::size_t(i)].found; }
    bool Holds(int a, int b) const { return a >= 0 && Found(a) && (b < 0 || Found(b)); }
    // The first alternative decides at once; the second only when there is
    // no first.
    bool Decided() const { return Holds(a1_, b1_) || (a1_ < 0 && Holds(a2_, b2_)); }
    // True when the term begins in the bytes seen before and ends in p[0..n).
    bool EndsInRun(const TTermFinder& f, const unsigned char* p, std::size_t n) {
        const std::size_t m = f.Size();
        if (m < 2 || tail_.empty()) return false;
        const std::size_t before = std::min(tail_.size(), m - 1);
        joined_.assign(tail_, tail_.size() - before, before);
        for (std::size_t k = 0; k < std::min(n, m - 1); ++k) joined_ += static_cast<char>(Map(p[k]));
        for (std::size_t start = 0; start < before && start + m <= joined_.size(); ++start)
            if (joined_[start] == f.Term()[0] && joined_.compare(start, m, f.Term()) == 0) return true;
        return false;
    }

    const CaseTable* lower_;
    std::vector<TTermFinder> finders_;
    int a1_ = -1, b1_ = -1, a2_ = -1, b2_ = -1;
    std::size_t keep_ = 0;
    std::string tail_, joined_;
};

struct TWordSink {
    TWordCounter& counter;
    const WordClassTable& classes;
    bool Run(const unsigned char* p, std::size_t n) {
        counter.FeedRun(p, n, classes);
        return true;
    }
    bool Byte(unsigned char c) {
        counter.Feed(c);
        return true;
    }
};

// A cursor at the start of the page's stored text; false without one.
bool PlainCursorOf(TOKWtesto& page, const CaseTable* lower, TPlainCursor& cursor) {
    const std::string* bytes = MainBytes(page);
    if (!bytes) return false;
    cursor.text = reinterpret_cast<const unsigned char*>(bytes->data());
    cursor.size = bytes->size();
    cursor.tagged = page.Rec().Get<rec::page::TextVersion>() >= 2;
    cursor.lower = lower;
    return true;
}

std::string TrimLeadingControls(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    return std::string(text.substr(i));
}

}  // namespace

std::string LowerCodePage(std::string_view text, int codePage) {
    const CaseTable& table = LowerTable(codePage);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

int CountWords(std::string_view text, int flags, int& lines, int& characters) {
    TWordCounter counter(flags);
    for (const char ch : text) counter.Feed(static_cast<unsigned char>(ch));
    return counter.Finish(lines, characters);
}

int RenumberStyle(TOKWtesto& text, std::int32_t from, std::int32_t to) {
    text.RenumberStyle(from, to);
    return 1;
}

// ---- plain text, terms, words, title ----

std::string TOKWtesto::GetPlainText(int flags) {
    const std::string* bytes = MainBytes(*this);
    if (!bytes) return {};
    const std::string_view text = std::string_view(*bytes).substr(0, TaggedTextEnd(*bytes));
    const bool tagged = rec_.Get<rec::page::TextVersion>() >= 2;

    std::string plain;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('<', i);
        // Stored texts blank repeated run heads with byte 3; like every
        // reader of tagged text, skip bytes below 32.
        for (std::size_t k = i; k < std::min(open, text.size()); ++k)
            if (static_cast<unsigned char>(text[k]) >= 32) plain += text[k];
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;  // a tag left open ends the text
        const char letter = open + 1 < close ? text[open + 1] : '\0';
        if (tagged && (letter == 'D' || letter == 'F' || letter == 'R')) {
            const char end[] = {'<', static_cast<char>(letter - 'A' + 'a'), '>', '\0'};
            const std::size_t closing = text.find(end, close + 1);
            i = closing == std::string_view::npos ? text.size() : closing + 3;
            continue;
        }
        if (tagged && letter == 'Z') plain += "\r\n";
        i = close + 1;
    }
    if (!(flags & PlainKeepCase)) plain = LowerCodePage(plain, CodePageOf(*this));
    return DecodeEntities(plain);
}

std::string TOKWtesto::MatchTerms(std::string first1, std::string second1, std::string first2, std::string second2,
                                  int flags) {
    if (kind_ != testoHtml || !HasMainBlock()) return {};
    if (first1.empty() && second1.empty() && first2.empty() && second2.empty()) return {};
    if (!(flags & PlainKeepCase)) {
        const int cp = CodePageOf(*this);
        for (std::string* term : {&first1, &second1, &first2, &second2}) *term = LowerCodePage(*term, cp);
    }
    // The terms close up in a fixed order: a lone second term takes the
    // first place, an empty first alternative gives way to the second, and
    // only then does a lone second term of the second alternative move up.
    // A lone last term therefore ends up as a second term with no first one
    // and finds nothing.
    if (first1.empty() && !second1.empty()) first1.swap(second1);
    if (first1.empty() && second1.empty()) {
        first1.swap(first2);
        second1.swap(second2);
    }
    if (first2.empty() && !second2.empty()) first2.swap(second2);

    // The plain text is read where it lies, never made: the search stops
    // at the first place that decides it.
    const CaseTable* lower = (flags & PlainKeepCase) ? nullptr : &LowerTable(CodePageOf(*this));
    TTermsSink sink(first1, second1, first2, second2, lower);
    TPlainCursor cursor;
    if (!sink.Anything() || !PlainCursorOf(*this, lower, cursor)) return {};
    WalkPlainText(cursor, sink);
    switch (sink.Met()) {
        case 1: return first1;
        case 2: return first2;
        default: return {};
    }
}

int TOKWtesto::CountWords(int flags, int& lines, int& characters) {
    if (IsFree()) return 0;
    // The words of the lower-cased plain text, counted where the text lies.
    const int codePage = CodePageOf(*this);
    TPlainCursor cursor;
    TWordCounter counter(flags);
    if (PlainCursorOf(*this, &LowerTable(codePage), cursor)) {
        TWordSink sink{counter, LoweredWordClasses(codePage)};
        WalkPlainText(cursor, sink);
    }
    return counter.Finish(lines, characters);
}

void TOKWtesto::TitleFromText() {
    if (!GetName().starts_with("Untitled")) return;
    const std::string text = MainText(*this);

    std::string gathered;
    std::string result;
    bool decided = false;
    std::size_t i = 0;
    while (i < text.size() && !decided) {
        const std::size_t open = text.find('<', i);
        gathered += TrimLeadingControls(std::string_view(text).substr(i, open == std::string::npos ? open : open - i));
        if (gathered.size() > TitleGatherLimit) break;
        if (open == std::string::npos) break;
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string::npos) break;
        if (open + 1 < close && text[open + 1] == 'Z') {
            if (gathered.size() > 5) {
                if (gathered == "(...continue)") {
                    gathered.clear();
                } else {
                    result = gathered;
                    decided = true;
                }
            } else if (!gathered.empty() && gathered.back() != ' ') {
                gathered += ' ';
            }
        }
        i = close + 1;
    }
    if (!decided) result = gathered;

    result = TrimLeadingControls(result);
    const std::size_t blanks = result.find("   ");
    if (blanks != std::string::npos && blanks >= 2) result.resize(blanks);
    result = AttributeText(DecodeEntitiesForTitle(result));
    if (result.size() > MaxTitle) result.resize(MaxTitle);
    if (!result.empty()) SetName(result);
}

// ---- navigation and keywords ----

void TOKWtesto::AppendNavigation(std::int32_t contentsId) {
    const std::string* bytes = MainBytes(*this);
    if (!bytes || bytes->empty() || index_ <= 0) return;
    std::string& text = main_->Bytes();
    text.resize(TaggedTextEnd(text));  // the closing zero byte goes; a new one follows
    const auto ref = [](std::int32_t id) { return "<$00" + IntToHexLower(static_cast<std::uint32_t>(id), 6) + ">"; };
    text += "<Z S0 >" + ref(index_ - 1) + "&lt;&lt;<%> " + ref(index_ + 1) + "&gt;&gt;<%> " + ref(contentsId) +
            "(Contents)<%><Z S0 >";
    text.push_back('\0');
}

void TOKWtesto::SetKeywords(const std::vector<std::string>& names, std::vector<std::pair<std::string, int>>* made,
                            bool keepExisting) {
    if (names.empty()) return;
    constexpr int slotCount = rec::page::KeywordSlots;
    const auto slotOffset = [](int i) { return rec::page::KeywordsOffset + 4 * std::size_t(i); };

    int next = 0;
    if (keepExisting) {
        std::vector<std::int32_t> used;
        for (int i = 0; i < slotCount; ++i)
            if (const std::int32_t k = rec_.At<std::int32_t>(slotOffset(i)); k != -1) used.push_back(k);
        for (int i = 0; i < slotCount; ++i)
            rec_.SetAt<std::int32_t>(slotOffset(i), i < static_cast<int>(used.size()) ? used[std::size_t(i)] : -1);
        next = static_cast<int>(used.size());
    }

    for (const std::string& name : names) {
        auto fresh = std::make_unique<TOKWoggetto>();
        fresh->SetKind(keyword);
        fresh->SetHypertext(set_);
        fresh->Release();
        fresh->SetName(name);
        TOKWoggetto* word = set_ ? set_->FindSameObject(*fresh) : nullptr;
        if (!word) {
            fresh->Register(-1);
            if (!fresh->Registered()) continue;
            word = fresh.release();  // the hypertext owns it now
            if (made) made->emplace_back(name, 1);
        }
        if (next < slotCount) rec_.SetAt<std::int32_t>(slotOffset(next++), word->Index());
    }
}

// ---- browse sequence ----

namespace {

// The page of the same group whose number is the closest on one side of
// the page's own (step -1: below, +1: above). Negative numbers are not
// numbered and take no part. Among equal numbers the first in index order
// wins; a page exactly one step away ends the search.
std::int32_t SequenceNeighbour(const TOKWtesto& page, int step) {
    const TOKWset* set = page.Hypertext();
    const int number = page.Rec().Get<rec::page::BrowseNumber>();
    if (number < 0 || !set) return page.Index();
    const std::int16_t group = page.Rec().Get<rec::page::BrowseGroup>();
    std::int32_t found = page.Index();
    int best = 0;
    bool any = false;
    for (std::int32_t i = 0, n = set->Count(testoHtml); i < n; ++i) {
        const TOKWoggetto* other = set->GetObjectAt(testoHtml, i);
        if (!other || other->IsFree() || other->Rec().Get<rec::page::BrowseGroup>() != group) continue;
        const int candidate = other->Rec().Get<rec::page::BrowseNumber>();
        if (candidate < 0 || (candidate - number) * step <= 0) continue;
        if (!any || (best - candidate) * step > 0) {
            found = i;
            best = candidate;
            any = true;
        }
        if (candidate == number + step) break;
    }
    return found;
}

}  // namespace

std::int32_t TOKWtesto::GetPrevPage() const { return SequenceNeighbour(*this, -1); }

std::int32_t TOKWtesto::GetNextPage() const { return SequenceNeighbour(*this, +1); }

// ---- renumbering styles ----

bool TOKWtesto::RenumberStyle(std::int32_t from, std::int32_t to) {
    if (!MainBytes(*this)) return false;
    const std::string& in = main_->Bytes();
    const std::size_t end = TaggedTextEnd(in);
    constexpr std::string_view Head = "<Z S";

    std::string out;
    out.reserve(in.size() + 16);
    bool changed = false;
    std::size_t i = 0;
    while (true) {
        const std::size_t at = in.find(Head, i);
        if (at == std::string::npos || at >= end) break;
        out.append(in, i, at - i);
        const std::size_t digits = at + Head.size();
        const std::size_t limit = std::min(end, digits + 12);
        const std::size_t blank = in.find(' ', digits);
        if (blank == std::string::npos || blank >= limit) {
            ShowError("Truncated line!");
            out.append(Head);
            i = digits;
            continue;
        }
        std::int32_t style = 0;
        const auto [ptr, ec] = std::from_chars(in.data() + digits, in.data() + blank, style);
        if (ec == std::errc() && ptr == in.data() + blank && style == from) {
            out += "<Z S" + std::to_string(to) + " ";
            changed = true;
        } else {
            out.append(in, at, blank + 1 - at);
        }
        i = blank + 1;
    }
    out.append(in, i, std::string::npos);
    if (!changed) return false;
    main_->Assign(std::move(out));
    if (set_) SetChangeStamp(set_->SaveCounter());
    return true;
}

// ---- auto import ----

TOKWoggetto* TOKWoggetto::GetAutoImportTarget() {
    if (kind_ != speclink || rec_.Get<rec::slink::Action>() != status::slink::AutoImport) return this;
    const std::string name = MainText(*this);
    if (name.empty() || !set_) return this;
    TOKWoggetto* page = set_->FindPageByExportName(name);
    return page ? page : this;
}

void TOKWtesto::ResolveAutoImports() {
    if (!MainBytes(*this) || main_->Bytes().empty()) {
        SetMainBlock(std::make_unique<TMemoryStream>(std::string(EmptyPageText, sizeof EmptyPageText)));
        return;
    }
    if (!set_) return;

    // A link field naming an auto-import link names its page instead; one
    // naming nothing names nothing.
    // A zone's link is read and written as a zone keeps it: one without link
    // is left alone, one whose link goes stays without link, and a link to
    // the first page (id 0) is marked as one.
    const auto resolve = [](TOKWoggetto& holder, std::int32_t value, const std::function<void(std::int32_t)>& set) {
        if (value == -1) return;
        TOKWoggetto* named = ResolveReference(holder, value);
        if (!named)
            set(-1);
        else if (named->Kind() == speclink && named->Rec().Get<rec::slink::Action>() == status::slink::AutoImport)
            set(named->GetAutoImportTarget()->GetId());
    };
    const auto resolveField = [&resolve](TOKWoggetto& holder, std::size_t offset) {
        resolve(holder, holder.Rec().At<std::int32_t>(offset),
                [&](std::int32_t id) { holder.Rec().SetAt<std::int32_t>(offset, id); });
    };
    const auto resolveZone = [&resolve](TOKWoggetto& holder, std::size_t entry) {
        resolve(holder, ZoneLinkAt(holder.Rec(), entry),
                [&](std::int32_t id) { SetZoneLinkAt(holder.Rec(), entry, id); });
    };

    std::string& text = main_->Bytes();
    TTagScanner scan(text);
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        const int top = tag.Top();
        if (!(top == speclink || top == shortObj || top == immagineNew || (top >= inputStat && top <= multiMedia)))
            continue;
        TOKWoggetto* object = set_->GetObjectAt(AsKind(top), static_cast<std::int32_t>(tag.Low24()));
        if (!object || object->IsFree()) continue;
        switch (object->Kind()) {
            case speclink:
                if (object->Rec().Get<rec::slink::Action>() == status::slink::AutoImport) {
                    TOKWoggetto* target = object->GetAutoImportTarget();
                    if (target != object) PatchRefId(text, tag, static_cast<std::uint32_t>(target->GetId()));
                } else {
                    resolveField(*object, rec::slink::Target::offset);
                }
                break;
            case shortObj:
                if (object->Status() == status::small::Reference) resolveField(*object, rec::small::Reference::offset);
                break;
            case immagineNew:
                for (int z = 0; z < rec::zone::Count; ++z)
                    resolveZone(*object, rec::pimg::ZonesOffset + rec::zone::Bytes * std::size_t(z));
                if (object->IsFloating()) resolveField(*object, rec::pimg::Link::offset);
                break;
            case bottoneCGI: resolveField(*object, rec::button::Link::offset); break;
            default: break;
        }
    }
}

void TOKWset::ResolvePageAliases() {
    for (std::int32_t i = 0, n = Count(testoHtml); i < n; ++i) {
        auto* page = dynamic_cast<TOKWtesto*>(GetObjectAt(testoHtml, i));
        if (page && !page->IsFree()) page->ResolveAutoImports();
    }
}

}  // namespace tavora
