// The HTML import driver (one page per file) and the link list that the
// import dialog offers when it follows links from a start page.
#include <QString>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "convert/uOKWhtmlEntities.h"
#include "convert/uOKWimportStyles.h"
#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWhtmlSource.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

// Tagged text the preview stops at.
constexpr std::size_t PreviewChars = 5000;
// Tokens between two progress reports.
constexpr int TokensPerReport = 400;

// The whole file, when it is a regular file of at most maxBytes.
bool ReadWhole(const std::string& path, std::string& bytes, std::uintmax_t maxBytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > maxBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The size is known: one read into a buffer of that size, instead of a
    // buffer grown character by character. A file that grew since it was
    // measured is still read to its end, one that shrank to what it holds.
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() == size && in.peek() != std::ifstream::traits_type::eof())
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void PutInt32(std::string& out, std::int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);  // little-endian, as the document format
    out.append(b, 4);
}

std::string CanonicalOrSame(const std::string& path) {
    std::error_code ec;
    const fs::path canon = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : canon.string();
}

// Whether a page may link to a named place of another page: such a value
// ("other.htm#place") has the file's extension right before its "#". A
// page in UTF-16 is looked at in any case.
bool MayJumpIntoOtherPages(const std::string& raw) {
    if (raw.find('\0') != std::string::npos) return true;
    for (std::size_t at = raw.find('#'); at != std::string::npos; at = raw.find('#', at + 1))
        for (const std::string_view ext : {".htm", ".html", ".txt"}) {
            if (at < ext.size()) continue;
            std::size_t k = 0;
            while (k < ext.size() && std::tolower(static_cast<unsigned char>(raw[at - ext.size() + k])) == ext[k]) ++k;
            if (k == ext.size()) return true;
        }
    return false;
}

}  // namespace

