// The site drivers and the shared files of an export: the whole site, all
// pages for publishing, one page, the style sheet, the search page and the
// cart script. The drivers build the name table first (TNameTableScope),
// write every file through ExportTarget and the platform's atomic writer
// (a file is complete before it takes its place; a driver's files are synced
// together when it ends), and take the shared file
// names from StyleSheetName, ScriptFileName and SearchPageName.
#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "convert/uOKWhtmlText.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "foundation/uDataFolders.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uSafePath.h"
#include "platform/Desktop.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

constexpr const char* SearchTemplateName = "Utils/search-ondix.htm";
constexpr const char* ScriptTemplateFolder = "HtmlTemplates";
constexpr const char* DefaultScriptName = "js.js";
constexpr unsigned NewFileMode = UserFileMode;

// Lets the window repaint between pages of a long export.
void ProcessPendingMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void MakeFolder(const std::string& folder) {
    std::error_code ec;
    if (folder.size() > 1) fs::create_directories(fs::path(folder), ec);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text, split at CR LF, CR or LF; a final line break ends the
// last line rather than starting an empty one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// A style name inside "/* ... */" must not end the comment.
std::string CommentSafe(std::string text) {
    std::string::size_type at;
    while ((at = text.find("*/")) != std::string::npos) text.replace(at, 2, "* /");
    return text;
}

// A font face inside "font-family:\"...\";" must not end the string, the
// declaration or the rule: quotes, ";", braces, "\" and control bytes go.
std::string FontFaceSafe(const std::string& face) {
    std::string out;
    for (const char c : face) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == ';' || c == '{' || c == '}' || c == '\\' || u < 32 || u == 127) continue;
        out += c;
    }
    return out;
}

// A colour option: decimal, or hexadecimal after "$" or "0x"; `def` when it
// is none of these.
std::uint32_t ColorOption(const std::string& text, std::uint32_t def) {
    std::string t = TrimBlanks(text);
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        t.erase(0, 1);
        base = 16;
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t.erase(0, 2);
        base = 16;
    }
    if (t.empty()) return def;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(t.c_str(), &end, base);
    if (*end != '\0' || value > 0xFFFFFFFFull) return def;
    return static_cast<std::uint32_t>(value);
}

// The cart field name of a custom line: letters and digits kept, everything
// else "_".
std::string CustomFieldName(const std::string& line) {
    std::string out;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        out += std::isalnum(u) && u < 128 ? c : '_';
    }
    return out;
}

