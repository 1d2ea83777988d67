#include "document/uOKWnewdoc.h"

#include <algorithm>
#include <cstring>

#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "foundation/CodePageInfo.h"
#include "foundation/u3Utils.h"
#include "platform/Memory.h"

namespace tavora {

namespace {

constexpr std::uint32_t NewPageBack = 0xF0F0F0;
constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t Blue = 0xFF0000;  // 0x00BBGGRR
constexpr std::uint32_t Red = 0x0000FF;
constexpr std::uint16_t EnglishUS = 1033;

// The 14 letters under which an edit password is kept.
std::string PasswordDigest(std::string_view password) { return DigestLetters(password, 16).substr(2, 14); }

// Empties a short-string field completely, so that nothing of the old text
// stays behind its length byte.
void WipeStr(THypertextHeader& header, std::size_t offset, std::size_t max) {
    std::memset(header.bytes.data() + offset, 0, max + 1);
}

}  // namespace

void WriteNewHeaderDefaults(THypertextHeader& h, const Environment& env) {
    h.bytes.fill(0);
    std::memcpy(h.bytes.data() + hdr::Signature, "RAVO", 4);
    h.SetStr(hdr::Title, 79, "Untitled");
    h.SetStr(hdr::Authors, 79, env.userName);
    h.SetByte(hdr::LastKind, 26);
    h.SetAt<std::int16_t>(hdr::Version, 2);
    h.SetI32(hdr::ContentsPage, 0);
    h.SetI32(hdr::CoverPage, 0);
    h.SetI32(hdr::SaveCounter, 2);
    h.SetByte(hdr::NoCoverButton, 1);
    h.SetByte(hdr::NoButtons, 1);
    h.SetStr(hdr::FixedFont, 39, "Courier New");
    h.SetStr(hdr::PropFont, 39, "Arial");
    h.SetAt<std::int16_t>(hdr::PixelsPerInch, static_cast<std::int16_t>(env.pixelsPerInch));
    h.SetI32(hdr::HeaderPage, -1);
    h.SetI32(hdr::FooterPage, -1);
    h.SetAt<std::uint32_t>(hdr::NewPageBackColor, NewPageBack);
    h.SetI32(hdr::NewPageBackImage, -1);
    h.SetAt<std::uint16_t>(hdr::Language, EnglishUS);
    h.SetAt<std::uint32_t>(hdr::TextColor, Black);
    h.SetAt<std::uint32_t>(hdr::LinkColor, Blue);
    h.SetAt<std::uint32_t>(hdr::VisitedColor, Red);
    h.SetByte(hdr::CoverAsIndex, 1);
    h.SetByte(hdr::TableImagesAtOrigin, 1);
}

void UpgradeVersion1Header(THypertextHeader& h, const std::string& documentFileName) {
    WipeStr(h, hdr::EditPassword, 16);
    WipeStr(h, hdr::Company, 79);
    WipeStr(h, hdr::Copyright, 79);
    WipeStr(h, hdr::Authors, 79);

    const std::size_t slash = documentFileName.find_last_of("/\\:");
    const std::string name = slash == std::string::npos ? documentFileName : documentFileName.substr(slash + 1);
    const std::string prefix = UnderscoreUnsafe(LettersDigitsBlank(name)).substr(0, 8);
    WipeStr(h, hdr::ExportPrefix, 16);
    h.SetStr(hdr::ExportPrefix, 16, LowerAZ(prefix));

    h.SetI32(hdr::HeaderPage, -1);
    h.SetI32(hdr::FooterPage, -1);
    h.SetI32(hdr::PageTreeId, 0);
    h.SetI32(hdr::CustomTreeId, 0);
    h.SetAt<std::uint32_t>(hdr::NewPageBackColor, NewPageBack);
    h.SetAt<std::uint32_t>(hdr::TextColor, Black);
    h.SetAt<std::uint32_t>(hdr::LinkColor, Blue);
    h.SetAt<std::uint32_t>(hdr::VisitedColor, Red);
    h.SetI32(hdr::NewPageBackImage, -1);
    h.SetAt<std::uint16_t>(hdr::Language, EnglishUS);
}

void TOKWset::NewDocument() {
    DocumentGoing();
    Clear();
    ReturnFreedMemory();

    WriteNewHeaderDefaults(header_, Env());
    CreateDefaultStyles();
    SetSiteOption("index", "index.htm");
    SetSiteOption("cart", "js.js");
    SetCharSet("iso-8859-1");

    if (OnAfterNew) OnAfterNew(*this);
    Modified = false;

    // Sites written on a machine with a Central European, Cyrillic, Greek,
    // Turkish, Hebrew, Arabic, Baltic or Vietnamese code page declare it.
    const int codePage = Env().codePage;
    if (codePage == 1250 || codePage == 1251 || (codePage >= 1253 && codePage <= 1258))
        SetCharSet("windows-" + std::to_string(codePage));
    // Nothing the new document was given counts as a change.
    Modified = false;
}

void TOKWset::TakeCodePageOf(TOKWset& served) {
    if (&served == this) return;
    const bool wasModified = Modified;
    const int codePage = DocumentCodePage(served);
    int charset = served.GetFontCharSet();
    // The default charset stands for the environment's code page, which may
    // not be this hypertext's environment: name the page itself then.
    if (CodePageForCharset(*this, charset) != codePage) charset = CharsetOfCodePage(codePage);
    SetFontCharSet(charset);
    SetCharSet(served.GetCharSet());
    Modified = wasModified;
}

void TOKWset::NewDocumentFor(TOKWset& served) {
    NewDocument();
    TakeCodePageOf(served);
}

std::string TOKWset::GetEditPasswordHash() {
    const bool isProtected = header_.Byte(hdr::EditProtected) != 0;
    if (GetVersion() < 2) return isProtected ? "" : ".";
    if (!isProtected) return ".";
    const std::string field = header_.Str(hdr::EditPassword, 16);
    if (field == EditPasswordMarker) return GetSiteOption("NewPHa_h");
    return PasswordDigest(field);
}

bool TOKWset::SecureEditPassword() {
    if (header_.Byte(hdr::EditProtected) == 0) return false;
    std::string field = header_.Str(hdr::EditPassword, 16);
    if (field.empty() || field == EditPasswordMarker) return false;
    // The clear text was written in the code page the hypertext has now.
    SetEditPasswordDigest(PasswordDigest(field), DocumentCodePage(*this));
    std::fill(field.begin(), field.end(), '\0');
    WipeStr(header_, hdr::EditPassword, 16);
    header_.SetStr(hdr::EditPassword, 16, EditPasswordMarker);
    // The file on disk still holds the clear text until it is saved again.
    Modified = true;
    return true;
}

}  // namespace tavora
