// The web-site generator: export options, the one naming rule every file of
// a generated site follows, reference placeholders, the page marker, and the
// link and window scripts of exported pages. The page writers (body, objects,
// page, frameset, redirect page) and the site drivers (whole site, one page,
// style sheet, search page, script file) are declared here and filled in by
// their own units.
//
// Names: every file name of an export is decided once, in a name table built
// before the first file is written (BuildNameTable, or TNameTableScope), so
// links, frames, the export list and publishing all agree. A name the
// document chooses (page alias, the "index" option, archived file names, the
// images folder) must be one safe relative name below the export folder and
// must not be taken already (ignoring case; the search page, style sheet and
// script file names are reserved, and so is every generated name); otherwise
// the object keeps its generated name and NameReport() says so. Files are
// named in UTF-8 (the document's code page converted); what goes into href
// and src is that name percent-encoded (PageHref).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/uOKWconv.h"
#include "editor/uOKWframeLayout.h"
#include "foundation/u3Const.h"

namespace tavora {

class TOKWtoHtml;
class TSourcePaths;
struct TLeftOutFile;  // convert/uOKWhtmlSource.h
class TAtomicWriteBatch;

// ---- writer modes and script needs ---------------------------------------------

// Writer modes: the naming letter of pages and what is being written.
enum TWriterMode : std::uint8_t {
    wmPage = 0,     // normal pages, links, images ("_")
    wmVariant = 1,  // a page shown in a frame or pop-up window ("-")
    wmData = 2,     // copying image and file data ("=")
};

// Script needs a page collects while its body is written (the "Flags").
inline constexpr int snBrowserVars = 1;
inline constexpr int snRollover = 2;
inline constexpr int snCloseWindow = 4;
inline constexpr int snOpenWindow = 8;
inline constexpr int snOpenNewWindow = 16;
inline constexpr int snScriptFile = 32;

// The fixed file names of every export.
inline constexpr const char* SearchPageName = "search-ondix.htm";
inline constexpr const char* StyleSheetSuffix = "_style.css";
inline constexpr const char* ScriptFileSuffix = "_js.js";

// What the export says when the search page has no domain to search.
inline constexpr const char* SearchWithoutDomainNote =
    "The search page has no domain to search: it searches the whole web until the site's address is given in the "
    "export options (Html..., \"Domain\").";
// The order address of a cart whose hypertext names none.
inline constexpr const char* PlaceholderCartMail = "orders@example.com";
// Following links stops after this many pages and levels.
inline constexpr std::size_t MaxLinkedPages = 2000;
inline constexpr int MaxLinkLevels = 50;

// Placeholders deeper than this embed nothing ("!RefP:" inside embedded pages).
inline constexpr std::size_t MaxBodyDepth = 8;

// What the page writers pass along while one page is written.
struct THtmlContext {
    TObjectList* Files = nullptr;                   // objects whose data files the site needs, or nullptr
    TObjectList* Linked = nullptr;                  // pages to write as frame or pop-up variants, or nullptr
    std::vector<std::string>* HeadItems = nullptr;  // extra head texts (lines joined by CR LF), each once
    TObjectList* Preload = nullptr;                 // images preloaded by script
    TWriterMode Mode = wmPage;                      // writer mode of the page being written
    TOKWoggetto* Page = nullptr;                    // the page being written (opener name, previous/next)
};

// Link attributes: of a paragraph style, and in force at a link.
struct TLinkLook {
    std::int16_t Size = -1;
    std::uint32_t Color = 0;
    std::uint8_t Style = 0;
};

// A link's window-settings record (22 bytes, little-endian; -20000 = not given).
struct TWindowSettings {
    std::int16_t Left = -20000, Top = -20000, Width = -20000, Height = -20000, ScreenX = -20000, ScreenY = -20000;
    bool Dependent = false, FullScreen = false, Location = false, MenuBar = false, Resizable = false,
         ScrollBars = false, Status = false, ToolBar = false;
    // The record at the start of `bytes`; false when fewer than 22 bytes.
    static bool Read(std::string_view bytes, TWindowSettings& settings);
};

enum class TLinkTargetKind { Plain, ScriptCall, ScriptBlock, NewWindow };

// The options of the site generator (the main window loads them from the
// option store or the hypertext at every load).
struct THtmlExportOptions {
    bool ExpMetaTitle = true;      // title meta tag
    bool ExpMetaKey = true;        // keywords meta tag
    bool ExpSepImage = false;      // images and files in the folder ExpImages
    bool ExpOrigName = false;      // images and files keep their archived names
    bool ExpOrigHtml = false;      // pages with an alias are written under it; no redirect pages
    bool ExpCompatibleOB = false;  // font tags also carry attributes for old browsers
    bool ExpAlt = false;           // click zones get alt and title
    int ExpTipoExt = 1;            // index into PageExtensions
    std::string ExpImages = "images";
    std::string ExpDomain;      // the search page takes its domain from it
    TExpCSS ExpCSS = ecUseCSS;  // kept; not read by the writer
    bool ImpPreview = false;    // HTML import: stop each file early (preview)
    bool SkipTables = false;    // HTML import: tables read as text ("skiptable")
};

// Where the export options are read from: the place the hypertext and the
// program's "expGlobal" value choose, or the one named.
enum class TOptionsPlace { Chosen, Global, Current };

class TOKWtoHtml : public TOKWconv, public THtmlExportOptions {
public:
    TOKWtoHtml();
    ~TOKWtoHtml() override;

