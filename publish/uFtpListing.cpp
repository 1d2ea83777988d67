#include "publish/uFtpListing.h"

#include <ctime>
#include <limits>

#include "foundation/uSafePath.h"
#include "publish/uNetDate.h"

namespace tavora {

namespace {

// Bounds-checked pieces of a line, positions counted from 1 as the layouts
// below describe them. Out of range parts are shortened or empty.
class TLineCursor {
public:
    explicit TLineCursor(std::string_view s) : s_(s) {}
    std::size_t Length() const { return s_.size(); }
    // The character at 1-based position p, or 0 outside the line.
    char At(std::int64_t p) const {
        return (p >= 1 && p <= static_cast<std::int64_t>(s_.size())) ? s_[static_cast<std::size_t>(p - 1)] : '\0';
    }
    // count characters from 1-based position p.
    std::string_view Mid(std::int64_t p, std::int64_t count) const {
        if (p < 1) {
            count += p - 1;
            p = 1;
        }
        if (count <= 0 || p > static_cast<std::int64_t>(s_.size())) return {};
        const std::size_t start = static_cast<std::size_t>(p - 1);
        return s_.substr(start, std::min<std::size_t>(static_cast<std::size_t>(count), s_.size() - start));
    }
    std::string_view From(std::int64_t p) const { return Mid(p, static_cast<std::int64_t>(s_.size()) + 1); }

private:
    std::string_view s_;
};

std::string_view Right(std::string_view s, std::size_t n) { return n >= s.size() ? s : s.substr(s.size() - n); }
std::string_view DropRight(std::string_view s, std::size_t n) {
    return n >= s.size() ? std::string_view() : s.substr(0, s.size() - n);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole decimal number: optional blanks in front, an optional sign, digits.
bool ToNumber(std::string_view s, std::int64_t& value) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (!IsDigit(c)) return false;
        if (v > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

std::int64_t NumberOr(std::string_view s, std::int64_t fallback) {
    std::int64_t v = 0;
    return ToNumber(s, v) ? v : fallback;
}

// "mm-dd-yy  hh:mmAM" (the year also with four digits, AM/PM optional).
bool ReadDosDateTime(std::string_view text, int currentYear, double& result) {
    text = Trim(text);
    std::size_t i = 0;
    auto number = [&](int minDigits, int maxDigits, int& out) {
        int digits = 0;
        out = 0;
        while (i < text.size() && IsDigit(text[i]) && digits < maxDigits) {
            out = out * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        return digits >= minDigits;
    };
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    if (!number(1, 2, month) || i >= text.size() || text[i++] != '-') return false;
    if (!number(1, 2, day) || i >= text.size() || text[i++] != '-') return false;
    const std::size_t yearStart = i;
    if (!number(2, 4, year)) return false;
    if (i - yearStart == 3) return false;
    if (i - yearStart == 2) year += currentYear / 100 * 100;
    if (i >= text.size() || text[i] != ' ') return false;
    while (i < text.size() && text[i] == ' ') ++i;
    if (!number(1, 2, hour) || i >= text.size() || text[i++] != ':' || !number(2, 2, minute)) return false;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::string_view suffix = text.substr(i);
    if (suffix == "AM" || suffix == "PM") {
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (suffix == "PM" ? 12 : 0);
    } else if (!suffix.empty()) {
        return false;
    }
    if (!ValidDate(year, month, day) || !ValidTime(hour, minute, 0)) return false;
    result = EncodeDateTime(year, month, day, hour, minute);
    return true;
}

}  // namespace

int MonthFromName(std::string_view name) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == months[i]) return i + 1;
    return 0;
}

void ParseUnixListLine(std::string_view line, T_Filedata& entry, int currentYear) {
    const TLineCursor c(line);
    switch (c.At(1)) {
        case '-': entry.kind = TFtpEntryKind::File; break;
        case 'd': entry.kind = TFtpEntryKind::Directory; break;
        case 'l': entry.kind = TFtpEntryKind::Link; break;
        // A socket, pipe or device is nothing to show, whatever came before.
        default: entry.kind = TFtpEntryKind::None; break;
    }
    // The name starts after the right-most blank that follows a time or a
    // year ("10:30 name", "2001 name"); the name may hold blanks itself.
    std::int64_t b = 0;
    for (std::int64_t p = static_cast<std::int64_t>(c.Length()); p >= 1; --p) {
        if (c.At(p) != ' ' || c.At(p + 1) == ' ') continue;
        const char before = c.At(p - 2);
        if (IsDigit(before) || before == ':') {
            b = p;
            break;
        }
    }
    entry.name = std::string(c.From(b + 1));
    const std::string_view middle = c.Mid(12, b - 12);
    const TLineCursor date(Right(middle, 12));
    int year = currentYear, hour = 0, minute = 0;
    if (date.Mid(1, 12).find(':') != std::string_view::npos) {
        hour = static_cast<int>(NumberOr(date.Mid(8, 2), 0));
        minute = static_cast<int>(NumberOr(date.Mid(11, 2), 0));
    } else {
        year = static_cast<int>(NumberOr(date.Mid(9, 4), currentYear));
    }
    const int day = static_cast<int>(NumberOr(Trim(date.Mid(5, 2)), 1));
    const int month = MonthFromName(date.Mid(1, 3));
    std::string_view sizeText = DropRight(middle, 13);
    const std::size_t blank = sizeText.rfind(' ');
    if (blank != std::string_view::npos) sizeText = sizeText.substr(blank + 1);
    entry.size = NumberOr(sizeText, 1);
    if (ValidDate(year, month, day) && ValidTime(hour, minute, 0))
        entry.date = EncodeDateTime(year, month, day, hour, minute);
}

void ParseDosListLine(std::string_view line, T_Filedata& entry, int currentYear) {
    entry.kind = line.find("<DIR>") != std::string_view::npos ? TFtpEntryKind::Directory : TFtpEntryKind::File;
    const std::size_t blank = line.rfind(' ');
    entry.name = std::string(blank == std::string_view::npos ? line : line.substr(blank + 1));
    const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(0, blank);
    const std::size_t sizeBlank = rest.rfind(' ');
    const std::string_view sizeText = sizeBlank == std::string_view::npos ? rest : rest.substr(sizeBlank + 1);
    std::int64_t size = 0;
    if (!ToNumber("0" + std::string(sizeText), size)) {
        entry.Clear();
        return;
    }
    entry.size = size;
    double date = 0;
    if (ReadDosDateTime(rest.substr(0, std::min<std::size_t>(17, rest.size())), currentYear, date)) entry.date = date;
}

void ParseListLine(std::string_view line, T_Filedata& entry, int currentYear) {
    if (line.empty() || line.substr(0, 5) == "total") {
        entry.Clear();
        return;
    }
    const char first = line.front();
    if (first == '-' || first == 'd' || first == 'l' || first == 's')
        ParseUnixListLine(line, entry, currentYear);
    else if (IsDigit(first))
        ParseDosListLine(line, entry, currentYear);
}

T_Filedata TListingReader::NextEntry(std::string_view buffer, int currentYear) {
    T_Filedata entry;
    if (!loaded_) {
        lines_.clear();
        std::size_t start = 0;
        while (start < buffer.size()) {
            std::size_t stop = buffer.find('\n', start);
            const std::size_t next = stop == std::string_view::npos ? buffer.size() : stop + 1;
            if (stop == std::string_view::npos) stop = buffer.size();
            std::string_view l = buffer.substr(start, stop - start);
            if (stop < buffer.size() && !l.empty() && l.back() == '\r') l.remove_suffix(1);
            lines_.emplace_back(l);
            start = next;
        }
        index_ = 0;
        loaded_ = true;
    }
    auto acceptable = [&] { return entry.kind != TFtpEntryKind::None && entry.name != "." && entry.name != ".."; };
    while (index_ < lines_.size() && !acceptable()) ParseListLine(lines_[index_++], entry, currentYear);
    return entry;
}

bool SafeLocalName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char ch : name)
        if (ch == '/' || ch == '\\' || ch < 32 || ch == 127) return false;
    return true;
}

std::string LocalPathForRemoteName(const std::string& folder, std::string_view name, bool makeFolders) {
    if (!SafeLocalName(name)) return {};
    return SafeJoin(folder, name, makeFolders);
}

int CurrentLocalYear() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t.tm_year + 1900;
}

}  // namespace tavora
