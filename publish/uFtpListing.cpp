#include "publish/uFtpListing.h"

#include <ctime>
#include <limits>

#include "foundation/uSafePath.h"
#include "publish/uNetDate.h"

namespace tavora {

namespace {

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

namespace {

// One blank-separated field of a line: [begin, end) in bytes.
struct TField {
    std::size_t begin = 0, end = 0;
};

// The fields of line from the left, at most maxFields of them.
std::vector<TField> Fields(std::string_view line, std::size_t maxFields) {
    std::vector<TField> fields;
    std::size_t i = 0;
    while (fields.size() < maxFields) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        TField f;
        f.begin = i;
        while (i < line.size() && line[i] != ' ') ++i;
        f.end = i;
        fields.push_back(f);
    }
    return fields;
}

bool AllDigits(std::string_view s, std::size_t minDigits, std::size_t maxDigits) {
    if (s.size() < minDigits || s.size() > maxDigits) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "10:30" or "9:05".
bool IsClock(std::string_view s) {
    const std::size_t colon = s.find(':');
    return colon != std::string_view::npos && AllDigits(s.substr(0, colon), 1, 2) &&
           AllDigits(s.substr(colon + 1), 2, 2);
}

// Where the date columns of a long listing line stand: the month, the day
// and the time or year, and where the name begins (one blank after the time
// or year). The columns before them (rights, links, owner, group, size) vary
// between servers (no group, numeric owners, "major, minor" of a device), so
// the date is the first month-day-time triple after the rights and at least
// two more fields; the name, coming after it, can never be mistaken for it.
struct TUnixColumns {
    TField size, month, day, timeOrYear;
    std::size_t nameStart = 0;
};

bool FindUnixColumns(std::string_view line, TUnixColumns& columns) {
    // Rights, links, owner, group, size, then the date: twelve fields cover
    // every layout seen, with room for a split device size.
    const std::vector<TField> f = Fields(line, 12);
    auto text = [&](const TField& field) { return line.substr(field.begin, field.end - field.begin); };
    for (std::size_t k = 3; k + 2 < f.size(); ++k) {
        const std::string_view month = text(f[k]);
        if (month.size() != 3 || !IsLetter(month[0]) || !IsLetter(month[1]) || !IsLetter(month[2])) continue;
        if (!AllDigits(text(f[k + 1]), 1, 2)) continue;
        const std::string_view last = text(f[k + 2]);
        if (!IsClock(last) && !AllDigits(last, 4, 4)) continue;
        // The name follows exactly one blank; a line that ends with the date
        // names nothing.
        const std::size_t after = f[k + 2].end;
        if (after + 1 >= line.size() || line[after] != ' ') return false;
        columns.size = f[k - 1];
        columns.month = f[k];
        columns.day = f[k + 1];
        columns.timeOrYear = f[k + 2];
        columns.nameStart = after + 1;
        return true;
    }
    return false;
}

// A name no FTP command can carry (a line break or NUL inside it): such a
// name only comes from a listing line cut in two, and a row for it would act
// on another file.
bool NameCrossesLines(std::string_view name) {
    return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

void ParseUnixListLine(std::string_view line, T_Filedata& entry, int currentYear) {
    TUnixColumns columns;
    TFtpEntryKind kind = TFtpEntryKind::None;
    switch (line.empty() ? '\0' : line.front()) {
        case '-': kind = TFtpEntryKind::File; break;
        case 'd': kind = TFtpEntryKind::Directory; break;
        case 'l': kind = TFtpEntryKind::Link; break;
        // A socket, pipe or device is nothing to show, whatever came before.
        default: break;
    }
    // The columns are read from the left; the name is everything after the
    // blank that follows the time or year, blanks and digits included
    // ("2024 report.pdf", " lead.txt"), and a link keeps its arrow and target.
    if (kind == TFtpEntryKind::None || !FindUnixColumns(line, columns) ||
        NameCrossesLines(line.substr(columns.nameStart))) {
        entry.Clear();
        return;
    }
    entry.Clear();
    entry.kind = kind;
    entry.name = std::string(line.substr(columns.nameStart));
    auto text = [&](const TField& field) { return line.substr(field.begin, field.end - field.begin); };
    int year = currentYear, hour = 0, minute = 0;
    const std::string_view last = text(columns.timeOrYear);
    if (const std::size_t colon = last.find(':'); colon != std::string_view::npos) {
        // Without a year the date is of the current one, even in the future.
        hour = static_cast<int>(NumberOr(last.substr(0, colon), 0));
        minute = static_cast<int>(NumberOr(last.substr(colon + 1), 0));
    } else {
        year = static_cast<int>(NumberOr(last, currentYear));
    }
    const int day = static_cast<int>(NumberOr(text(columns.day), 1));
    const int month = MonthFromName(text(columns.month));
    entry.size = NumberOr(text(columns.size), 1);
    if (ValidDate(year, month, day) && ValidTime(hour, minute, 0))
        entry.date = EncodeDateTime(year, month, day, hour, minute);
}

void ParseDosListLine(std::string_view line, T_Filedata& entry, int currentYear) {
    // Date, time, then "<DIR>" or the size, then the name: read from the
    // left, so a name may begin with digits or blanks.
    const std::vector<TField> f = Fields(line, 3);
    if (f.size() < 3) {
        entry.Clear();
        return;
    }
    const std::string_view sizeText = line.substr(f[2].begin, f[2].end - f[2].begin);
    const bool directory = sizeText == "<DIR>";
    std::size_t nameStart = f[2].end + 1;
    std::int64_t size = 0;
    if (directory) {
        // Windows servers pad "<DIR>" with ten blanks to the name column;
        // blanks beyond them begin the name. A single blank is no such
        // layout: the line is not read.
        std::size_t run = 0;
        while (f[2].end + run < line.size() && line[f[2].end + run] == ' ') ++run;
        if (run < 2) {
            entry.Clear();
            return;
        }
        nameStart = f[2].end + std::min<std::size_t>(run, 10);
    } else if (!ToNumber("0" + std::string(sizeText), size)) {
        entry.Clear();
        return;
    }
    if (nameStart >= line.size() || line[nameStart - 1] != ' ' || NameCrossesLines(line.substr(nameStart))) {
        entry.Clear();
        return;
    }
    entry.Clear();
    entry.kind = directory ? TFtpEntryKind::Directory : TFtpEntryKind::File;
    entry.size = size;
    entry.name = std::string(line.substr(nameStart));
    double date = 0;
    if (ReadDosDateTime(line.substr(f[0].begin, f[1].end - f[0].begin), currentYear, date)) entry.date = date;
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

namespace {

// A line that is no listing line nor a blank or "total" line: the rest of a
// name that holds a line break.
bool IsNameFragment(std::string_view line) {
    if (line.empty() || line.substr(0, 5) == "total") return false;
    TUnixColumns columns;
    if (FindUnixColumns(line, columns)) return false;
    // A Windows server's line begins with its date, "mm-dd-yy".
    const std::string_view first = line.substr(0, std::min(line.find(' '), line.size()));
    const std::size_t dash1 = first.find('-'), dash2 = first.rfind('-');
    return !(dash1 != std::string_view::npos && dash2 > dash1 && AllDigits(first.substr(0, dash1), 1, 2) &&
             AllDigits(first.substr(dash1 + 1, dash2 - dash1 - 1), 1, 2) && AllDigits(first.substr(dash2 + 1), 2, 4));
}

}  // namespace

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
    for (;;) {
        while (index_ < lines_.size() && !acceptable()) ParseListLine(lines_[index_++], entry, currentYear);
        if (!acceptable()) break;
        // A name with a line break arrives as an entry cut short followed by
        // the rest of its name: neither is shown, since the cut name would
        // act on another file.
        if (index_ >= lines_.size() || !IsNameFragment(lines_[index_])) break;
        while (index_ < lines_.size() && IsNameFragment(lines_[index_])) ++index_;
        entry.Clear();
    }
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