    // ---- export options -------------------------------------------------------
    // True when the options come from the program's "htmlexp" section: the
    // hypertext carries no "expOrigName" and "expGlobal" is not "0".
    static bool OptionsAreGlobal(TOKWset& set);
    // Loads the options (and the hypertext's export prefix into the cache);
    // the domain falls back to the selected FTP configuration's "www", then
    // "tobeconfigured".
    void LoadExportOptions(TOKWset& set, TOptionsPlace place = TOptionsPlace::Chosen);
    // Records the place in "expGlobal" and writes the ten option values
    // there: the "htmlexp" section, or the hypertext's site options.
    void StoreExportOptions(TOKWset* set, bool global);

    // Writer mode of the page being written; stays set after a page.
    TWriterMode WriterMode = wmPage;

    // ---- the five operations ------------------------------------------------
    void ConvertStream(TStream& source, TStream& dest) override;  // nothing
    // The site drivers (ExportPages writes the whole site into ExportPath).
    void ExportPages(const std::vector<std::int32_t>& pages) override;
    void ExportPage(TObjectList& files, TObjectList& written, std::int32_t pageIndex) override;
    std::int32_t ImportFiles(const std::vector<std::string>& files, bool split) override;
    void ImportStream(TStream& source, TStream& dest, bool asCode, std::int32_t style) override;  // nothing

    // ---- HTML import ------------------------------------------------------------------
    // Nothing a page names (pictures, style sheets, linked pages) is read
    // outside this folder; "" means each imported file's own folder. The
    // import dialog sets the start page's folder when it follows links.
    std::string ImportRoot;
    // Folders besides the root whose files pages may name: the folders the
    // user allowed for this import.
    std::vector<std::string> AllowedFolders;
    // What the last import left out of the pages it made (pictures and
    // style sheets), and why; named to the user at the end of the import.
    std::vector<TLeftOutFile> LeftOutFiles;
    // The import names nothing it left out at its end (a preview, made again
    // at each file chosen); LeftOutFiles still lists it.
    bool QuietImport = false;
    // The existing pictures and style sheets the files name that lie outside
    // the folders the import may read (ImportRoot or each file's own folder,
    // and AllowedFolders), as the import reads the files: their real paths,
    // each once, in the order met; folders, which are no pictures, left out.
    // intoNewDocument: the pages go into a new hypertext (its code page, not
    // the linked one's, reads the names).
    std::vector<std::string> FilesOutside(const std::vector<std::string>& files, bool intoNewDocument = false);
    // Before an HTML import of the files: when they name files outside the
    // folders the import may read, asks whether to allow those files'
    // folders, and what they hold, for this import (Yes: AllowedFolders
    // holds them; No: none, the files are left out and named at the end).
    // False on Cancel: nothing is to be imported. Cancel is the default.
    bool AskToAllowFilesOutside(const std::vector<std::string>& files, bool intoNewDocument = false);
    // One new page per existing file of the list (others are skipped), in
    // order; the index of the first page made, 0 when none was made.
    std::int32_t ImportHtmlFiles(const std::vector<std::string>& files);
    // Adds to list the local pages (".htm", ".html", ".txt") reached from
    // startFile in up to `levels` steps (at most MaxLinkLevels), not
    // startFile itself and nothing list holds already; each file once (by
    // its canonical path), only inside startFile's folder, at most
    // MaxLinkedPages new entries, none larger than MaxHtmlImportBytes. progress is called once per file looked at.
    void ListLinkedFiles(const std::string& startFile, std::vector<std::string>& list,
                         const std::function<void()>& progress, int levels);
    // The local pages one file links to (BASE taken only inside root);
    // paths, when given, keeps the folders looked up for the next file.
    static void ScanFileLinks(const std::string& fileName, const std::string& root, std::vector<std::string>& found,
                              TSourcePaths* paths = nullptr);

