// The formats the export dialog offers, kept in one registry: each format
// says which file names it takes, how its page list and destination look,
// and runs its own export. The dialog lists what the registry holds and
// never switches on a format itself; a converter registers its format when
// the program starts.
//
// Also the settings the dialog keeps per format under "exp\" + number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/uOKWconv.h"

namespace tavora {

// What the export list shows for a format: a site (shared files, sizes,
// names, images and files), or pages only.
enum TRvListType { ltHtml, ltOneFile, ltManyFiles };

// The settings kept under "exp\" + the format number. The dialog edits only
// the folder; the others are loaded and written back as they were, and the
// watermark goes into every export.
struct TExportFormatSettings {
    std::string ExpPathInWindow;  // destination folder, with a trailing "/"
    std::string Watermark;
    std::string Largh = "210", Lungh = "297";
    std::string Top = "15", Bottom = "15", Sx = "15", Dx = "15";
    std::string RunHcp = "1", RunTitKey = "0", RunImg = "0", RunDefaultHcp = "1";

    // Reads the values of format `number`; absent ones keep the defaults
    // (the folder: DefaultExportFolder()).
    void Load(int number);
    void Save(int number) const;
};

class TOKWset;
class TOKWtoHtml;
class TOKWtortf;
class TOKWtoTxt;

// What one export run gets from the dialog.
struct TExportRun {
    TOKWset* Set = nullptr;
    std::string Folder;               // the destination, with a trailing "/"
    std::string MainFileName;         // one-file formats: Folder + the main file's name
    std::vector<std::int32_t> Pages;  // the ticked pages' indices, in page tree order
    std::string Watermark;
    TMyExpProgressEvent Progress;
    // Filled by the run: lines about names that could not be used.
    std::vector<std::string> Report;
    // Set by the run when the user cancelled it before anything was written.
    bool Cancelled = false;
    // Filled by the run: other things the user should know about the result.
    std::vector<std::string> Notes;
    // Filled by the run: what the written files lack (pictures without
    // data). The export is then not reported complete.
    std::vector<std::string> Missing;
};

struct TExportFormat {
    std::string Caption;   // the text in "Choose format:"
    int Number = 0;        // the settings key "exp\" + Number
    std::string Patterns;  // "*.htm;*.html;": each lower-case extension and ";"
    TRvListType ListType = ltHtml;
    bool OneFile = false;         // a main file name instead of a folder
    bool HasHtmlOptions = false;  // "Html..." and the plug-in button
    bool TickAll = true;          // the dialog ticks every row when it is chosen
    // The extension the main file name gets when the format is chosen
    // ("" leaves the name as it is).
    std::string MainFileExtension;
    // Runs the export. Throws on a failure that ends it.
    std::function<void(TExportRun&)> Run;
};

class TExportFormats {
public:
    // Adds the format, or replaces the one of the same number.
    static void Register(TExportFormat format);
    static void Unregister(int number);
    // In the order the dialog lists them: by number.
    static const std::vector<TExportFormat>& All();
    // The position in All() of the first format whose patterns hold the
    // file's lower-case extension and ";"; a name without extension takes the
    // format of number 0. -1 when none does.
    static int FindForFile(const std::string& fileName);
};

// The live pages of the hypertext in the order its page tree shows them, the
// cover (home) page first; pages the tree does not hold follow by index.
// Without a stored tree: the cover page, then index order. Nothing is added
// to the document.
std::vector<std::int32_t> PagesInTreeOrder(TOKWset& set);
// `pages` (page indices) put into that order; indices it does not hold stay
// after the others, in their order.
void SortPagesInTreeOrder(TOKWset& set, std::vector<std::int32_t>& pages);

// The web-site format (number 0, "HTML") running through `converter`, which
// must outlive the registration (the main window registers its own).
void RegisterHtmlExportFormat(TOKWtoHtml& converter);
// RTF in one file (2) and a file per page (3), and plain text (5), through
// the converters given; same terms.
void RegisterRtfExportFormats(TOKWtortf& converter);
void RegisterTextExportFormat(TOKWtoTxt& converter);

}  // namespace tavora