// The last component of a name that may carry "/" or "\" folders.
std::string BareFileName(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// ---- the shared files ------------------------------------------------------------

// Why a name below the export folder was refused.
static std::string RefusedReason(const std::string& folder, const std::string& name) {
    std::string safe;
    if (!SafeRelativeName(name, &safe)) return "refused: " + name + " is not a plain file name";
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::size_t from = 0;
    while (from <= safe.size()) {
        const std::size_t slash = safe.find('/', from);
        const std::string part = safe.substr(0, slash);
        const fs::path at = fs::path(path) / part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (fs::is_symlink(status)) {
            // Where the link leads, also when nothing is there, as the kernel
            // would follow it.
            std::error_code ignored;
            const fs::path target = fs::weakly_canonical(fs::path(FollowLinks(at.string())), ignored);
            const fs::path root = fs::weakly_canonical(fs::path(path), ignored);
            const std::string t = target.generic_string(), r = root.generic_string() + "/";
            const bool inside = t.compare(0, r.size(), r) == 0;
            return "refused: " + part + " is a link" +
                   (inside ? std::string(" (links are not followed)") : std::string(" to a file outside the folder"));
        }
        if (slash != std::string::npos && fs::exists(status) && !fs::is_directory(status))
            return "refused: " + part + " is not a folder";
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return "refused: " + safe + " cannot be made in the folder";
}

bool TOKWtoHtml::WriteExportFile(const std::string& name, std::string_view bytes, std::string* path) {
    writeError_.clear();
    // A file of the user's that this export was told to keep.
    if (keep_.count(name) != 0) {
        if (path) *path = ExportPath() + name;
        return true;
    }
    // The batch lists a folder when it comes to it: a name it found free or
    // a regular file there is not looked up again for a link.
    const std::string target =
        batch_ ? SafeJoin(ExportPath(), name, true, [this](const std::string& p) { return batch_->IsKnownNoLink(p); })
               : ExportTarget(name);
    const std::string where = target.empty() ? ExportPath() + name : target;
    if (path) *path = where;
    if (target.empty()) {
        writeError_ = RefusedReason(ExportPath(), name) + " (writing " + where + ")";
        WriteFailed = true;
        return false;
    }
    errno = 0;
    if (WriteWholeFile(target, bytes)) {
        if (recordWritten_) written_.push_back({name, target});
        return true;
    }
    const int error = errno ? errno : EIO;
    // A batch writing behind names the file that failed, which may be an
    // earlier one.
    const std::string failed = batch_ ? batch_->FailedPathSoFar() : std::string();
    writeError_ = std::string(std::strerror(error)) + " writing " + (failed.empty() ? where : failed);
    WriteFailed = true;
    return false;
}

void TOKWtoHtml::WriteExportFileOrFail(const std::string& name, std::string_view bytes) {
    if (!WriteExportFile(name, bytes)) throw std::runtime_error(writeError_);
}

bool TOKWtoHtml::WriteWholeFile(const std::string& path, std::string_view bytes) {
    const TAtomicWrite result =
        batch_ ? batch_->Write(path, bytes, NewFileMode) : WriteFileAtomically(path, bytes, NewFileMode);
    return result == TAtomicWrite::Written;
}

// One batch of written files for a driver run; a driver called inside
// another shares the outer one. Finish makes the files durable and reports
// a failed sync with the folder's name.
class TWriteBatchScope {
public:
    explicit TWriteBatchScope(TOKWtoHtml& converter)
        : converter_(converter), batch_(converter.ExportPathIsScratch() ? TDurability::Scratch : TDurability::Durable) {
        if (!converter_.batch_) {
            converter_.batch_ = &batch_;
            owns_ = true;
            // The pages are made while the files before them are written.
            batch_.WriteBehind(WriterThreads);
        }
    }
    ~TWriteBatchScope() {
        if (owns_) converter_.batch_ = nullptr;
    }
    TWriteBatchScope(const TWriteBatchScope&) = delete;
    TWriteBatchScope& operator=(const TWriteBatchScope&) = delete;

    // The files handed to the batch that are not there (see the batch); known
    // once Finish has run.
    const std::vector<std::string>& NotWritten() const { return batch_.NotWritten(); }

    void Finish() {
        if (!owns_) return;
        converter_.batch_ = nullptr;
        owns_ = false;
        if (!batch_.Finish()) {
            const int error = errno ? errno : EIO;
            if (batch_.FailedWriting())
                throw std::runtime_error(std::string(std::strerror(error)) + " writing " + batch_.FailedPath());
            throw std::runtime_error(std::string(std::strerror(error)) + " making " + batch_.FailedPath() +
                                     " safe on the disk");
        }
    }

private:
    // A new file costs the system two to three times what its page costs
    // to make; three threads keep up with the making.
    static constexpr unsigned WriterThreads = 3;
    TOKWtoHtml& converter_;
    TAtomicWriteBatch batch_;
    bool owns_ = false;
};

std::string TOKWtoHtml::CssLength(std::int32_t pixels, std::uint8_t unit) {
    const auto u = unit <= umPixel ? static_cast<TUnitOfMeasure>(unit) : umPixel;
    const float value = ConvertUnit(umPixel, u, static_cast<float>(pixels));
    const long rounded = std::lrint(static_cast<double>(value));  // half to even
    return std::to_string(rounded) + std::string(CssUnitNames[u]);
}

std::string TOKWtoHtml::StyleSheetText() {
    namespace st = rec::style;
    std::string css = std::string(OwnStyleSheetSignature) + "\n\n";
    TOKWset* set = LinkedOKWset();
    if (!set) return css;
    const std::int32_t count = set->Count(stileParagrafo);
    for (std::int32_t i = 0; i < count; ++i) {
        TOKWoggetto* style = set->GetObjectAt(stileParagrafo, i);
        if (!style || style->IsFree()) continue;
        const TObjectRecord& r = style->Rec();
        const std::string n = std::to_string(i);
        const std::uint8_t unit = r.Get<st::Unit>();
        const std::uint8_t bits = r.Get<st::StyleBits>();
        css += "/* " + CommentSafe(r.GetStr<st::Name>()) + " */\ndiv.s" + n + " {\n";
        css += "\tfont-family:\"" + FontFaceSafe(r.GetStr<st::FontName>()) + "\";\n";
        css += "\tfont-size:" + std::to_string(r.Get<st::Size>()) + "pt;\n";
        css += "\tcolor:#" + ColorToHex(r.Get<st::Color>()) + ";\n";
        if (bits & 2) css += "\tfont-style:italic;\n";
        if (bits & 1) css += "\tfont-weight:bold;\n";
        if (bits & 4)
            css += "\ttext-decoration:underline;\n";
        else if (bits & 8)
            css += "\ttext-decoration:line-through;\n";
        if (r.Get<st::LineHeight>() != -32000)
            css += "\tline-height:" + CssLength(r.Get<st::LineHeight>(), unit) + ";\n";
        css += "\tmargin-left:" + CssLength(r.Get<st::LeftIndent>(), unit) + ";\n";
        css += "\tmargin-right:" + CssLength(r.Get<st::RightIndent>(), unit) + ";\n";
        css += "\tmargin-top:" + CssLength(r.Get<st::SpaceBefore>(), unit) + ";\n";
        css += "\tmargin-bottom:" + CssLength(r.Get<st::SpaceAfter>(), unit) + ";\n";
        css += "\ttext-indent:" + CssLength(r.Get<st::FirstIndent>(), unit) + ";\n";
        const std::uint8_t align = r.Get<st::Alignment>();
        css += "\ttext-align:" + std::string(HtmlAlignNames[align < HtmlAlignNames.size() ? align : 0]) + ";\n";
        switch (r.Get<st::Numbering>()) {
            case 6: css += "\tlist-style-type:decimal;"; break;
            case 10: css += "\tlist-style-type:disc;"; break;
            default: css += "\tlist-style-type:none;"; break;
        }
        css += "\t}\n";
        const std::uint8_t link = r.Get<st::LinkStyle>();
        css += "a.s" + n + " {\n\tcolor:#" + ColorToHex(r.Get<st::LinkColor>()) + ";\n";
        if (r.Get<st::LinkSize>() > 0) css += "\tfont-size:" + std::to_string(r.Get<st::LinkSize>()) + "pt;\n";
        if (link & 2) css += "\tfont-style:italic;\n";
        if (link & 1) css += "\tfont-weight:bold;\n";
        if (!(link & 4))
            css += "\ttext-decoration:none;\n";
        else if (link & 8)
            css += "\ttext-decoration:line-through;\n";
        css += "\t}\n";
    }
    return css;
}

void TOKWtoHtml::WriteStyleSheet() {
    std::string text;
    if (TOKWset* set = LinkedOKWset()) {
        // Objects the added rules name are not collected for copying.
        int flags = 0;
        THtmlContext ctx;
        text = ExpandRefs(set->GetSiteOption("css-add"), flags, ctx);
        if (!text.empty()) text += '\n';
    }
    text += StyleSheetText();
    WriteExportFileOrFail(StyleSheetName(), text);
}

std::string TOKWtoHtml::SiteDomain(const std::string& address) {
    std::string domain;
    if (const auto www = address.find("www."); www != std::string::npos)
        domain = address.substr(www);
    else if (const auto p = address.find("://"); p != std::string::npos)
        domain = address.substr(p + 3);  // "https://" too, not only "http://" and "ftp://"
    if (!domain.empty() && domain.back() == '/') domain.pop_back();
    return domain;
}

std::string TOKWtoHtml::SearchPageTemplate() { return FindDataFile(SearchTemplateName); }
std::string TOKWtoHtml::DefaultScriptTemplate() {
    return FindDataFile(std::string(ScriptTemplateFolder) + "/" + DefaultScriptName);
}

std::string TOKWtoHtml::SearchPageText(const std::string& domain) {
    // Without a domain of its own the page searches no other site's: the
    // search is then not limited to a site (the export says so).
    const std::string d = SiteDomain(domain);
    const std::string path = SearchPageTemplate();
    std::string text;
    if (path.empty() || !fs::is_regular_file(fs::path(path))) {
        text = "File not found: " + (path.empty() ? DataFolders().back() + SearchTemplateName : path);
    } else {
        text = JoinCrLf(SplitLines(ReadWholeFile(path)));
    }
    // The domain stands in an attribute and in text: it must not end either.
    ReplaceAll(text, "!RefD", EncodeHtmlValue(d));
    ReplaceAll(text, "!RefL", EncodeHrefPath(StyleSheetName()));
    return WithSiteCharset(std::move(text));
}

void TOKWtoHtml::WriteSearchPage() { WriteExportFileOrFail(SearchPageName, SearchPageText(ExpDomain)); }

std::string TOKWtoHtml::ScriptText() {
    TOKWset* set = LinkedOKWset();
    if (!set) return {};
    // Only a template of the data folders is read: the document names it,
    // it does not choose a file anywhere on the disk.
    std::string name = set->GetSiteOption("cart");
    if (name.empty()) name = DefaultScriptName;
    const std::string bare = BareFileName(name);
    const std::string folder = std::string(ScriptTemplateFolder) + "/";
    std::string path = SafeRelativeName(bare) ? FindDataFile(folder + bare) : std::string();
    std::string text;
    if (path.empty() || !fs::is_regular_file(fs::path(path))) {
        const std::string def = DefaultScriptTemplate();
        if (!def.empty()) {
            if (AskYesNo("File not found: " + name + " " + "Replace with: " + FileNameText(def) + "?") == idYes) {
                set->SetSiteOption("cart", DefaultScriptName);
                path = def;
            } else {
                return "{}\r\n";
            }
        } else {
            ShowError("File not found: " + name + "\n" +
                      "File not found: " + FileNameText(DataFolders(ScriptTemplateFolder).back() + DefaultScriptName));
            return {};
        }
    }
    int flags = 0;
    THtmlContext ctx;
    const std::string script = ExpandRefs(ReadWholeFile(path), flags, ctx);

    std::string email = set->GetSiteOption("cartemail");
    if (email.empty()) email = std::string("mailto:") + PlaceholderCartMail;
    std::string lower = email.substr(0, 7);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool isMail = lower == "mailto:";
    text = "var sendto='" + EncodeJsString(email) + "';\n";
    text += "var faxto='" + EncodeJsString(set->GetSiteOption("cartfax")) + "';\n";
    text += "var colpari='#" + ColorToHex(ColorOption(set->GetSiteOption("cartcolp"), 0xFFF080)) + "';\n";
    text += "var coldisp='#" + ColorToHex(ColorOption(set->GetSiteOption("cartcold"), 0xFFE080)) + "';\n";
    text += std::string("var ismail=") + (isMail ? "true;\n" : "false;\n");
    text += "var rmk='" + EncodeJsString(set->GetSiteOption("cartRemark")) + "';\n";
    text += script;

    const std::size_t marker = text.find("//###custom###");
    if (marker != std::string::npos) {
        std::string custom;
        for (const std::string& line : SplitLines(set->GetSiteOption("cartCustom")))
            custom += "    write(\"" + EncodeJsString(line) + " <input name=idcustom_" + CustomFieldName(line) +
                      " ><br>\")\n";
        text.replace(marker, std::string_view("//###custom###").size(), custom);
    }
    return JoinCrLf(SplitLines(text));
}

void TOKWtoHtml::ExportJS() {
    MakeFolder(ExportPath());
    if (!LinkedOKWset()) {
        ShowError("LinkedOKWset NIL in ExportJS");
        return;
    }
    WriteExportFileOrFail(ScriptFileName(), ScriptText());
}

// ---- the drivers ---------------------------------------------------------------------

void TOKWtoHtml::WritePageFile(TOKWoggetto& page, const std::string& name, TObjectList* linked, TObjectList& files,
                               TWriterMode mode) {
    TMemoryStream stream;
    WritePage(page, stream, linked, files, mode);
    WriteExportFileOrFail(name, stream.Bytes());
}

void TOKWtoHtml::WriteSharedFiles() {
    MakeFolder(ExportPath());
    WriterMode = wmPage;
    WriteStyleSheet();
    WriteSearchPage();
}

bool TOKWtoHtml::WriteMainPage(TOKWoggetto* page, int k, int total, TObjectList* linked, TObjectList& files) {
    if (!page || page->IsFree()) return false;
    ReportProgress(k, total, 1);
    ProcessPendingMessages();
    const std::string name = PageFileName(page, wmPage);
    if (name.empty()) return false;
    WriterMode = wmPage;
    WritePageFile(*page, name, linked, files, wmPage);
    return true;
}

void TOKWtoHtml::WriteLinkedPages(TObjectList& linked, TObjectList& files, TObjectList* written, bool warnOnly) {
    // Pages written here add no further frame pages: the list only grows
    // while phase 1 runs.
    for (std::size_t k = 0; k < linked.size(); ++k) {
        TOKWoggetto* object = linked[k];
        if (!object || object->IsFree()) continue;
        ReportProgress(static_cast<int>(k), static_cast<int>(linked.size()), 2);
        ProcessPendingMessages();
        if (object->Kind() == internetLink || object->Kind() == speclink) continue;
        const std::string name = PageFileName(object, wmVariant);
        if (name.empty()) continue;
        try {
            WriterMode = wmVariant;
            WritePageFile(*object, name, nullptr, files, wmVariant);
            if (written) AddOnce(*written, object);
        } catch (const std::exception& e) {
            if (warnOnly)
                ShowWarning("Warning: " + object->GetName() + " (" + object->GetDescription() + ")");
            else if (!written)
                ShowInfo(e.what());
            else
                throw;
        }
    }
    WriterMode = wmPage;
}

void TOKWtoHtml::CopyDataFiles(TObjectList& files) {
    WriterMode = wmData;
    for (std::size_t k = 0; k < files.size(); ++k) {
        TOKWoggetto* object = files[k];
        if (!object || object->IsFree()) continue;
        ReportProgress(static_cast<int>(k), static_cast<int>(files.size()), 3);
        const std::string name = PageFileName(object, wmData);
        if (name.empty() || keep_.count(name) != 0) continue;
        // An object without any data (none in memory, in the document or in
        // an outside file) has nothing to copy.
        if (!object->HasMainBlock() && object->ExternalFileName.empty()) continue;
        // The data goes the way of the pages: refused at a link, left alone
        // where the same bytes are there already, and a failure ends the
        // export naming the file.
        TMemoryStream data;
        std::vector<std::string> errors;
        errno = 0;
        // Data the document file no longer holds (another program wrote over
        // the file) comes back empty and only noted for the next save: here
        // that would be an empty picture or file on the site, exported as if
        // nothing had happened.
        TOKWset* set = LinkedOKWset();
        const std::size_t lostBefore = set ? set->LostData.size() : 0;
        object->WriteMainBlock(data, 0, errors);
        if (set && set->LostData.size() > lostBefore) {
            set->LostData.resize(lostBefore);
            errors.push_back("The data of " + object->GetName() + " can no longer be read from " + set->OKWFileName +
                             ": another program changed that file while it was open");
        }
        if (!errors.empty()) throw std::runtime_error(errors.front() + " (copying " + name + ")");
        // A picture without bytes (its data lost to an earlier save) makes
        // an empty file that no browser shows: the site is not whole.
        if (data.Size() == 0 && (object->Kind() == immagine || object->Kind() == immagineNew))
            emptyPictures_.push_back(object->GetName() + " (" + name + ")");
        WriteExportFileOrFail(name, data.Bytes());
    }
    WriterMode = wmPage;
}

// ---- files of earlier exports ----------------------------------------------------------

namespace {

// The list, in the export folder, of the files this hypertext's exports
// wrote there: "document " and the document's file on the first line, then
// one name a line. A dot file: web servers and listings leave it out.
constexpr const char* WrittenListName = ".tavora-export";

struct TWrittenList {
    std::string document;
    std::set<std::string> names;
};

TWrittenList ReadWrittenList(const std::string& folder) {
    TWrittenList list;
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(folder + WrittenListName));
    if (lines.empty() || lines[0].rfind("document", 0) != 0) {
        list.document = "\n";  // no list: no document's
        return list;
    }
    list.document = lines[0].size() > 9 ? lines[0].substr(9) : std::string();
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty()) list.names.insert(lines[i]);
    return list;
}

}  // namespace