    // ---- names ------------------------------------------------------------------
    // The file name of an object, relative to the export folder, "/" between
    // folders: pages, images (and the placed pictures that show them) and
    // file links by the naming rule (UTF-8); internet links give their
    // address (document bytes, "&" as "&#38;"); "" for nil and other kinds.
    std::string PageFileName(const TOKWoggetto* object, TWriterMode mode);
    // What href and src take for the object: local names percent-encoded,
    // addresses made safe for a double-quoted attribute.
    std::string PageHref(const TOKWoggetto* object, TWriterMode mode);
    // The page's alias with blank, controls, "<", "=", ">", "?" and DEL as
    // "_"; "" unless the object is a page with an alias. Not yet checked:
    // the name table decides whether it can be used.
    std::string PageAliasName(const TOKWoggetto* object) const;
    // The name of the page's redirect page (UTF-8), "" when it has none
    // (ExpOrigHtml, no alias and not the index cover, or the name cannot be
    // used). Never the name of the page itself.
    std::string RedirectFileName(const TOKWoggetto* page);
    // The export prefix as it goes into file names: no folder separators,
    // colons or control bytes, at most 64 characters, UTF-8.
    std::string FilePrefix();
    std::string StyleSheetName() { return FilePrefix() + StyleSheetSuffix; }
    std::string ScriptFileName() { return FilePrefix() + ScriptFileSuffix; }
    // The images folder with a trailing "/" when ExpSepImage is set ("images/"
    // when ExpImages is not a safe relative name), else "".
    std::string ImagesFolder();
    // ExportPath joined with a name safely (folders made); "" when refused.
    std::string ExportTarget(const std::string& name);

    // The table of one export (see the top of this file). Kept until cleared
    // or until another hypertext or prefix is set. Without a table, each name
    // asked for builds one for that question alone.
    void BuildNameTable();
    void ClearNameTable();
    bool HasNameTable() const { return tableBuilt_; }
    // One line per name that could not be used, and what was used instead.
    const std::vector<std::string>& NameReport() const { return nameReport_; }
    // The pictures the last ExportPages wrote as empty files, having no
    // data: the site is not whole then.
    const std::vector<std::string>& EmptyPictures() const { return emptyPictures_; }

    // ---- reference placeholders ---------------------------------------------------
    // Copies source, expanding "!RefI:", "!RefL:", "!RefF:" + 8 hex digits
    // (the object's href; non-pages join ctx.Files), "!RefP:" (the page's
    // body, written by WriteBody part 0, unless that page's body is being
    // written already or MaxBodyDepth bodies are open) and "!RefX:"/"!RefY:"
    // (size of `object` when it is a multimedia object). Ids are resolved in
    // `set` (object's hypertext, else the linked one). A placeholder naming
    // no object is dropped; "!Ref" followed by anything else is copied.
    std::string ExpandRefs(std::string_view source, int& flags, THtmlContext& ctx, TOKWoggetto* object = nullptr,
                           TOKWset* set = nullptr);
    // Over an object's raw-HTML block.
    std::string ExpandObjectRefs(TOKWoggetto& object, int& flags, THtmlContext& ctx);
    // Over a whole memory stream (the script template).
    std::string ExpandStreamRefs(const TMemoryStream& stream, int& flags, THtmlContext& ctx);
    // The expanded raw-HTML block with one blank before it; "" when empty
    // and for pages (their block is their own head's HTML).
    std::string ObjectHtmlAttributes(TOKWoggetto& object, int& flags, THtmlContext& ctx);
    // The object's main data block as text (up to a zero byte).
    static std::string ObjectDataText(TOKWoggetto& object);
    // The text of an object's raw-HTML block (second data block: i32 N, N
    // bytes skipped, text up to a zero byte or the end); "" when damaged.
    static std::string RawHtmlText(const TOKWoggetto& object);