std::int32_t TOKWtoHtml::ImportHtmlFiles(const std::vector<std::string>& files) {
    TOKWset* set = LinkedOKWset();
    if (!set) return 0;
    std::int32_t first = -1;
    std::uint16_t language = Language;
    const int tot = static_cast<int>(files.size());
    const int codePage = DocumentCodePage(*set);
    int unmapped = 0;
    std::vector<std::string> unknownCharsets;  // one message line per page read in a guessed set
    std::map<std::string, std::string> imported;
    const auto cache = std::make_shared<THtmlImportCache>(*set);
    std::vector<std::string> paths, canonical;
    for (const std::string& name : files) {
        paths.push_back(FindFileCaseless(name));
        canonical.push_back(paths.back().empty() ? std::string() : CanonicalOrSame(paths.back()));
        if (!paths.back().empty()) imported.emplace(canonical.back(), name);
    }
    // The places of each page that links of the others jump to are known
    // before any page is made: a page may come before the one linking to it.
    if (tot > 1 && !ImpPreview) {
        for (std::size_t index = 0; index < paths.size(); ++index) {
            std::string raw;
            if (paths[index].empty() || !ReadWhole(paths[index], raw, UINTMAX_MAX) || !MayJumpIntoOtherPages(raw))
                continue;
            THtmlImport scan(*set, this);
            scan.AllowedFolders = AllowedFolders;
            scan.ImportedFiles = &imported;
            scan.Cache = cache;
            scan.PagePath = canonical[index];
            int notHeld = 0;
            std::vector<THtmlLostChar> lostChars;
            std::string source = HtmlSourceToCodePage(raw, codePage, notHeld, nullptr, &lostChars);
            scan.Start(std::move(source), paths[index], ImportRoot, std::move(lostChars));
            scan.ListPlacesOfOtherPages();
        }
    }
    LeftOutFiles.clear();
    std::vector<std::string> notThere;  // files of the list that gave no page
    for (int index = 0; index < tot; ++index) {
        const std::string& name = files[static_cast<std::size_t>(index)];
        const std::string& path = paths[static_cast<std::size_t>(index)];
        std::error_code ec;
        if (path.empty() || !fs::is_regular_file(path, ec)) {
            notThere.push_back(name);
            continue;
        }
        ReportProgress(index, tot, 1);
        std::string raw;
        ReadWhole(path, raw, UINTMAX_MAX);  // a file that cannot be read gives an empty page

        THtmlImport imp(*set, this);
        imp.AllowedFolders = AllowedFolders;
        imp.Language = language;
        imp.ImportedFiles = &imported;
        imp.Cache = cache;
        imp.PagePath = canonical[static_cast<std::size_t>(index)];
        // The page's bytes are handed on, not copied, when they need no
        // conversion.
        THtmlCharset charset;
        std::vector<THtmlLostChar> lostChars;
        std::string source = HtmlSourceToCodePage(std::move(raw), codePage, unmapped, &charset, &lostChars);
        imp.Start(std::move(source), path, ImportRoot, std::move(lostChars));
        // A page whose set was not read from the page itself is named: its
        // text may be wrong without a single "?" to show it.
        // A label no browser knows is named even over text of ASCII alone,
        // which such a set ("utf-7") may read otherwise.
        const bool undeclared =
            charset.source == THtmlCharsetSource::Guessed || charset.source == THtmlCharsetSource::Ascii;
        if (undeclared && !charset.unknown.empty())
            unknownCharsets.push_back(UnknownCharsetMessage(charset.unknown, name, codePage));
        else if (charset.source == THtmlCharsetSource::Guessed)
            unknownCharsets.push_back(GuessedCharsetMessage(name, charset.encoding == heUtf8 ? 0 : codePage));
        int counter = 0;
        try {
            while (!imp.Done()) {
                if (ImpPreview && imp.Out.size() >= PreviewChars) break;
                if (++counter > TokensPerReport) {
                    ReportProgress(index, tot, 10);
                    counter = 0;
                }
                imp.TranslateHtmlToken();
            }
        } catch (...) {
            // What was translated so far stays.
        }
        try {
            imp.Finish();
        } catch (...) {
        }
        language = imp.Language;
        unmapped += imp.Unmapped;
        for (TLeftOutFile& left : imp.LeftOut) {
            left.page = name;
            LeftOutFiles.push_back(std::move(left));
        }

        TOKWtesto* page = NewImportPage();
        if (!page) break;
        CurrentPage = page;
        std::string text = std::move(imp.Out);
        RepairTableMarkup(text);
        text += '\0';
        // The repair works in the text's own buffer: a short page gives back
        // the room its growth left, as the page keeps the text; a long one
        // is not copied again for it.
        if (text.size() < 64 * 1024) text.shrink_to_fit();
        page->SetMainBlock(std::make_unique<TMemoryStream>(std::move(text)));

        std::string second;
        PutInt32(second, static_cast<std::int32_t>(name.size() + 4));
        PutInt32(second, static_cast<std::int32_t>(name.size()));
        second += name;
        second += imp.HeadText.empty() ? std::string(" ") : imp.HeadText;
        page->SetSecondBlock(std::make_unique<TMemoryStream>(second));

        if (imp.BackColor) page->Rec().Set<rec::page::BackColor>(*imp.BackColor);
        if (imp.TextColor) page->Rec().Set<rec::page::TextColor>(*imp.TextColor);
        if (imp.LinkColor) page->Rec().Set<rec::page::LinkColor>(*imp.LinkColor);
        if (imp.VisitedColor) page->Rec().Set<rec::page::VisitedColor>(*imp.VisitedColor);
        if (imp.BackImage) page->Rec().Set<rec::page::BackImage>(*imp.BackImage);
        if (!imp.Title.empty()) page->Rec().SetStr<rec::page::Title>(imp.Title);
        if (!imp.Keywords.empty()) page->SetKeywords(imp.Keywords, nullptr, false);
        if (first < 0) first = page->Index();
    }
    THtmlImport::JumpsToMissingPlacesToPageTops(*cache);
    Language = language;
    set->Modified = set->Modified || first >= 0;
    // Said once for the whole import, as the paste says it. A few of each
    // by name, and how many more: a box of hundreds of lines would hide the
    // rest. The box's details list every one of them.
    std::string lost, details;
    const auto add = [](std::string& to, const std::string& line) { to += (to.empty() ? "" : "\r") + line; };
    constexpr std::size_t named = 5;
    std::vector<std::string> missing;
    for (const std::string& name : notThere)
        missing.push_back(FileNameUnicode(name) + " was not imported: there is no such file.");
    for (std::size_t k = 0; k < std::min(missing.size(), named); ++k) add(lost, missing[k]);
    if (missing.size() > named)
        add(lost, std::to_string(missing.size() - named) + " more files were not imported: there are no such files.");
    for (std::size_t k = 0; k < std::min(unknownCharsets.size(), named); ++k) add(lost, unknownCharsets[k]);
    if (unknownCharsets.size() > named)
        add(lost, std::to_string(unknownCharsets.size() - named) +
                      " more pages were in character sets that cannot be converted or that they do not name.");
    if (unmapped > 0) add(lost, UnmappedImportMessage(unmapped, codePage));
    const TLeftOutMessage leftOut = LeftOutFilesMessage(LeftOutFiles);
    if (!leftOut.text.empty()) add(lost, leftOut.text);
    if (missing.size() > named || unknownCharsets.size() > named || !leftOut.details.empty()) {
        for (const std::string& line : missing) add(details, line);
        for (const std::string& line : unknownCharsets) add(details, line);
        if (!leftOut.details.empty()) add(details, "Files left out of the imported pages:\r" + leftOut.details);
    }
    // In UTF-8 throughout: the files it names keep every letter.
    if (!lost.empty() && !ImpPreview && !QuietImport) ShowWarningUnicode(lost, details);
    return first < 0 ? 0 : first;
}

