// Utilities the Internet clients share: name resolution and dotted addresses,
// the local host name, the RFC 822 date and the e-mail address picker.
#pragma once

#include <cstdint>
#include <string>

namespace tavora {

// An IPv4 address in network byte order; NoAddress (-1) when there is none.
inline constexpr std::uint32_t NoAddress = 0xFFFFFFFFu;

// For N > 0 the 1-based position of the N-th occurrence of Pattern in Text,
// each search starting after the previous hit; when the hits run out, a value
// beyond the text (its length plus the failed rounds). N = -1: the last
// occurrence, 0 when there is none. N = 0: 0.
int FindNth(const std::string& pattern, const std::string& text, int n);

// Minutes to add to local time to get UTC, now.
int LocalTimeZoneBias();
std::string LocalHostName();
// n in decimal, zero-padded on the left to width digits.
std::string ZeroPad(int n, int width);
// "GMT", or the sign and hhmm of the zone ("+0100" for a bias of -60).
std::string TimeZoneText(int bias);
std::string TimeZoneText();
// "Sun, 5 Jan 2003 09:03:07 +0100" for a local date and time (day number).
std::string MailDate(double localDateTime, int bias);
std::string MailDate(double localDateTime);
// The local date and time now as a day number.
double LocalNow();

std::string DottedAddress(std::uint32_t address);
// The N-th e-mail address in a free text ("Name <a@b>, c@d"); empty when
// there is none. An address ends at a blank, comma, semicolon or control
// character, so the result never holds a line break.
std::string ExtractMailAddress(const std::string& text, int n);
// The address of a host name or dotted address; NoAddress on failure.
std::uint32_t ResolveHost(const std::string& name);

// Once at program start and at exit. Nothing to set up on this system; kept
// so that the start and end of the program read as they always have.
void StartSockets();
void StopSockets();

}  // namespace tavora
