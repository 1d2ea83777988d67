// The link dialog's rules that need no window: which tabs each mode shows
// and how they are captioned, the link text to a page of another hypertext,
// the address prefixes of the notepad, and where templates and the source of
// an exported HTML page are looked for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavora {

// The tabs of the link dialog, in their order on the tab row.
enum TCollegaTab : int {
    ctPage = 0,       // "Hypertext page"
    ctOther = 1,      // "Another hypertext page"
    ctInternet = 2,   // "Internet address - run program"
    ctFile = 3,       // "Included file"
    ctTemplate = 4,   // "From template"
    ctCopyPage = 5,   // "New page by copying existing one"
    ctCopyOther = 6,  // "New page by copying from other hypertext"
    ctHtml = 7,       // "New page by copying Html page"
    ctEmpty = 8,      // "New empty page"
    ctTabCount = 9
};

// What the opener wants from the link dialog. It decides the tabs, the
// caption and what confirming does. The values are the ones the openers have
// always passed; 8 is none, and a value without a name is shown as a page
// chooser that changes nothing (the layout of ChoosePage).
enum class TCollegaMode : std::uint8_t {
    LinkSelection = 0,       // the main window links the selection, a click zone or a picture
    NewSpecialLink = 1,      // the special-link editor confirms a new link that shows a page
    EditLink = 2,            // a link's target changes (special-link editor, main window's edit link)
    ChooseAnchor = 3,        // an anchor clicked in a page's preview, for an anchor link
    PickReference = 4,       // a property's object reference: a page, an address or an included file
    ChoosePage = 5,          // a property dialog's page
    GoToPage = 6,            // "Show...": the editor goes to the chosen page
    ChooseWindowTarget = 7,  // what a special object's window or frame shows
    NewPage = 9,             // "New...": the dialog makes and shows a page
    PastePage = 10,          // "Paste...": a page's copy goes to the caret
    PasteTemplate = 11,      // "Paste..." opened on the templates
    ChooseFile = 12,         // "Choose file...": an included file
};

// Blanks in front of every tab caption: room for the tab's picture.
inline constexpr const char* TabCaptionIndent = "        ";

// The pictures of the tab row.
enum class TCollegaPictures { Link, New, Paste };

struct TCollegaModeLayout {
    std::string caption;  // the window's caption
    TCollegaPictures pictures = TCollegaPictures::Link;
    std::vector<std::pair<TCollegaTab, std::string>> tabs;  // shown tabs, captions without the indent
    TCollegaTab activeTab = ctPage;
    bool notJumpButton = false;  // "Ok, but don't jump &now" shown at start
    bool topLine = true;         // "(choose a tab:)" with the tab label
    bool anchorBox = false;      // the anchor box (before HideAnchorPanel)
    bool linkText = false;       // the other-hypertext link text box
    bool makesPages = false;     // NewPage and the paste modes: "import background", page list loaded
    bool pasteMode = false;      // PastePage and PasteTemplate: copies go to the caret
    bool takesStartObject = false;
};

// The layout of a mode (startTab: LinkSelection and NewSpecialLink only;
// 0 page, 1 Internet, 2 included file, 3 e-mail). A value without a name
// gets the layout of ChoosePage: one page chooser that changes nothing.
TCollegaModeLayout CollegaModeLayout(TCollegaMode mode, std::uint8_t startTab = 0);

// ---- links to other hypertexts ----

// The path of `target` as seen from the folder of `documentFile`: "..\" for
// each folder of the document's path the two do not share (folder names
// compare exactly), then the target's own folders, each followed by "\",
// then its file name. Paths are "/" separated on the way in.
std::string RelativeHypertextPath(const std::string& documentFile, const std::string& target);
// "ondix://" + the relative path (the target's full path, "\" separated,
// while the document is "Untitled" or empty) + "|" + the page id.
std::string BuildHypertextLinkText(const std::string& documentFile, const std::string& target, std::int32_t pageId);

// ".okw" in any case, and the file exists.
bool IsHypertextFile(const std::string& path);
// A hypertext file that is not the open document (compared in lower case).
bool IsOtherHypertext(const std::string& path, const std::string& documentFile);

// ---- the address notepad ----

// The kinds of the Internet tab, in the order of its choices, and the prefix
// an added address starts with.
enum class TAddressKind : std::uint8_t { Http, Mail, Ftp, Prog, Run, Save };
inline constexpr int AddressKindCount = 6;
const char* AddressKindName(TAddressKind kind);  // "HTTP address", "E-mail address", ...
const char* AddressPrefix(TAddressKind kind);    // "http://", "mailto:", ...
// An e-mail address as the notepad keeps it: "mailto:" put in front unless
// it is there (compared without case).
std::string MailAddressName(const std::string& name);

// ---- data and source files ----

// The "Templates" folder of the data folders: the user's when it exists,
// else the installed one; "" when there is none.
std::string TemplatesFolder();
// The hypertext an exported HTML page names in its page marker: a file of
// that name beside the HTML file first (the site and its hypertext are often
// moved together), else the name as written; "" for an empty name.
std::string MarkerSourceFile(const std::string& htmlFile, const std::string& markerFile);

}  // namespace tavora
