#include "convert/uOKWhtmlText.h"

namespace tavora {

namespace {

const char* const HexUpper = "0123456789ABCDEF";

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void AppendHex(std::string& out, const char* lead, unsigned char c) {
    out += lead;
    out += HexUpper[c >> 4];
    out += HexUpper[c & 15];
}

}  // namespace

std::string EncodeHtmlValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsControl(c)) continue;
        switch (ch) {
            case '"': out += "&quot;"; break;
            case '&': out += "&#38;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string EncodeJsString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '"':
            case '<':
            case '>':
            case '%': AppendHex(out, "\\x", c); break;
            default:
                if (IsControl(c))
                    AppendHex(out, "\\x", c);
                else
                    out += ch;
        }
    }
    return out;
}

std::string EncodeHtmlComment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsControl(c) && ch != '\t') continue;
        if (ch == '-' && !out.empty() && out.back() == '-') out += ' ';
        out += ch;
    }
    return out;
}

std::string KeptHtmlComment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsControl(c) && ch != '\t' && ch != '\r' && ch != '\n') continue;
        if (ch == '>') {
            // "<!-->" and "<!--->" close at once, "-->" and "--!>" anywhere.
            if (out.empty() || out == "-" || out.ends_with("--"))
                out += ' ';
            else if (out.ends_with("--!"))
                out.insert(out.size() - 1, 1, ' ');
        }
        out += ch;
    }
    return out;
}

std::string EncodeCssString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char ch : text) {
        if (ch == '\\' || ch == '\'') escaped += '\\';
        escaped += ch;
    }
    return EncodeHtmlValue(escaped);
}

std::string ScriptIdentifier(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (char ch : text) out += (IsAsciiAlnum(static_cast<unsigned char>(ch)) || ch == '_') ? ch : '_';
    if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
    return out;
}

std::string EncodeAddressControls(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (char ch : address) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsControl(c))
            AppendHex(out, "%", c);
        else
            out += ch;
    }
    return out;
}

std::string EncodeHrefPath(std::string_view utf8Name) {
    std::string out;
    out.reserve(utf8Name.size());
    for (char ch : utf8Name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c) || ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/')
            out += ch;
        else
            AppendHex(out, "%", c);
    }
    return out;
}

}  // namespace tavora
