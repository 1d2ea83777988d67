// Directory listings as FTP servers send them: the Unix long-listing style
// and the DOS style of Windows servers, read one line at a time.
//
// The readers are forgiving: a line they cannot read gives no entry, or an
// entry with default values, never an error. Names are kept as the server's
// bytes; a name that is to become a local file name goes through
// SafeLocalName first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// What a listing line names. None: no entry (a line that is no entry, a
// socket or device, or the end of the listing).
enum class TFtpEntryKind : std::uint8_t {
    None = 0,
    Directory = 1,
    File = 2,
    Link = 3,
};

struct T_Filedata {
    TFtpEntryKind kind = TFtpEntryKind::None;
    std::int64_t size = 0;
    std::string name;
    double date = 0;  // days since 30 December 1899, local time

    void Clear() { *this = T_Filedata(); }
};

// 1..12 for "Jan".."Dec" (exact, case-sensitive), 0 otherwise.
int MonthFromName(std::string_view name);

// One line into entry. currentYear gives the year of dates without one and
// the century of two-digit years.
void ParseListLine(std::string_view line, T_Filedata& entry, int currentYear);
void ParseUnixListLine(std::string_view line, T_Filedata& entry, int currentYear);
void ParseDosListLine(std::string_view line, T_Filedata& entry, int currentYear);

// The entries of one listing, in the order NextEntry hands them out.
class TListingReader {
public:
    // Forgets the lines read so far: the next NextEntry reads buffer anew.
    void Clear() {
        lines_.clear();
        index_ = 0;
        loaded_ = false;
    }
    // The next entry of the listing in buffer; kind None when it is exhausted.
    // "." and ".." can come as the last entry; callers skip them by name.
    T_Filedata NextEntry(std::string_view buffer, int currentYear);

private:
    std::vector<std::string> lines_;
    std::size_t index_ = 0;
    bool loaded_ = false;
};

// True when a name given by a server may become the name of a local file in
// a folder: not empty, not "." or "..", no "/", "\", NUL or control byte.
bool SafeLocalName(std::string_view name);
// folder + "/" + name when SafeLocalName allows the name and the project's
// safe join accepts it; "" otherwise.
std::string LocalPathForRemoteName(const std::string& folder, std::string_view name, bool makeFolders = false);

// The local year now (the year listings without a year belong to).
int CurrentLocalYear();

}  // namespace tavora
