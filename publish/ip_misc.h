// Utilities the Internet clients share: name resolution and dotted addresses,
// the local host name, the RFC 822 date, the e-mail address picker and the
// MIME forms of a mail's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// The MIME name of a Windows code page's character set ("windows-1252");
// code pages the program does not know read as 1252.
std::string MailCharset(int codePage);
// A text body as quoted-printable (RFC 2045): CR LF, CR and LF end its lines
// (each sent as CR LF), every line holds 76 characters at most, and nothing
// but printable ASCII goes, so no server or reader can change a byte. A dot
// that starts a line is encoded too, as SMTP would otherwise take it.
std::string QuotedPrintable(std::string_view text);
// A header text for a mail: as it stands when it holds only printable ASCII,
// else as encoded words in the given character set (RFC 2047).
std::string MailHeaderText(std::string_view text, const std::string& charset);
// The address of a host name or dotted address; NoAddress on failure.
std::uint32_t ResolveHost(const std::string& name);

// Once at program start and at exit. Nothing to set up on this system; kept
// so that the start and end of the program read as they always have.
void StartSockets();
void StopSockets();

}  // namespace tavora
