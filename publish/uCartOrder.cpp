/*
 * Turns the text of cart links, options and edit fields into checked values, and a filled cart
 * into the order text for the shop. The parsers share one pattern: trim blanks, accept the text as
 * a whole, and otherwise report failure or give a fallback. Prices pass through a double, read by
 * ParseCartPrice and written by FormatCartAmount with the same separator from CartDecimalPoint.
 * That separator is the only state kept here; everything else depends on the arguments alone.
 */
#include "publish/uCartOrder.h"

#include <QLocale>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "dialogs/u3specialLink.h"
#include "foundation/CodePage.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

// Zero means that nothing is pinned and CartDecimalPoint asks the system locale.
std::atomic<char> pinnedPoint{0};

constexpr const char* LineEnd = "\r\n";

// A value on one line: CR and LF become blanks.
std::string OneLine(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

std::string_view TrimmedBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Only text is folded to lower case, and only A to Z, so prefix must be given in lower case or it
// never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Accepts printable ASCII with exactly one "@" that has something on both sides: "a@b" passes,
// while "@b", "a@" and "a@b@c" fail. Refusing "?", "&" and "%" keeps header fields and
// percent-encoded characters out of the address.
bool IsPlainMailAddress(std::string_view a) {
    if (a.empty() || a.size() > 254) return false;
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(a[i]);
        if (c <= 32 || c >= 127) return false;
        if (std::string_view("<>(),;:\"[]\\?&=%").find(char(c)) != std::string_view::npos) return false;
        if (c == '@') {
            if (at != std::string_view::npos) return false;
            at = i;
        }
    }
    return at != std::string_view::npos && at > 0 && at + 1 < a.size();
}

}  // namespace

// A locale separator that is not a single ASCII character gives ".", because amounts are assembled
// as bytes and the separator must fit in one char.
char CartDecimalPoint() {
    const char pinned = pinnedPoint.load();
    if (pinned) return pinned;
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? char(point[0].unicode()) : '.';
}

void SetCartDecimalPoint(char separator) { pinnedPoint.store(separator); }

// With "," as the separator, "1,50" is rewritten to "1.50" and read as 1.5. Thousands separators
// are not understood: "1.234,50" fails at its second separator. "5." and ".5" pass, a lone "-"
// fails for want of a digit, and "1e5" fails at the letter. On failure value is left as it was.
bool ParseCartPrice(std::string_view text, double& value) {
    text = TrimmedBlanks(text);
    if (text.empty() || text.size() > 64) return false;
    const char point = CartDecimalPoint();
    std::string s;
    bool seenPoint = false, seenDigit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '-' || c == '+') && i == 0) {
            // A leading "+" is dropped because from_chars does not accept one.
            if (c == '-') s += c;
        } else if (c >= '0' && c <= '9') {
            s += c;
            seenDigit = true;
        } else if ((c == '.' || c == point) && !seenPoint) {
            s += '.';
            seenPoint = true;
        } else {
            return false;
        }
    }
    if (!seenDigit) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The product is built in a local copy, so a bad price leaves the caller's product untouched. The
// original price text is kept beside the parsed number.
bool ReadCartProduct(std::string_view block, TCartProduct& product, std::string& error) {
    const TCartItem item = ReadCartItem(block);
    TCartProduct p;
    p.code = item.code;
    p.priceText = item.price;
    p.currency = item.currency;
    p.description = item.description;
    if (!ParseCartPrice(item.price, p.price)) {
        error = "This item cannot be added to the cart: its price \"" + DropControlChars(item.price) +
                "\" is not a number (" + DropControlChars(item.code) + ").";
        return false;
    }
    product = std::move(p);
    return true;
}

std::string FormatCartAmount(double value) {
    if (!std::isfinite(value)) value = 0;
    char buffer[64];
    // Fifteen significant digits are all a double holds.
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string s = buffer;
    // A small negative amount such as -0.001 rounds to "-0.00"; the sign is removed so that a zero
    // total looks like zero.
    if (s == "-0.00") s = "0.00";
    const char point = CartDecimalPoint();
    if (point != '.')
        for (char& c : s)
            if (c == '.') c = point;
    return s;
}

QString CartText(std::string_view bytes, int codePage) { return ToUnicode(bytes, codePage); }

std::string CartBytes(const QString& text, int codePage) { return FromUnicode(text, codePage); }

