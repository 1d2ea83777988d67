/*
 * Holds the list of export formats and runs each one through the converter it was registered with.
 * Each registering function builds a TExportFormat whose Run closure refers to its converter, and
 * the registry keeps the formats sorted by number in one shared vector. A run opens a TRunScope
 * first, which sorts the pages and lends the converter the run's folder, watermark and progress
 * handler; the closure then does the export. When the scope closes, it gives the handler and
 * watermark back, turns a failed write into a cancelled run and removes folders left empty.
 */
#include "convert/uOKWexpFormats.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "convert/uOKWtoHtml.h"
#include "convert/uOKWtoTxt.h"
#include "convert/uOKWtortf.h"
#include "document/uOKWheader.h"
#include "document/uOKWorder.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "foundation/uflviewCore.h"

namespace tavora {

namespace {

std::vector<TExportFormat>& Formats() {
    // Built on the first call, so registering works at any moment of the start-up. References to
    // elements, iterators and positions hold only until the next Register or Unregister.
    static std::vector<TExportFormat> formats;
    return formats;
}

std::string Key(int number) { return "exp\\" + std::to_string(number); }

// An empty stored string counts as absent and leaves the default in place, so a Largh saved as ""
// loads as "210" again.
void LoadValue(int number, const char* name, std::string& value) {
    const std::string stored = ReadProgramString(Key(number), name);
    if (!stored.empty()) value = stored;
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

void TExportFormatSettings::Load(int number) {
    *this = TExportFormatSettings();
    // The reset above drops values of a format loaded earlier into the same object. This default
    // must come before LoadValue, which changes the folder only when one is stored.
    ExpPathInWindow = DefaultExportFolder();
    LoadValue(number, "expPathInWindow", ExpPathInWindow);
    LoadValue(number, "watermark", Watermark);
    LoadValue(number, "largh", Largh);
    LoadValue(number, "lungh", Lungh);
    LoadValue(number, "top", Top);
    LoadValue(number, "bottom", Bottom);
    LoadValue(number, "sx", Sx);
    LoadValue(number, "dx", Dx);
    LoadValue(number, "runHcp", RunHcp);
    LoadValue(number, "runTitKey", RunTitKey);
    LoadValue(number, "runImg", RunImg);
    LoadValue(number, "runDefaultHcp", RunDefaultHcp);
}

void TExportFormatSettings::Save(int number) const {
    const std::string key = Key(number);
    WriteProgramString(key, "expPathInWindow", ExpPathInWindow);
    WriteProgramString(key, "watermark", Watermark);
    WriteProgramString(key, "largh", Largh);
    WriteProgramString(key, "lungh", Lungh);
    WriteProgramString(key, "top", Top);
    WriteProgramString(key, "bottom", Bottom);
    WriteProgramString(key, "sx", Sx);
    WriteProgramString(key, "dx", Dx);
    WriteProgramString(key, "runHcp", RunHcp);
    WriteProgramString(key, "runTitKey", RunTitKey);
    WriteProgramString(key, "runImg", RunImg);
    WriteProgramString(key, "runDefaultHcp", RunDefaultHcp);
}

// Removing the old entry first keeps numbers unique, and it must happen before the search, because
// erasing would invalidate the position found. Inserting before the first larger number keeps the
// order: with 0, 2 and 5 present, number 3 goes in front of 5.
void TExportFormats::Register(TExportFormat format) {
    auto& formats = Formats();
    Unregister(format.Number);
    const auto at =
        std::find_if(formats.begin(), formats.end(), [&](const TExportFormat& f) { return f.Number > format.Number; });
    formats.insert(at, std::move(format));
}

void TExportFormats::Unregister(int number) {
    auto& formats = Formats();
    formats.erase(
        std::remove_if(formats.begin(), formats.end(), [&](const TExportFormat& f) { return f.Number == number; }),
        formats.end());
}

const std::vector<TExportFormat>& TExportFormats::All() { return Formats(); }

// The closing ";" makes the match exact: "a.C" becomes "*.c;", which is not found inside "*.cpp;".
// When two formats share a pattern the lower number wins, so "*.rtf;" gives the one-file format 2
// and not 3.
int TExportFormats::FindForFile(const std::string& fileName) {
    const auto& formats = Formats();
    const std::string ext = Lower(std::filesystem::path(fileName).extension().string());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (ext.empty() ? formats[i].Number == 0 : formats[i].Patterns.find("*" + ext + ";") != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

// Three passes feed the same filter: the cover page, the stored tree, then every slot by index.
// With live pages 0 to 3, cover 2 and a tree holding 3, 2, 0, the result is 2, 3, 0, 1.
std::vector<std::int32_t> PagesInTreeOrder(TOKWset& set) {
    std::vector<std::int32_t> order;
    std::vector<bool> listed(static_cast<std::size_t>(std::max<std::int32_t>(set.Count(testoHtml), 0)), false);
    const auto add = [&](const TOKWoggetto* page) {
        if (!page || page->IsFree() || page->Kind() != testoHtml || page->Hypertext() != &set) return;
        const auto at = static_cast<std::size_t>(page->Index());
        // Stops a page from being listed twice, such as the cover when the tree holds it too. A
        // negative index turns into a huge unsigned value and fails the range test.
        if (at >= listed.size() || listed[at]) return;
        listed[at] = true;
        order.push_back(page->Index());
    };
    add(set.GetObjectAt(testoHtml, set.GetCoverPage()));
    // Only a stored tree is read: asking for the tree object would make one.
    const std::int32_t treeId = set.Header().I32(hdr::PageTreeId);
    TOKWoggetto* tree = treeId > 0 ? set.GetObject(treeId) : nullptr;
    if (tree && tree->HasMainBlock()) {
        TPageOrder pageTree;
        pageTree.SetLinkedOKWset(&set);
        pageTree.SetObjects(testoHtml);
        pageTree.Reload();
        std::vector<TOKWoggetto*> pages;
        pageTree.GetPagesInOrder(pages);
        for (TOKWoggetto* page : pages) add(page);
    }
    // Picks up the live pages the tree does not mention; those already listed are turned away by
    // the filter.
    for (std::int32_t i = 0; i < set.Count(testoHtml); ++i) add(set.GetObjectAt(testoHtml, i));
    return order;
}

void SortPagesInTreeOrder(TOKWset& set, std::vector<std::int32_t>& pages) {
    const std::vector<std::int32_t> order = PagesInTreeOrder(set);
    const auto rank = [&](std::int32_t index) {
        // An index missing from the order gets the rank order.size(), behind all the others; the
        // stable sort then keeps such indices in the sequence they came in.
        return static_cast<std::size_t>(std::find(order.begin(), order.end(), index) - order.begin());
    };
    std::stable_sort(pages.begin(), pages.end(), [&](std::int32_t a, std::int32_t b) { return rank(a) < rank(b); });
}

namespace {

// The dialog's progress handler and watermark hold while one run lasts. A
// writer that failed (it said why) makes the run one that did not export:
// the dialog stays, and a close question does not take it for a save.
class TRunScope {
public:
    TRunScope(TOKWconv& converter, TExportRun& run)
        : c_(converter), run_(run), progress_(converter.OnExpProgress), watermark_(converter.Watermark) {
        // The sort changes run.Pages itself, so the closure must read the pages after the scope is
        // opened.
        if (run.Set) SortPagesInTreeOrder(*run.Set, run.Pages);
        c_.OnExpProgress = run.Progress;
        // Must run before SetExportPath, which creates the folders: afterwards none would be
        // missing, and the destructor would not know which ones belong to this run.
        made_ = MissingFolders(run.Folder);
        c_.SetExportPath(run.Folder);
        c_.Watermark = run.Watermark;
        c_.WriteFailed = false;
    }
    ~TRunScope() {
        c_.OnExpProgress = std::move(progress_);
        c_.Watermark = std::move(watermark_);
        // Has to come before the clean-up test below, which reads Cancelled to decide whether the
        // new folders go.
        if (c_.WriteFailed) run_.Cancelled = true;
        // A run that failed leaves no folder it made for itself (only
        // empty ones go: a file written there keeps its folder).
        if (run_.Cancelled || std::uncaught_exceptions() > unwinding_) RemoveEmptyFolders(made_);
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    TOKWconv& c_;
    TExportRun& run_;
    TMyExpProgressEvent progress_;
    std::string watermark_;
    std::vector<std::string> made_;
    // The number of exceptions in flight when the scope opens. A higher number in the destructor
    // means this run is being left by a throw, even if the scope was opened during another
    // unwinding.
    int unwinding_ = std::uncaught_exceptions();
};

// Pages still in the old tag set are converted before an RTF export.
void ConvertOldTags(TOKWconv& converter) {
    TOKWset* set = converter.LinkedOKWset();
    if (!set) return;
    const std::int32_t count = set->Count(testoHtml);
    // Goes through every page slot of the linked hypertext, not just the pages chosen for the run.
    for (std::int32_t i = 0; i < count; ++i) {
        converter.ReportProgress(i, count, 0);
        if (auto* page = dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, i)); page && !page->IsFree())
            page->ConvertOldTags();
    }
}

TExportFormat OneFileFormat(const char* caption, int number, const char* patterns, TRvListType type, bool oneFile,
                            const char* extension) {
    TExportFormat format;
    format.Caption = caption;
    format.Number = number;
    format.Patterns = patterns;
    format.ListType = type;
    format.OneFile = oneFile;
    // Every format starts with all rows ticked except number 3, which makes a separate file for
    // each page.
    format.TickAll = number != 3;
    format.MainFileExtension = extension;
    return format;
}

}  // namespace

void RegisterHtmlExportFormat(TOKWtoHtml& converter) {
    TExportFormat format = OneFileFormat("HTML", 0, "*.htm;*.html;", ltHtml, false, "");
    format.HasHtmlOptions = true;
    format.Run = [&converter](TExportRun& run) {
        TRunScope scope(converter, run);
        // GetExpPrefix returns a cached prefix as long as it is not empty, so the current one is
        // stored here to replace any left from earlier.
        if (run.Set) converter.SetExpPrefixCache(run.Set->GetExpPrefix());
        // Files of the user's in the folder are not overwritten unasked.
        if (!converter.AskBeforeOverwriting()) {
            // The return still passes through the destructor of the scope, which sees Cancelled
            // and removes the folders just made for this run, if empty.
            run.Cancelled = true;
            return;
        }
        converter.ExportPages(run.Pages);
        run.Report = converter.NameReport();
        run.Missing = converter.EmptyPictures();
        if (TOKWtoHtml::SiteDomain(converter.ExpDomain).empty()) run.Notes.push_back(SearchWithoutDomainNote);
    };
    TExportFormats::Register(std::move(format));
}

void RegisterRtfExportFormats(TOKWtortf& converter) {
    TExportFormat one =
        OneFileFormat("RTF (Word, Word Perfect, Publisher, ...): one file only", 2, "*.rtf;", ltOneFile, true, ".rtf");
    one.Run = [&converter](TExportRun& run) {
        TRunScope scope(converter, run);
        // The name is stored as given, without the export folder being added, so MainFileName must
        // already contain the folder.
        converter.SetExportFileName(run.MainFileName);
        ConvertOldTags(converter);
        converter.ExportPages(run.Pages);
    };
    TExportFormats::Register(std::move(one));
    TExportFormat many =
        OneFileFormat("RTF (Word, Word Perfect, Publisher, ...): a file per page", 3, "*.rtf;", ltManyFiles, false, "");
    many.Run = [&converter](TExportRun& run) {
        TRunScope scope(converter, run);
        ConvertOldTags(converter);
        TOKWset* set = converter.LinkedOKWset();
        TObjectList files, written;
        for (std::size_t k = 0; set && k < run.Pages.size(); ++k) {
            // ExportPage takes no file name, so the target has to be set again before each page.
            // Without a linked hypertext the loop does not run and nothing is written.
            converter.SetExportFileName(converter.ExportPath() +
                                        converter.RtfFileName(set->GetObjectAt(testoHtml, run.Pages[k])));
            converter.ExportPage(files, written, run.Pages[k]);
            // One page that cannot be written ends the run (the writer said
            // why): the next pages would only say it again.
            if (converter.WriteFailed) break;
            converter.ReportProgress(static_cast<int>(k), static_cast<int>(run.Pages.size()), 1);
        }
    };
    TExportFormats::Register(std::move(many));
}

void RegisterTextExportFormat(TOKWtoTxt& converter) {
    TExportFormat text =
        OneFileFormat("ASCII (Notes,...)", 5, "*.txt;*.asc;*.pas;*.c;*.cpp;*.ini;", ltOneFile, true, ".txt");
    text.Run = [&converter](TExportRun& run) {
        // The scope is opened before the export here too, but no old tags are converted first,
        // unlike in the RTF runs.
        TRunScope scope(converter, run);
        converter.SetExportFileName(run.MainFileName);
        converter.ExportPages(run.Pages);
    };
    TExportFormats::Register(std::move(text));
}

}  // namespace tavora