std::vector<std::string> TOKWtoHtml::ForeignFiles() {
    std::vector<std::string> foreign;
    TOKWset* set = LinkedOKWset();
    if (!set) return foreign;
    TNameTableScope names(*this);
    const std::string folder = ExportPath();
    const TWrittenList list = ReadWrittenList(folder);
    const bool ours = list.document == set->OKWFileName;
    std::set<std::string> candidates = {SearchPageName, StyleSheetName(), ScriptFileName()};
    for (const TOggettiHel kind : {testoHtml, immagine, genLink})
        for (std::int32_t i = 0; i < set->Count(kind); ++i) {
            TOKWoggetto* object = set->GetObjectAt(kind, i);
            if (!object || object->IsFree()) continue;
            candidates.insert(PageFileName(object, wmPage));
            if (kind == testoHtml) {
                candidates.insert(PageFileName(object, wmVariant));
                candidates.insert(RedirectFileName(object));
            }
        }
    for (const std::string& name : candidates) {
        if (name.empty() || (ours && list.names.count(name) != 0)) continue;
        const std::string path = folder + name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(fs::path(path), ec))) continue;
        // A page an earlier export wrote names its hypertext inside.
        std::int32_t page = 0;
        std::string document;
        ReadPageMarker(path, page, document);
        if (!document.empty() && document == set->OKWFileName) continue;
        foreign.push_back(name);
    }
    return foreign;
}