    // Pages whose bodies are being written, innermost last. WritePage keeps
    // its page here while it writes (a guard object); "!RefP:" refuses a
    // page already here.
    class TBodyGuard {
    public:
        TBodyGuard(TOKWtoHtml& owner, const TOKWoggetto& page);
        ~TBodyGuard();
        TBodyGuard(const TBodyGuard&) = delete;
        TBodyGuard& operator=(const TBodyGuard&) = delete;
        bool Entered() const { return entered_; }

    private:
        TOKWtoHtml& owner_;
        bool entered_ = false;
    };
    bool BodyOpen(const TOKWoggetto& page) const;

    // ---- page marker ------------------------------------------------------------------
    // "\n<!-- pagOndix=\"" index ";" document file "\" -->\n<!-- ver3.0 -->\n",
    // or with redirect "<!-- pagOndix=\"" index ";" file "\" REDIR -->\n".
    // The file name is written as a comment may hold it.
    std::string PageMarker(const TOKWoggetto& page, bool redirect);
    // Finds the marker in the first 100 lines of an exported page: the page
    // index and the document file; 0 and "" when there is none, when it has
    // no ";" or when the document file does not end in ".okw" (any case).
    static void ReadPageMarker(const std::string& fileName, std::int32_t& pageIndex, std::string& docFile);
    // The same over the page's bytes.
    static void ReadPageMarkerText(std::string_view text, std::int32_t& pageIndex, std::string& docFile);

    // ---- links and window scripts -------------------------------------------------
    // "<a class=\"s<style>\" " + style differences + LinkHref (no ">").
    std::string LinkOpenTag(TOKWoggetto& link, std::int32_t styleIndex, const TLinkLook& paragraph,
                            const TLinkLook& state, int& flags, THtmlContext& ctx);
    // The target attributes of a link ("<a" and image-map areas).
    std::string LinkHref(TOKWoggetto& link, int& flags, THtmlContext& ctx);
    // The onClick attribute of a button that carries a link.
    std::string ButtonLinkAction(TOKWoggetto& link, int& flags, THtmlContext& ctx);
    // The address or script of a special link's target ("" when there is no
    // target). windowKind 0 opens the target in a window of its own: a page
    // joins ctx.Linked and is named as its variant.
    std::string LinkTarget(TLinkTargetKind kind, int windowKind, const std::string& windowName,
                           const TWindowSettings* settings, std::int32_t anchor, std::int32_t pageIndex,
                           TOKWoggetto* target, int& flags, THtmlContext& ctx);
    // ",''" without settings, else ",'" + the features + "'".
    static std::string WindowFeatures(const TWindowSettings* settings);
    // The call ("javascript:OndixF_close('name');") or the script block.
    std::string CloseWindowScript(bool block, const std::string& windowName, int& flags);
    std::string SearchWindowLink(std::int32_t pageIndex, int& flags);
    // "javascript:MyAddAndShowCart(...)" with the cart item's four lines.
    std::string CartLink(TOKWoggetto& link, int& flags);
    // "javascript:MyShowCart(...)": the cart window with what it holds.
    static std::string ShowCartLink(int& flags);
    // The link code a link plug-in made; its head lines join ctx.HeadItems once.
    std::string PluginLinkCode(TOKWoggetto& link, THtmlContext& ctx);

