/*
 * Holds the rules behind the hypertext options: stored option strings are parsed and formatted,
 * texts are normalised before storing, and a set's header, options and pages are changed. The text
 * helpers work on their arguments alone, while ApplyEditPassword and the two page functions modify
 * the set passed in. For the cart script, ResolveCartScript decides whether the name may be used,
 * and SaveCartScript relies on that decision. SetBackgroundOfAllPages ends in MarkAllPagesChanged,
 * so the new look also raises the change stamps.
 */
#include "dialogs/u3opzHyp.h"

#include <cstring>

#include "document/uOKWheader.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "foundation/u3Utils.h"
#include "foundation/uDataFolders.h"
#include "platform/Desktop.h"

namespace tavora {

namespace {

// The font charsets a hypertext can be given: each holds the single-byte
// code page its HTML set names. The Japanese, Chinese, Korean and Thai ones
// are not offered: their sets are of two bytes a character (or a code page
// the document's text has no table for), and a hypertext under them kept
// Western bytes while its pages declared those sets.
const TCharsetRow charsetRows[CharsetRowCount] = {
    {"Ansi", 0, "iso-8859-1"},         {"Default", 1, "iso-8859-1"},         {"Symbol", 2, nullptr},
    {"Greek", 161, "windows-1253"},    {"Turkish", 162, "windows-1254"},     {"Vietnamese", 163, "windows-1258"},
    {"Hebrew", 177, "windows-1255"},   {"Arabic", 178, "windows-1256"},      {"Baltic", 186, "windows-1257"},
    {"Cyrillic", 204, "windows-1251"}, {"East europe", 238, "windows-1250"},
};

// Reads a decimal number followed by "," at pos; false (pos unchanged) when
// there is none.
bool NextField(const std::string& text, std::size_t& pos, std::int32_t& value) {
    const std::size_t comma = text.find(',', pos);
    if (comma == std::string::npos) return false;
    const std::string field = text.substr(pos, comma - pos);
    // Nine characters, sign included, stay below the 32-bit limit, so the sum below cannot
    // overflow.
    if (field.empty() || field.size() > 9) return false;
    std::size_t i = 0;
    bool negative = false;
    if (field[0] == '-') {
        negative = true;
        i = 1;
    }
    // A lone "-" is no number.
    if (i == field.size()) return false;
    std::int32_t v = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        v = v * 10 + (field[i] - '0');
    }
    value = negative ? -v : v;
    // Moved just on success, past the comma: "400,300," at 0 gives 400 and leaves pos at 4.
    pos = comma + 1;
    return true;
}

// Refuses separators of both styles, drive colons and zero bytes, so the name cannot lead out of
// the folder it is appended to.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

}  // namespace

// An index out of range falls back to row 1, "Default", as CharsetRowOf does for an unknown
// charset.
const TCharsetRow& CharsetRow(int row) { return charsetRows[row >= 0 && row < CharsetRowCount ? row : 1]; }

int CharsetRowOf(int charset) {
    for (int i = 0; i < CharsetRowCount; ++i)
        if (charsetRows[i].Charset == charset) return i;
    // A hypertext stored under a charset no longer offered holds code page
    // 1252 text, as "Ansi" does: it stays so when its options are applied.
    for (const int western : {128, 129, 130, 134, 136, 222})
        if (charset == western) return 0;
    return 1;
}

TReaderWindow ParseReaderWindow(const std::string& option, std::uint8_t windowMode) {
    TReaderWindow w;
    if (option.empty()) {
        // Without a stored option the mode decides alone: full screen hides all three bars.
        w.NoMainMenu = w.NoToolbars = w.NoTopBar = windowMode == 1;
        return w;
    }
    std::size_t pos = 0;
    std::int32_t v = 0;
    if (!NextField(option, pos, v)) return w;
    // Full screen overrides a stored size flag, though the width and height are still read below.
    w.SizeGiven = v != 0 && windowMode != 1;
    bool* flags[] = {&w.NoMainMenu, &w.NoToolbars, &w.NoTopBar};
    for (bool* flag : flags) {
        if (!NextField(option, pos, v)) return w;
        *flag = v != 0;
    }
    // The order of these pointers, like that of the flags above, is the stored field order and
    // must match FormatReaderWindow.
    std::int32_t* numbers[] = {&w.Width, &w.Height, &w.X, &w.Y};
    for (std::int32_t* number : numbers) {
        if (!NextField(option, pos, v)) return w;
        *number = v;
    }
    if (NextField(option, pos, v)) w.TitleOnly = v != 0;
    return w;
}