bool TOKWtoHtml::AskBeforeOverwriting() {
    keep_.clear();
    MakeFolder(ExportPath());
    const std::vector<std::string> foreign = ForeignFiles();
    if (foreign.empty()) return true;
    std::string text = "These files in " + ExportPath() + " were not written by an export of this hypertext:\r\n";
    const std::size_t shown = std::min<std::size_t>(foreign.size(), 20);
    for (std::size_t i = 0; i < shown; ++i) text += "    " + foreign[i] + "\r\n";
    if (foreign.size() > shown) text += "    ... and " + std::to_string(foreign.size() - shown) + " more\r\n";
    text += "\r\nYes: replace them. No: keep them and export everything else. Cancel: export nothing.";
    // Enter keeps the user's files: No still exports everything else.
    switch (AskYesNoCancel(text, idNo)) {
        case idYes: return true;
        case idNo: keep_.insert(foreign.begin(), foreign.end()); return true;
        default: return false;
    }
}

std::set<std::string> TOKWtoHtml::EarlierWrittenNames() {
    TOKWset* set = LinkedOKWset();
    TWrittenList list = ReadWrittenList(ExportPath());
    if (!set || list.document != set->OKWFileName) list.names.clear();
    return list.names;
}

bool TOKWtoHtml::WriteWrittenList(std::set<std::string> names) {
    TOKWset* set = LinkedOKWset();
    if (!set) return true;
    for (const auto& [name, path] : written_) names.insert(name);
    std::string text = "document " + set->OKWFileName + "\n";
    for (const std::string& name : names) text += name + "\n";
    // Written and refused as every other file of the export, with the same
    // reasons; the list does not list itself.
    const bool record = recordWritten_;
    recordWritten_ = false;
    const bool written = WriteExportFile(WrittenListName, text);
    recordWritten_ = record;
    return written;
}