    // ---- page writers (the page writer unit fills these) -------------------------------
    // Writes a page's body: part 0 the text, 1 body tag and text, 2 the text
    // (footer), 6 the body tag only. ownText: the page's own text rather than
    // a header, footer or embedded page. Script needs go into flags.
    virtual void WriteBody(TStream& stream, int part, bool ownText, int& flags, THtmlContext& ctx, TOKWoggetto& page);
    // A whole page file: head, body, scripts; keeps the page on the body
    // stack while it writes.
    virtual void WritePage(TOKWoggetto& page, TStream& stream, TObjectList* linked, TObjectList& files,
                           TWriterMode mode);
    // The FRAMESET text of a page's frame map; frame pages join `linked`.
    virtual void WriteFrameset(TOKWoggetto& frameMap, TStream& stream, TObjectList* linked);
    // The page's redirect page in `folder` ("/"-ended); the path written, or
    // "" (WriteError says why when the page has one that was not written).
    virtual std::string WriteRedirectPage(TOKWoggetto& page, const std::string& folder);

    // ---- site drivers and shared files (the site export unit fills these) ----------------
    // ExportPages writes the style sheet and search page, the pages (with
    // their redirect pages), the frame and pop-up pages they link to, copies
    // the images and files they use and writes the script file last. A page,
    // redirect page, image or file that cannot be written ends it
    // (std::runtime_error naming the file); a frame or pop-up page that
    // cannot be written is reported and skipped. The folder's list of written
    // files gets what was written, also when the export ends early.
    //
    // Every live page and the frame and pop-up pages they link to, without
    // redirect pages; objects whose files are needed join `files` (nothing
    // is copied). A frame page that fails gives a warning.
    virtual void ExportAllPages(TObjectList& files);
    // The three shared files, written whole through the atomic writer;
    // std::runtime_error when one cannot be made.
    virtual void WriteStyleSheet();
    virtual void WriteSearchPage();
    // Without a hypertext shows an error and writes nothing. The template is
    // the site option "cart" (its file name only, looked up in the data
    // folders' "HtmlTemplates"); when missing, the question whether to use
    // the default ("Yes" stores only "js.js").
    virtual void ExportJS();
    // The style sheet of the paragraph styles: TAB-indented, LF line ends.
    virtual std::string StyleSheetText();
    // The search page: the template's lines joined with CR LF, "!RefD" the
    // domain (HTML-encoded), "!RefL" the style sheet's name written as every
    // page links it; the character set it declares is the one every page
    // declares, whatever the template said.
    virtual std::string SearchPageText(const std::string& domain);
    // An HTML text written beside the pages, with any character set it
    // declares replaced by the one the pages of this hypertext declare for
    // the same bytes, at the start of its head.
    std::string WithSiteCharset(std::string html);
    // The script file's text: the cart header, the expanded template and
    // the custom fields; every line ends with CR LF. Asks or reports as
    // ExportJS does; "" without a hypertext or any template.
    std::string ScriptText();
    // From the first "www." on, else what follows the first "://", else "";
    // without a trailing "/".
    static std::string SiteDomain(const std::string& address);
    // A pixel length in a style's unit of measure (0..5; others count as
    // pixels), rounded half to even, with the unit's CSS name.
    static std::string CssLength(std::int32_t pixels, std::uint8_t unit);
    // Templates are read from the data folders (the user's, then the
    // installed one): "Utils/search-ondix.htm" and "HtmlTemplates/js.js".
    static std::string SearchPageTemplate();
    static std::string DefaultScriptTemplate();
    // Writes a file of the export whole, then renames it into place; the
    // path tried goes into `path`. False when the name is refused or the
    // file cannot be written.
    bool WriteExportFile(const std::string& name, std::string_view bytes, std::string* path = nullptr);
    // Why the last WriteExportFile failed and where ("No space left on
    // device writing <path>", "refused: <name> is a link ..."); "" after a
    // success.
    const std::string& WriteError() const { return writeError_; }
    // WriteExportFile, throwing std::runtime_error(WriteError()) on failure.
    void WriteExportFileOrFail(const std::string& name, std::string_view bytes);
    // The files in ExportPath that this export may write (shared files,
    // pages with their variants and redirect pages, images and files) and
    // that exist there although no earlier export of this hypertext wrote
    // them: not in the folder's list of written files for this document,
    // and not a page whose marker names it.
    std::vector<std::string> ForeignFiles();
    // Asks once, listing ForeignFiles, before any is overwritten: Yes
    // replaces them, No keeps them (the next ExportPages writes everything
    // else), Cancel (false) exports nothing. True without asking when there
    // are none. The export dialog asks; previews write into folders of their
    // own and do not.
    bool AskBeforeOverwriting();
    // Writes one whole file at `path`: into the running driver's batch (synced
    // once when the driver ends), else on its own with a sync of its own.
    bool WriteWholeFile(const std::string& path, std::string_view bytes);

protected:
    void LinkedChanged() override { ClearNameTable(); }

private:
    friend class TBodyGuard;
    friend class TNameTableBuilder;
    friend class TWriteBatchScope;
    struct TNames {
        std::string Page;      // mode 0 for pages; the one name of images and files
        std::string Variant;   // mode 1 for pages
        std::string Redirect;  // pages: the redirect page, "" for none
    };
    // Names of an object by the rule alone (no table); the second form with
    // the export's file prefix and images folder already made.
    std::string GeneratedName(const TOKWoggetto& object, TWriterMode mode);
    std::string GeneratedName(const TOKWoggetto& object, TWriterMode mode, const std::string& prefix,
                              const std::string& imagesFolder);
    std::string ChosenName(const TOKWoggetto& object);
    std::string ChosenRedirect(const TOKWoggetto& page);
    const TNames* FindNames(const TOKWoggetto& object);
    std::string LinkAddressName(const TOKWoggetto& link);
    // The address as the reader follows it (plain text, no entities), its
    // control bytes percent-encoded so that none is lost on the way.
    std::string LinkAddress(const TOKWoggetto& link);
    // Site driver steps: one page file; the frame and pop-up pages of
    // phase 2 (`written` collects them and an error passes on; without it an
    // error is shown, or with warnOnly given as a warning); phase 3's copies.
    void WritePageFile(TOKWoggetto& page, const std::string& name, TObjectList* linked, TObjectList& files,
                       TWriterMode mode);
    // The start of every driver: the folder, writer mode 0, the style sheet
    // and the search page.
    void WriteSharedFiles();
    // Phase 1 for one page (progress k of total): false when the page is
    // free or has no name, and nothing was written.
    bool WriteMainPage(TOKWoggetto* page, int k, int total, TObjectList* linked, TObjectList& files);
    void WriteLinkedPages(TObjectList& linked, TObjectList& files, TObjectList* written, bool warnOnly);
    void CopyDataFiles(TObjectList& files);
    // The names the folder's list of written files holds for this
    // hypertext; the list written anew: those and what this export wrote.
    // False (errno set) when the list cannot be written.
    std::set<std::string> EarlierWrittenNames();
    bool WriteWrittenList(std::set<std::string> names);