std::vector<std::string> TOKWtoHtml::FilesOutside(const std::vector<std::string>& files, bool intoNewDocument) {
    std::vector<std::string> found;
    TOKWset* set = LinkedOKWset();
    if (!set) return found;
    // Each page is read by the import itself, into a hypertext that is
    // thrown away: whatever the import takes as a tag or as text (a comment,
    // a script, a title, the content of a text area) is taken so here too,
    // and the files asked about are exactly those the import would read.
    // The hypertext has the code page of the one the pages go into, in
    // which the page's names are read.
    TOKWset scratch(&set->Env());
    scratch.LockOnLoad = false;
    const auto restart = [&] {
        if (intoNewDocument)
            scratch.NewDocument();
        else
            scratch.NewDocumentFor(*set);
    };
    restart();
    const int codePage = DocumentCodePage(scratch);
    const auto cache = std::make_shared<THtmlImportCache>(scratch);
    for (const std::string& name : files) {
        const std::string path = FindFileCaseless(name);
        std::string raw;
        std::error_code ec;
        if (path.empty() || !fs::is_regular_file(path, ec) || !ReadWhole(path, raw, UINTMAX_MAX)) continue;
        THtmlImport survey(scratch, this);
        survey.AllowedFolders = AllowedFolders;
        survey.Cache = cache;
        survey.SurveyOutside = &found;
        survey.TruncationShown = true;  // the import says it, if the user goes on
        int notHeld = 0;
        std::vector<THtmlLostChar> lostChars;
        std::string source = HtmlSourceToCodePage(std::move(raw), codePage, notHeld, nullptr, &lostChars);
        survey.Start(std::move(source), path, ImportRoot, std::move(lostChars));
        try {
            while (!survey.Done()) survey.TranslateHtmlToken();
        } catch (...) {
            // What the import reads before it fails is what it would ask about.
        }
        // The pages' objects go with each page; the hypertext stays empty.
        restart();
    }
    return found;
}

namespace {

// The folders of files, each once, in the order met; a folder inside
// another of the list is left out, since allowing a folder allows what it
// holds.
std::vector<std::string> OutermostFolders(const std::vector<std::string>& files) {
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        const std::string folder = fs::path(file).parent_path().string();
        if (folder.empty()) continue;
        if (std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return PathInside(f, folder); }))
            continue;
        folders.erase(
            std::remove_if(folders.begin(), folders.end(), [&](const std::string& f) { return PathInside(folder, f); }),
            folders.end());
        folders.push_back(folder);
    }
    return folders;
}

}  // namespace

