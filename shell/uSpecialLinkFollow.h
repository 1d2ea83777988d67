// Following links clicked in a read-only view: the reader windows and the
// presentation follow page, address, file and special links the same way and
// differ only in what they do for themselves (turning a page, opening a
// hypertext address, closing, the links they leave alone). The main window
// shares the part that sends a page link's target to the window it names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

namespace tavora {

class TMainForm;
class TOKWCustomFrameSet;
class TOKWboxView;
class TOKWoggetto;
class TOKWpage;
class TOKWset;
class TOKWtesto;

// The nearest object of type T from o up its parents (o itself first).
template <typename T>
T* Around(QObject* o);

// The text a page shows: its document text, else its working text.
TOKWtesto* TextOf(TOKWpage* page);

// Where the target of a page link goes, by the link's window kind.
struct TPageLinkPlace {
    TPageLinkPlace(TMainForm& main, TOKWCustomFrameSet& view) : Main(main), View(view) {}
    TMainForm& Main;
    TOKWCustomFrameSet& View;    // jumps to the anchor (window kind 6)
    TOKWboxView* Box = nullptr;  // the text box of the click; a pop-up opens beside it
    bool InPageFrame = false;    // window kind 0 shows the target in FramePage's frame
    TOKWpage* FramePage = nullptr;
    bool HideNamedReaderTools = false;  // a named reader window opens without its tool panel
    std::function<void(TOKWoggetto* target, std::int32_t anchor)> FollowPage;  // window kind 5
};

// Shows target where the special link's window kind says, with the link's
// anchor, appear mode, window name and window settings.
void ShowPageLinkTarget(const TPageLinkPlace& place, TOKWoggetto& link, TOKWoggetto* target);

// A window that shows pages read-only and follows the links clicked in them.
struct TLinkViewer {
    TLinkViewer(TMainForm& main, TOKWCustomFrameSet& view) : Main(main), View(view) {}
    TMainForm& Main;
    TOKWCustomFrameSet& View;
    // Runs turn, which shows another page; the window may wrap its own
    // bookkeeping around it (none: just turn).
    std::function<void(const std::function<void()>& turn)> TurnPage;
    std::function<void(const std::string& link)> OpenHypertextLink;  // an "ondix:" address
    std::function<void()> CloseSelf;                                 // "close window" without a name
    bool AnchorNeedsTarget = false;  // window kind 6 too goes only to an existing target page
    bool PagingNeedsBox = false;     // previous/next page only from a click in a text box
    bool ShopAndPlugins = false;     // cart and plug-in links; a missing keyword search is reported
};

// Whether a hypertext address that names `file` (and is not the document
// itself) must not be opened: it names no file, or one that is no regular
// file (a pipe, a device, a folder). The user is told why; nothing waits.
bool RefuseHypertextFile(const std::string& link, const std::string& file, bool self);

// Shows what a hypertext address ("ondix://" file "|" page) names in view:
// another document through openDocument, then the page, or the cover page
// when the address names none. set reads the address; nothing happens when
// it cannot, or when RefuseHypertextFile refuses it.
void ShowHypertextAddress(TOKWCustomFrameSet& view, TOKWset& set, const std::string& link,
                          const std::function<void(const std::string& file)>& openDocument);

// A clicked link by its kind: page, address and file links, special links
// and the special links that a placeholder names.
void FollowViewerLink(const TLinkViewer& viewer, QObject* control, TOKWoggetto& link);
// A page, address or file link, the page at anchor.
void FollowPlainLinkInViewer(const TLinkViewer& viewer, QObject* control, TOKWoggetto& link, std::int32_t anchor);
void FollowSpecialLinkInViewer(const TLinkViewer& viewer, QObject* control, TOKWoggetto& link);

template <typename T>
T* Around(QObject* o) {
    for (; o; o = o->parent())
        if (auto* t = dynamic_cast<T*>(o)) return t;
    return nullptr;
}

}  // namespace tavora