    bool tableBuilt_ = false;
    std::unordered_map<std::int32_t, TNames> names_;
    std::vector<std::string> nameReport_;
    std::vector<std::string> emptyPictures_;
    std::vector<const TOKWoggetto*> bodyStack_;
    TAtomicWriteBatch* batch_ = nullptr;  // the running driver's, or none
    std::string writeError_;
    // ExportPages: the user's files kept, and the files handed to the writer
    // (name and path), in the order handed.
    std::set<std::string> keep_;
    std::vector<std::pair<std::string, std::string>> written_;
    bool recordWritten_ = false;
};

// Builds the export's name table for its lifetime (unless one is built
// already); the site drivers and the export list use it around their loops.
class TNameTableScope {
public:
    explicit TNameTableScope(TOKWtoHtml& converter);
    ~TNameTableScope();
    TNameTableScope(const TNameTableScope&) = delete;
    TNameTableScope& operator=(const TNameTableScope&) = delete;

private:
    TOKWtoHtml& converter_;
    bool owns_ = false;
};

// The frameset writer's page names: each frame page's variant href; the
// page joins `linked` when given.
class TFramePageNamer : public IFramePageNamer {
public:
    TFramePageNamer(TOKWtoHtml& converter, TObjectList* linked) : converter_(converter), linked_(linked) {}
    std::string PageFileName(TOKWoggetto& page) override;

private:
    TOKWtoHtml& converter_;
    TObjectList* linked_;
};

}  // namespace tavora