void TOKWtoHtml::ExportPages(const std::vector<std::int32_t>& pages) {
    TNameTableScope names(*this);
    // The files the user chose to keep hold for this export only.
    struct TListScope {
        TOKWtoHtml& c;
        ~TListScope() {
            c.recordWritten_ = false;
            c.written_.clear();
            c.keep_.clear();
        }
    } listScope{*this};
    recordWritten_ = true;
    written_.clear();
    emptyPictures_.clear();
    WriteFailed = false;
    // What earlier exports listed, read before this one writes the list
    // (perhaps before it fails).
    const std::set<std::string> earlier = EarlierWrittenNames();
    std::string failure;
    std::set<std::string> notWritten;
    {
        TWriteBatchScope batch(*this);
        try {
            WriteSharedFiles();
            TObjectList linked, files;
            TOKWset* set = LinkedOKWset();
            for (std::size_t k = 0; set && k < pages.size(); ++k) {
                TOKWoggetto* page = set->GetObjectAt(testoHtml, pages[k]);
                if (WriteMainPage(page, static_cast<int>(k), static_cast<int>(pages.size()), &linked, files) &&
                    WriteRedirectPage(*page, ExportPath()).empty() && !writeError_.empty())
                    throw std::runtime_error(writeError_);
            }
            WriteLinkedPages(linked, files, nullptr, false);
            CopyDataFiles(files);
            ExportJS();
            if (!WriteWrittenList(earlier)) throw std::runtime_error(writeError_);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        try {
            batch.Finish();
        } catch (const std::exception& e) {
            if (failure.empty()) failure = e.what();
        }
        notWritten.insert(batch.NotWritten().begin(), batch.NotWritten().end());
    }
    if (failure.empty()) return;
    // The files this export did write are listed all the same, so that the
    // next export knows them as its own; the ones that failed, and those
    // left unwritten after a failure, are not.
    std::erase_if(written_, [&](const auto& entry) { return notWritten.count(entry.second) != 0; });
    WriteWrittenList(earlier);
    throw std::runtime_error(failure);
}

void TOKWtoHtml::ExportAllPages(TObjectList& files) {
    TNameTableScope names(*this);
    TWriteBatchScope batch(*this);
    WriteSharedFiles();
    TObjectList linked;
    TOKWset* set = LinkedOKWset();
    for (std::int32_t i = 0; set && i < set->Count(testoHtml); ++i)
        WriteMainPage(set->GetObjectAt(testoHtml, i), i, set->Count(testoHtml), &linked, files);
    WriteLinkedPages(linked, files, nullptr, true);
    ExportJS();
    batch.Finish();
}

void TOKWtoHtml::ExportPage(TObjectList& files, TObjectList& written, std::int32_t pageIndex) {
    TNameTableScope names(*this);
    TWriteBatchScope batch(*this);
    WriteSharedFiles();
    TObjectList linked;
    TOKWset* set = LinkedOKWset();
    TOKWoggetto* page = set ? set->GetObjectAt(testoHtml, pageIndex) : nullptr;
    if (WriteMainPage(page, 1, 1, &linked, files)) AddOnce(written, page);
    WriteLinkedPages(linked, files, &written, false);
    ExportJS();
    batch.Finish();
}

}  // namespace tavora