// The comma after the last field is needed, since NextField accepts no number without one. Default
// settings give "0,0,0,0,400,400,0,0,0,".
std::string FormatReaderWindow(const TReaderWindow& w) {
    auto flag = [](bool b) { return std::string(b ? "1," : "0,"); };
    return flag(w.SizeGiven) + flag(w.NoMainMenu) + flag(w.NoToolbars) + flag(w.NoTopBar) + std::to_string(w.Width) +
           "," + std::to_string(w.Height) + "," + std::to_string(w.X) + "," + std::to_string(w.Y) + "," +
           flag(w.TitleOnly);
}

std::string CustomCartFieldsText(const std::string& lines) {
    std::string result;
    std::size_t start = 0;
    // Start may equal the size: that is the empty rest after a final LF, dropped below. A last
    // line without LF is still taken, and start then passes the size and ends the loop.
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) result += line + "\r\n";
        start = end + 1;
    }
    return result;
}

std::string UpgradeLinkToStore(const std::string& value) {
    if (value.empty() || value == "http://") return std::string();
    return value.back() == '/' ? value : value + "/";
}

std::string OtherInfoToStore(const std::string& text) {
    return text.size() > OtherInfoMax ? text.substr(0, OtherInfoMax) : text;
}

bool ApplyEditPassword(TOKWset& set, const std::string& typed) {
    THypertextHeader& h = set.Header();
    if (typed.empty()) {
        h.SetStr(hdr::EditPassword, 16, "");
        return false;
    }
    // The field shows this text while a password is set; without the test, confirming the dialog
    // unchanged would make the text itself the password.
    if (typed == PasswordAssignedText) return false;
    // The header gets just a marker; the letters derived from the typed text go into the site
    // option, skipping the first two and keeping up to 14.
    h.SetStr(hdr::EditPassword, 16, EditPasswordMarker);
    std::string digest = DigestLetters(typed, 16);
    set.SetSiteOption("NewPHa_h", digest.substr(2, 14));
    std::fill(digest.begin(), digest.end(), '\0');
    h.SetByte(hdr::EditProtected, 1);
    return true;
}

TCartScript ResolveCartScript(const std::string& option) {
    TCartScript cart;
    cart.Name = option.empty() ? "js.js" : option;
    cart.Honoured = IsPlainFileName(cart.Name);
    // ReadPath stays empty for a refused name, so no lookup is made with it.
    if (cart.Honoured) cart.ReadPath = FindDataFile("HtmlTemplates/" + cart.Name);
    return cart;
}

bool SaveCartScript(const TCartScript& cart, const std::string& text) {
    if (!cart.Honoured) return false;
    // The target is the user's folder even when ReadPath lies elsewhere, so an edited script
    // becomes the user's own copy.
    const std::string path = UserDataPath("HtmlTemplates/" + cart.Name);
    if (path.empty()) return false;
    return WriteFileAtomically(path, text, UserFileMode) == TAtomicWrite::Written;
}

int MarkAllPagesChanged(TOKWset& set) {
    // With a save counter of 12 the stamp is 11: a page at 9 is raised, one at 11 or 12 is left. A
    // second call straight after therefore returns 0.
    const std::int32_t stamp = set.SaveCounter() - 1;
    int changed = 0;
    for (std::int32_t i = 0; i < set.Count(testoHtml); ++i) {
        TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
        if (!page || page->IsFree() || page->GetChangeStamp() >= stamp) continue;
        page->SetChangeStamp(stamp);
        ++changed;
    }
    return changed;
}

void SetBackgroundOfAllPages(TOKWset& set, std::uint32_t color, std::int32_t imageIndex) {
    for (std::int32_t i = 0; i < set.Count(testoHtml); ++i) {
        TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
        if (!page || page->IsFree()) continue;
        page->Rec().Set<rec::page::BackColor>(color);
        // The plain image index is stored here, not a combined background code as in table cells.
        page->Rec().Set<rec::page::BackImage>(imageIndex);
    }
    MarkAllPagesChanged(set);
}

}  // namespace tavora