bool TOKWtoHtml::AskToAllowFilesOutside(const std::vector<std::string>& files, bool intoNewDocument) {
    AllowedFolders.clear();
    const std::vector<std::string> outside = FilesOutside(files, intoNewDocument);
    if (outside.empty()) return true;
    const std::vector<std::string> folders = OutermostFolders(outside);
    // A long list would make a box taller than the screen: the first ones by
    // name, and how many more.
    constexpr std::size_t named = 10;
    const auto list = [&](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t k = 0; k < names.size() && k < named; ++k) text += "\r" + FileNameUnicode(names[k]);
        if (names.size() > named) text += "\rand " + std::to_string(names.size() - named) + " more.";
        return text;
    };
    // The files by name: a page that reaches for a key or a password file
    // shows it here before anything is read.
    std::string text = "The pages name " + std::to_string(outside.size()) + (outside.size() == 1 ? " file" : " files") +
                       " outside the folders the import may read:" + list(outside);
    // Yes lets in whatever lies below the folders, which the question says.
    const std::string purpose = " for this import, so that they come in like the others?";
    if (folders.size() == 1)
        text += "\r\rAllow the folder " + FileNameUnicode(folders.front()) + ", and the folders in it," + purpose;
    else
        text += "\r\rAllow these " + std::to_string(folders.size()) + " folders, and the folders in them," + purpose +
                list(folders);
    text += "\rYes: allow. No: import the pages without them. Cancel: import nothing.";
    // Enter neither lets a page read outside its folder nor loses a picture.
    const int answer = AskYesNoCancelUnicode(text, idCancel);
    if (answer == idCancel) return false;
    if (answer == idYes) AllowedFolders = folders;
    return true;
}

void TOKWtoHtml::ScanFileLinks(const std::string& fileName, const std::string& root, std::vector<std::string>& found,
                               TSourcePaths* paths) {
    TSourcePaths own;
    TSourcePaths& lookup = paths ? *paths : own;
    std::string bytes;
    if (!ReadWhole(fileName, bytes, MaxHtmlImportBytes)) return;
    // Names are looked up as the file system spells them (UTF-8): a page that
    // declares or marks its encoding is brought into UTF-8 first, one that
    // declares nothing is scanned as it is.
    bytes = HtmlSourceToUtf8(bytes);
    const std::string folder = FolderOf(fileName);
    std::string base;
    THtmlAttrList attr;
    std::size_t at = 0;
    while ((at = bytes.find('<', at)) != std::string::npos) {
        // A "<" before anything but a letter starts no tag that could link.
        const char first = at + 1 < bytes.size() ? bytes[at + 1] : '\0';
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
            ++at;
            continue;
        }
        const std::size_t end = ScanTagAttributes(bytes, at + 1, attr);
        std::size_t stop = at + 1;
        while (stop < bytes.size() && bytes[stop] != ' ' && bytes[stop] != '>' &&
               static_cast<unsigned char>(bytes[stop]) > 32)
            ++stop;
        std::string name = bytes.substr(at + 1, stop - at - 1);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        at = end > at ? end + 1 : at + 1;
        if (attr.Has("HREF") && name == "BASE") {
            base = attr.Get("HREF");
            std::string lower = base;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Only a folder inside the import root may become the base.
            if (lower.find("http:") != std::string::npos || lookup.Resolve(root, folder, base).empty()) base.clear();
            continue;
        }
        std::string value = attr.Get("HREF");
        if (value.empty()) value = attr.Get("SRC");
        if (value.empty()) continue;
        const std::string path = lookup.Resolve(root, folder, base + value);
        if (path.empty()) continue;
        std::string ext = fs::path(path).extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".htm" || ext == ".html" || ext == ".txt") found.push_back(path);
    }
}

void TOKWtoHtml::ListLinkedFiles(const std::string& startFile, std::vector<std::string>& list,
                                 const std::function<void()>& progress, int levels) {
    if (levels < 1 || startFile.empty()) return;
    levels = std::min(levels, MaxLinkLevels);
    const std::string start = CanonicalOrSame(startFile);
    const std::string root = CanonicalFolder(FolderOf(start));
    if (root.empty()) return;
    std::set<std::string> visited;
    for (const std::string& entry : list) visited.insert(CanonicalOrSame(entry));
    TSourcePaths paths;
    std::size_t added = 0;
    std::vector<std::string> level{start};
    // Level 0 is the start page; pages `levels` links away are the last listed.
    for (int step = 0; step <= levels && !level.empty(); ++step) {
        std::vector<std::string> next;
        std::set<std::string> queued;
        for (const std::string& file : level) {
            if (progress) progress();
            if (!visited.insert(file).second) continue;
            if (file != start) {
                std::error_code ec;
                if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > MaxHtmlImportBytes) continue;
                if (added >= MaxLinkedPages) return;
                list.push_back(file);
                ++added;
            }
            if (step == levels) continue;  // their links lead past the last level
            std::vector<std::string> found;
            ScanFileLinks(file, root, found, &paths);
            for (std::string& f : found)
                if (!visited.count(f) && queued.insert(f).second) next.push_back(std::move(f));
        }
        level = std::move(next);
    }
}

}  // namespace tavora