// The whole text must be a number, so "3 pcs", "2.5" and "+4" give 1, as does a value too large
// for int. Zero and negative numbers are returned as they are; limiting them is left to the
// caller.
int CartQuantity(std::string_view text) {
    text = TrimmedBlanks(text);
    int value = 1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 1;
    return value;
}

// The first row with code "A1", quantity 2 and price 3.5 gives "it_A1=0", "itq_A1=2" and
// "itu_A1=3.50" with a "." separator, then "itd_A1=" and the description. Row numbers start at 0.
std::string CartOrderText(const TCartOrder& order) {
    std::string text;
    auto line = [&](const std::string& key, std::string_view value) {
        text += key;
        text += '=';
        text += OneLine(value);
        text += LineEnd;
    };
    for (std::size_t n = 0; n < order.rows.size(); ++n) {
        const TCartOrderRow& row = order.rows[n];
        // The code becomes part of four keys, so a line break in it would split each of them; the
        // line helper cleans only values.
        const std::string code = OneLine(row.code);
        line("it_" + code, std::to_string(n));
        line("itq_" + code, std::to_string(row.quantity));
        line("itu_" + code, FormatCartAmount(row.price));
        line("itd_" + code, row.description);
    }
    for (const auto& [name, value] : order.custom) line("idcustom_" + LettersDigitsUnderscore(name), value);
    line("name", order.name);
    line("address", order.address);
    line("email", order.email);
    line("phone", order.phone);
    line("remark", order.remark);
    text += "remark2=";
    for (const std::string& memoLine : BlockLines(order.memo)) {
        text += OneLine(memoLine);
        text += LineEnd;
    }
    // Without memo lines this ends the "remark2=" line itself; after a memo it adds the closing
    // empty line.
    text += LineEnd;
    return text;
}

std::vector<std::string> CartCustomFields(std::string_view option) {
    std::vector<std::string> names;
    for (std::string& line : BlockLines(option))
        if (!line.empty()) names.push_back(std::move(line));
    return names;
}

// Empty input returns the default kind, None. A known scheme alone is not enough: a bad mail
// address, or a web address with nothing after the scheme or with a blank or control byte in it,
// ends as Invalid with a message for the reader.
TCartDestination ParseCartDestination(std::string_view option) {
    TCartDestination d;
    const std::string_view text = TrimmedBlanks(option);
    if (text.empty()) return d;
    if (StartsWithNoCase(text, "mailto:")) {
        const std::string_view address = text.substr(7);
        if (IsPlainMailAddress(address)) {
            d.kind = TCartDestination::Mail;
            d.address = std::string(address);
        } else {
            d.kind = TCartDestination::Invalid;
            d.error = "The cart cannot be sent: \"" + DropControlChars(text) + "\" does not name one e-mail address.";
        }
        return d;
    }
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (!StartsWithNoCase(text, scheme)) continue;
        const std::string_view rest = text.substr(scheme.size());
        bool clean = !rest.empty();
        for (const char c : rest)
            if (static_cast<unsigned char>(c) <= 32 || c == 127) clean = false;
        if (!clean) break;
        d.kind = TCartDestination::Web;
        d.address = std::string(scheme) + std::string(rest);
        return d;
    }
    d.kind = TCartDestination::Invalid;
    d.error = "The cart cannot be sent: \"" + DropControlChars(text) +
              "\" is neither an e-mail address (\"mailto:\") nor a web address (\"http://\", \"https://\").";
    return d;
}

// Both slashes count as folder separators, so "web\shop.htm" and "web/shop.htm" both give
// "shop.htm".
std::string CartMailSubject(std::string_view hypertextFile) {
    std::size_t cut = hypertextFile.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? hypertextFile : hypertextFile.substr(cut + 1);
    return "ORDER: Shopping cart content. (" + DropControlChars(name) + ")";
}

// "255" gives 0x0000FF, which is pure red. A minus sign, trailing characters or a value above
// 16777215 gives the fallback.
unsigned CartColor(std::string_view option, unsigned fallback) {
    option = TrimmedBlanks(option);
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(option.data(), option.data() + option.size(), value);
    if (option.empty() || ec != std::errc() || end != option.data() + option.size() || value > 0xFFFFFFu)
        return fallback;
    return unsigned(value);
}

}  // namespace tavora
