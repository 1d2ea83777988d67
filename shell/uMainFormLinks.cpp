// Following links in the main window: pages, other hypertexts, program and
// file links, special links and their target windows; the page history and
// the go-to-page menus; freeing closed reader windows.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>

#include "document/uOKWfile.h"
#include "document/uOKWoggetto.h"
#include "platform/TextBytes.h"
#include "shell/uFlagScope.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWstatus.h"
#include "document/uDocText.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uNamedFile.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "shell/u3FilesF.h"
#include "shell/u3demoF.h"
#include "shell/u3separatoF.h"
#include "shell/uLinkLaunch.h"
#include "shell/uReaderHistory.h"
#include "shell/uSpecialLinkFollow.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// Marks an action as a page entry and holds its page number. Fixed menu items lack it, and the
// loops below leave those alone.
constexpr const char* goPageProperty = "tavoraGoPage";

// Sizes are compared first, so std::equal never reads past the end of b. The cast is needed
// because tolower is undefined for negative char values.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void Unsupported() { ShowInfo("Undefined or unsupported."); }

// An empty path counts as absent. A folder counts as present, since QFileInfo::exists doesn't tell
// files from folders.
bool FileThere(const std::string& path) { return !path.empty() && QFileInfo::exists(FromFileName(path)); }

// The menus that list pages, and what their entries do: true = go to the
// page, false = a quick special link to it.
struct TGoMenu {
    const char* name;
    bool goTo;
};
constexpr TGoMenu GoMenus[] = {{"GoToPage", true},
                               {"Collegamentospecialevelocea1", false},
                               {"Collegamentospecialevelocea5", false},
                               {"PopupMenuChPag", true}};

// A page's entry: its name, in the document's code page, and its number.
QString GoMenuCaption(const TOKWoggetto& page, std::int32_t number) {
    // The number is the page's place in the hypertext, so two pages of the same name can be told
    // apart: page 3 named Home shows as "Home (@3)".
    return ShownText(page.Hypertext(), page.GetName() + " (@" + std::to_string(number) + ")");
}

// The place after the marker (the menu's first separator) where page
// entries start.
int MarkerEnd(QMenu& menu) {
    // With a fixed item, a separator and then pages, the separator is at 1 and the result is 2.
    // Without a separator the result is the number of items, and AddPageToGoMenus then appends.
    const QList<QAction*> items = menu.actions();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isSeparator()) return i + 1;
    return items.size();
}

// The file a history entry names for the open document. A read-only copy
// of a document open elsewhere has no file of its own, but its pages are
// the pages of the file it was read from: the entry names that file, so the
// address box shows it and following the entry later reopens it.
std::string HistoryFile(const TOKWset& set) {
    // Empty for a document without a name that isn't a read-only copy. mainOKWsetBeforeNew uses
    // that to drop places nobody could find again.
    if (!set.OKWFileName.empty() || !set.ReadOnlyCopy) return set.OKWFileName;
    const auto& source = set.DocumentFile();
    return source ? source->Path() : std::string();
}

}  // namespace

// ---- wiring --------------------------------------------------------------------------

void TMainForm::ConnectLinkFollowing() {
    // Handlers already installed for page changes, new documents and saves are kept and called
    // first. Run this once only: a second call would wrap the wrappers, and each step would be
    // done twice.
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (frameSet) {
        // The window decides what a link does; the editor only reports it.
        frameSet->SetAutoJump(false);
        frameSet->RecordHistory = true;
        frameSet->OnDoLink = [this](TOKWCustomFrameSet& sender, QObject* control, TOKWoggetto* link) {
            EditorDoLink(sender, control, link);
        };
        // Moved out before the member is assigned again; otherwise the handler set earlier would
        // be lost.
        auto changed = std::move(frameSet->OnPageChanged);
        frameSet->OnPageChanged = [this, changed](TOKWCustomFrameSet& sender) {
            if (changed) changed(sender);
            EditorPageChanged();
        };
        // A link that fills a frame is a step of its own: Back shows the frameset as it was.
        frameSet->OnFramePageShown = [this](TOKWCustomFrameSet&) { EditorPageChanged(); };
        frameSet->OnPageDeleted = [this](TOKWCustomFrameSet&, std::int32_t page, bool shown) {
            MainPageDeleted(page, shown);
        };
    }
    TOKWset& set = mainOKWset();
    auto before = std::move(set.OnBeforeNew);
    set.OnBeforeNew = [this, before](TOKWset& sender) {
        if (before) before(sender);
        mainOKWsetBeforeNew();
    };
    auto after = std::move(set.OnAfterNew);
    set.OnAfterNew = [this, after](TOKWset& sender) {
        if (after) after(sender);
        mainOKWsetAfterNew();
    };
    // A save keeps the reader windows as they are (the hypertext gives their
    // pages back itself); the histories and the Go menus follow a document
    // that now has a (new) name.
    auto saving = std::move(set.OnBeforeSave);
    set.OnBeforeSave = [this, saving](TOKWset& sender) {
        if (saving) saving(sender);
        mainOKWsetBeforeSave();
    };
    auto saved = std::move(set.OnAfterSave);
    set.OnAfterSave = [this, saved](TOKWset& sender) {
        if (saved) saved(sender);
        mainOKWsetAfterSave();
    };
    if (QAction* a = Action("BPrecedente")) connect(a, &QAction::triggered, this, &TMainForm::BPrecedenteClick);
    if (QAction* a = Action("Bseguente")) connect(a, &QAction::triggered, this, &TMainForm::BseguenteClick);
    if (QAction* a = Action("HypertextPrevious")) connect(a, &QAction::triggered, this, &TMainForm::BPrecedenteClick);
    if (QAction* a = Action("HypertextNext")) connect(a, &QAction::triggered, this, &TMainForm::BseguenteClick);
    for (const char* name : {"BPrecedente", "Bseguente", "HypertextPrevious", "HypertextNext"})
        if (QAction* a = Action(name)) a->setEnabled(false);
    if (QComboBox* combo = HistoryCombo()) {
        combo->setEditable(false);
        // Qt emits activated only for a choice made by the user. GoToHistoryEntry can therefore
        // call setCurrentIndex without coming back here.
        connect(combo, &QComboBox::activated, this, [this](int) { HistoryComboClick(); });
    }
    if (QMenu* hypertext = Menu("Ondixtesto1"))
        connect(hypertext, &QMenu::aboutToShow, this, &TMainForm::Ondixtesto1Click);
    // The presentation plays in its own window, modally.
    if (!PresentationViewer)
        PresentationViewer = [this](const std::string& file) {
            TFdemo demo(*this);
            // The window lives on the stack. The pointer is valid only while RunModal runs and is
            // cleared after it, so OpenInTargetWindow doesn't look for frames in a window that is
            // gone.
            DemoWindow = &demo;
            demo.LinkDocument(file);
            demo.Preview->GoToCoverPage();
            RunModal(demo);
            DemoWindow = nullptr;
        };
    SetFeatureBuilt("follow");
    // There is no history yet, so the four buttons are switched off again after SetFeatureBuilt,
    // whatever state that call left them in.
    for (const char* name : {"BPrecedente", "Bseguente", "HypertextPrevious", "HypertextNext"})
        if (QAction* a = Action(name)) a->setEnabled(false);
}

QComboBox* TMainForm::HistoryCombo() const { return qobject_cast<QComboBox*>(ToolControl("HistoryCombo")); }

// Collects the readers from Qt's top-level widgets, so no separate list has to be kept in step.
// Windows on their way out are skipped, and callers get a copy they can walk while windows close.
std::vector<TFseparato*> TMainForm::ReaderWindows() const {
    std::vector<TFseparato*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* reader = qobject_cast<TFseparato*>(w))
            if (!reader->Closing) windows.push_back(reader);
    return windows;
}

// ---- following -----------------------------------------------------------------------

void TMainForm::EditorDoLink(TOKWCustomFrameSet& sender, QObject* control, TOKWoggetto* link) {
    // Every link of the editor arrives here. The editor is disabled and Ready is off while the
    // link is followed; the kind then decides between FollowLink and FollowSpecialLink, which find
    // the place clicked through LinkControl.
    TOKWCustomFrameSet* editor = FrameSet();
    if (ProgramClosing || !editor || editor->MainPageNumber() == -1 || !link) return;
    const bool readyBefore = Ready;
    Ready = false;
    editor->setEnabled(false);
    // Following can start while another link is being followed, so the earlier control is put back
    // at the end and not simply cleared.
    const QPointer<QObject> previousControl = LinkControl;
    LinkControl = control ? control : static_cast<QObject*>(&sender);
    FollowingLink = true;
    try {
        // The control must be a frame set or lie within a page. For anything else no link is
        // followed, but the state below is still restored.
        const bool known = LinkControl && (dynamic_cast<TOKWCustomFrameSet*>(LinkControl.data()) ||
                                           Around<TOKWpage>(LinkControl.data()));
        if (known) {
            switch (link->Kind()) {
                case testoHtml:
                case internetLink:
                case zipLink:
                case genLink: FollowLink(link, -1); break;
                case speclink: FollowSpecialLink(link); break;
                case shortObj:
                    // A short object only refers to another object of the page's text. It is
                    // resolved there and followed as a special link, and only in a read-only view.
                    if (editor->IsReadOnly())
                        if (auto* page = dynamic_cast<TOKWpage*>(LinkControl.data()))
                            if (TOKWtesto* text = TextOf(page))
                                if (TOKWoggetto* o = text->GetObjectByRef(link->Rec().Get<rec::small::Reference>()))
                                    FollowSpecialLink(o);
                    break;
                default: Unsupported(); break;
            }
        }
    } catch (...) {
        // A cancelled save question ends the link silently; a failed save
        // told the user already.
    }
    // Placed after the try block so that it also runs when following threw. FollowingLink left on
    // would block the history commands for good.
    FollowingLink = false;
    LinkControl = previousControl;
    // Asked for again because following a link may have loaded another document.
    if (FrameSet()) FrameSet()->setEnabled(true);
    Ready = readyBefore || true;
    if (!HelpMode) UpdateTextTools();
    if (FrameSet() && !FrameSet()->IsReadOnly()) FrameSet()->FocusFrameSet();
}

// True means the document was already open and the caller may go on. False means it has just been
// loaded, so the caller has to stop: its link belongs to the document that was replaced.
bool TMainForm::CheckLinkDocument(const std::string& fileName) {
    TOKWCustomFrameSet* editor = FrameSet();
    if (editor && editor->LinkedOKWset() && fileName == editor->LinkedOKWset()->OKWFileName) return true;
    AskSaveModifications();
    LoadDocument(fileName, false);
    return false;
}

void TMainForm::FollowLink(TOKWoggetto* link, std::int32_t anchor) {
    if (!link) return;
    switch (link->Kind()) {
        case testoHtml: {
            if (IsGonePage(link)) {
                TellPageGone();
                return;
            }
            // When the page belongs to another hypertext, that one is loaded and the step ends
            // there, without going on to the page.
            if (!link->Hypertext() || !CheckLinkDocument(link->Hypertext()->OKWFileName)) return;
            // Keeps the handlers of the page number box and the tools from taking the changes
            // below for commands by the user.
            UpdatingTools = true;
            // A link clicked in a frame set other than the main editor moves that one; otherwise
            // the editor changes page.
            if (auto* fs = dynamic_cast<TOKWCustomFrameSet*>(LinkControl.data()); fs && fs != FrameSet())
                fs->SetMainPageNumber(link->Index());
            else
                FrameSet()->SetMainPageNumber(link->Index());
            if (TRvSpinEdit* box = PageNumberBox()) box->SetValue(link->Index());
            FrameSet()->GoToAnchor(anchor);
            UpdatingTools = false;
            break;
        }
        case internetLink: {
            const std::string text = link->LinkAddress();
            // rfind with position 0 tests the start only, so an address that holds "ondix:"
            // further on is still launched as a program link.
            if (text.rfind("ondix:", 0) == 0)
                OpenOndixLink(text);
            else
                RunLinkProgram(text, link);
            break;
        }
        case genLink: OpenFileLink(link); break;
        default: break;
    }
}

void TMainForm::RunLinkProgram(const std::string& link, TOKWoggetto* linkObj, TOKWCustomFrameSet* page) {
    // Tested here as well as in FollowLink, because this method can be called directly with an
    // address.
    if (link.rfind("ondix:", 0) == 0) {
        OpenOndixLink(link);
        return;
    }
    LaunchLinkText(link, linkObj, &mainOKWset(), page ? page : FrameSet());
}

void TMainForm::OpenOndixLink(const std::string& link) {
    std::string file;
    bool self = false;
    // If parsing leaves -2 in place, no page was named and the cover page is shown at the end. A
    // page from 0 up is shown itself, and -1 leaves the document where it opened.
    std::int32_t page = -2;
    if (!mainOKWset().ParseHypertextLink(link, file, self, page)) return;
    LinkPlaceOf(&mainOKWset());  // forgets a CD folder that is gone
    // Asks for a folder until the file turns up in it or the user cancels. Only the file's own
    // name is kept: "/old/docs/guide.abc" with the folder "/mnt" becomes "/mnt/guide.abc".
    while (!file.empty() && !self && !FileThere(file)) {
        // Only the last suffix is cut off, so "guide.v2.abc" asks for the label "guide.v2".
        std::string base = ToFileName(QFileInfo(FromFileName(file)).completeBaseName());
        const QString folder = ChooseCdFolder ? ChooseCdFolder("Please insert CD/DVD with label: " + base)
                                              : QFileDialog::getExistingDirectory(
                                                    this, FromFileName(("Please insert CD/DVD with label: " + base)));
        if (folder.isEmpty()) break;
        file = ToFileName(folder) + "/" + ToFileName(QFileInfo(FromFileName(file)).fileName());
    }
    // Reached with a missing file only after the user cancelled the folder question.
    if (!file.empty() && !self && !FileThere(file)) {
        ShowWarning("File not found: " + FileNameText(file));
        return;
    }
    // Refused before the question about the open document: a link that
    // names no file, or a pipe or device, would replace it or freeze.
    if (RefuseHypertextFile(link, file, self)) return;
    if (!self) {
        if (file == "Untitled") return;
        // Cancel leaves both documents as they were, No goes on without saving, and Yes saves
        // before the new file replaces the open one.
        if (!HelpMode && IsModified()) {
            const int answer = AskYesNoCancel("I will load a new file. \rDo you want to save current one?");
            if (answer == idCancel) return;
            if (answer == idYes) SaveDocument();
        }
        if (!LoadDocument(file, false)) return;
    }
    const bool readyBefore = Ready;
    Ready = false;
    TOKWCustomFrameSet* editor = FrameSet();
    if (editor) {
        // A page that is already shown isn't set again.
        if (page >= 0 && page != editor->MainPageNumber())
            editor->SetMainPageNumber(page);
        else if (page == -2)
            editor->GoToCoverPage();
    }
    Ready = readyBefore;
}

void TMainForm::OpenFileLink(TOKWoggetto* linkObj) {
    if (!linkObj || linkObj->IsFree()) return;
    TFFiles files(this);
    files.LinkObject = linkObj;
    files.OpenExtensionOptions = [this] { Opzionidelprogramma1Click(1); };
    files.Run();
}

void TMainForm::ImportLinkedFile(TOKWoggetto* linkObj) {
    if (!linkObj) return;
    // The file name is kept in the main block, which may not have been read yet.
    if (linkObj->HasMainBlock() && !linkObj->MainBlock()) linkObj->LoadMainBlock();
    // The stored name can end in zero bytes. They are cut off below, as the file would otherwise
    // not be found under that name.
    std::string file = linkObj->MainBlock() ? linkObj->MainBlock()->Bytes() : std::string();
    while (!file.empty() && file.back() == '\0') file.pop_back();
    if (!FileThere(file)) {
        if (AskYesNo("The link refers to file \"" + FileNameText(file) +
                     "\", not found. Do you want to suggest another file name?") != idYes)
            return;
        std::string chosen = file;
        // Without a file chooser, after a cancel or with an empty answer the import ends and
        // nothing changes.
        if (!ChooseOpenFile || !ChooseOpenFile(chosen) || chosen.empty()) return;
        file = chosen;
    } else if (const std::string reason = NamedFileRefusal(file); !reason.empty()) {
        // The document names it: a pipe or a device is never read from.
        ShowWarning("Cannot import " + file + ": " + reason + ".");
        return;
    }
    if (ImportFile)
        ImportFile(file);
    else
        DropImport({file});
    if (!HelpMode) UpdateTextTools();
    if (FrameSet()) FrameSet()->FocusFrameSet();
}

// Carries out the link's Action. Box, page and owner text are worked out from the control that was
// clicked, because the link's references count only in the text that holds it.
void TMainForm::FollowSpecialLink(TOKWoggetto* link) {
    TOKWCustomFrameSet* editor = FrameSet();
    if (!editor || !link) return;
    TOKWboxView* box = Around<TOKWboxView>(LinkControl.data());
    TOKWpage* page = Around<TOKWpage>(box ? static_cast<QObject*>(box) : LinkControl.data());
    TOKWtesto* owner = TextOf(page);
    // A control outside any page falls back to the main page's text, so the target can still be
    // looked up.
    if (!owner) owner = editor->GetMainPageObject();
    const std::uint8_t action = link->Rec().Get<rec::slink::Action>();
    const std::int32_t anchor = link->Rec().Get<rec::slink::Anchor>();
    const std::uint8_t kind = link->Rec().Get<rec::slink::OpenMode>();
    const std::string name = link->Rec().GetStr<rec::slink::WindowName>();
    if (link->HasMainBlock() && !link->MainBlock()) link->LoadMainBlock();
    switch (action) {
        case status::slink::ShowPage: {
            TOKWoggetto* target = owner ? owner->GetObjectByRef(link->Rec().Get<rec::slink::Target>()) : nullptr;
            if (IsGonePage(target)) {
                TellPageGone();
                return;
            }
            // While editing, the target is shown in the editor itself: kind 6 jumps to an anchor
            // of the page shown and other kinds go through FollowLink. No reader window opens.
            if (!editor->IsReadOnly()) {
                // Window kinds are a reader's matter: the editor follows the page.
                if (kind == 6)
                    editor->GoToAnchor(anchor);
                else if (target)
                    FollowLink(target, anchor);
                return;
            }
            // Only a click in the editor itself shows the target in a frame of its page.
            const bool inPageFrame = LinkControl && Around<TOKWCustomFrameSet>(LinkControl.data()) == editor && page;
            // Only a reader view with changes gets this far, and not while a temporary frame set
            // is enabled or on show. After a No, the pointers found above are still good and are
            // used as they are.
            if (editor->Modified() && !editor->TmpFrameSetEnabled() && !editor->IsShowingTmpFrameSet()) {
                if (AskYesNo("Save modifications to current page?") == idYes) {
                    // Storing shows the page again with its frames built anew:
                    // the link, its target and the clicked frame are looked up
                    // again by what names them.
                    const std::int32_t linkId = link->Registered() ? link->GetId() : -1;
                    // -1 marks an object that isn't registered. It can't be found by number, so
                    // its pointer is simply kept.
                    const std::int32_t targetId = target && target->Registered() ? target->GetId() : -1;
                    const TOKWFrame* frame = page ? Around<TOKWFrame>(page) : nullptr;
                    const std::string frameName = frame && editor->HasFrames() ? frame->FrameName() : std::string();
                    // The page couldn't be stored, so the link isn't followed and the changes stay
                    // on screen.
                    if (!StoreShownPage()) return;
                    if (linkId >= 0) link = mainOKWset().GetObject(linkId);
                    if (targetId >= 0) target = mainOKWset().GetObject(targetId);
                    if (!link) return;
                    TOKWFrame* again = frameName.empty() ? nullptr : editor->FindFrameByName(frameName);
                    // The clicked frame is found again by its name. If it had none or no longer
                    // exists, the main page's box takes its place.
                    box = again && again->Page() ? again->Page()->Body : editor->GetMainPageBox();
                    page = Around<TOKWpage>(box);
                    LinkControl = box;
                }
            }
            // Kind 6 needs no target, as the anchor is on the same page. Any other kind has
            // nothing to show without one.
            if (!target && kind != 6) return;
            TPageLinkPlace place(*this, *editor);
            place.Box = box;
            // The first test was made before the page was stored. The page is checked again
            // because looking it up afresh may have found none.
            place.InPageFrame = inPageFrame && page;
            place.FramePage = page;
            place.HideNamedReaderTools = true;
            place.FollowPage = [this](TOKWoggetto* to, std::int32_t at) { FollowLink(to, at); };
            // Everything about where the target may appear has been gathered in place; the choice
            // of frame or window is made in there.
            ShowPageLinkTarget(place, *link, target);
            break;
        }
        case status::slink::CloseWindow:
            // Anchor -2 stands for the program's own window, which a link doesn't close: the user
            // only gets a message.
            if (anchor == -2)
                ShowInfo("Close window: Reader program");
            else
                CloseOrPrintWindow(name, status::slink::CloseWindow);
            break;
        case status::slink::Search:
            if (KeywordSearch)
                KeywordSearch(editor);
            else
                Unsupported();
            break;
        case status::slink::Previous:
        case status::slink::Next:
            // Needs a box and a text that belongs to the open document. If CheckLinkDocument has
            // to load another one, the step ends there.
            if (box && owner && owner->Hypertext() && CheckLinkDocument(owner->Hypertext()->OKWFileName)) {
                std::int32_t next = action == status::slink::Previous ? owner->GetPrevPage() : owner->GetNextPage();
                // A negative number means there is no page on that side, so the first and last
                // pages stay where they are.
                if (next < 0) next = owner->Index();
                editor->SetMainPageNumber(next);
            }
            break;
        case status::slink::AutoImport:
            if (!editor->IsReadOnly()) {
                TOKWoggetto* target = link->GetAutoImportTarget();
                // A target other than the link itself is followed as a link. With no target, or
                // with the link as its own target, the file named in its main block is imported.
                if (target && target != link)
                    FollowLink(target, -1);
                else
                    ImportLinkedFile(link);
            }
            break;
        case status::slink::CartItem:
            if (ShowCart)
                ShowCart(link);
            else
                Unsupported();
            break;
        case status::slink::PrintFrame: editor->PrintPage(true, box); break;
        case status::slink::PrintNamedFrame: CloseOrPrintWindow(name, status::slink::PrintNamedFrame); break;
        case status::slink::Plugin:
            if (ShowLinkPlugin)
                ShowLinkPlugin(link);
            else
                Unsupported();
            break;
        case status::slink::ShowCart:
            // A null link asks for the cart itself, while the CartItem case above passes the link
            // of the item.
            if (ShowCart)
                ShowCart(nullptr);
            else
                Unsupported();
            break;
        default: break;
    }
}

void TMainForm::OpenInTargetWindow(const std::string& name, TOKWoggetto* target, std::int32_t anchor,
                                   std::uint8_t appearMode) {
    // No window opens for a page deleted since the link was made.
    if (IsGonePage(target)) {
        TellPageGone();
        return;
    }
    // Puts Ready back on each of the returns below, and also when something throws.
    TFlagScope restore(Ready, false);
    // The name is looked for in order: the editor's frames, the open readers, then the
    // presentation window. The first that has it shows the target, and only if none does is a new
    // window made.
    if (FrameSet() && FrameSet()->ShowInNamedFrame(name, target, anchor, appearMode)) return;
    for (TFseparato* w : ReaderWindows()) {
        // A reader that throws doesn't stop the search; the next one is tried.
        try {
            if (QObject* frame = w->FindTargetFrame(name)) {
                w->ShowInReader(frame, target, anchor, TReaderWindowKind::Keep, appearMode);
                return;
            }
        } catch (...) {
        }
    }
    if (DemoWindow) {
        if (QObject* frame = DemoWindow->FindTargetFrame(name)) {
            DemoWindow->ShowTarget(frame, target, anchor, TReaderWindowKind::Keep, appearMode);
            return;
        }
    }
    // No pointer is kept here. The window is found again through ReaderWindows, which is how a
    // later link with the same name reaches it.
    auto* w = new TFseparato(*this);
    w->ApplyWindowSettings(nullptr, name);
    w->ShowInReader(nullptr, target, anchor, TReaderWindowKind::Named, appearMode);
    w->ApplyWindowSettings(nullptr, name);
}

TFseparato* TMainForm::GetReaderWindow(const std::string& name) {
    // These two names always give a new window. Any other name reuses an open reader whose name
    // matches regardless of case, so "Help" finds "help". A window made here isn't given the name
    // yet: that is left to the caller.
    if (name != "<<<new" && name != "<<<pop")
        for (TFseparato* w : ReaderWindows())
            if (SameNoCase(w->GetWindowName(), name)) return w;
    return new TFseparato(*this);
}

void TMainForm::CloseOrPrintWindow(const std::string& name, std::uint8_t action) {
    // A reserved name: it prints through the program's own print command and looks for no window.
    if (action == status::slink::PrintNamedFrame && Lower(name) == "_showprint") {
        FilePrint();
        return;
    }
    TFseparato* found = nullptr;
    QObject* frame = nullptr;
    for (TFseparato* w : ReaderWindows()) {
        if (action == status::slink::CloseWindow && SameNoCase(w->GetWindowName(), name)) {
            found = w;
            break;
        }
        // The assignment in the condition is meant. It keeps the frame that was found for the
        // printing below and leaves it null when no reader has one.
        if (action == status::slink::PrintNamedFrame && (frame = w->FindTargetFrame(name))) {
            found = w;
            break;
        }
    }
    if (action == status::slink::CloseWindow) {
        // The main window isn't closed by a link. A name no reader bears does nothing, without a
        // message.
        if (Lower(name) == "_root")
            ShowInfo("Close window: Reader program");
        else if (found)
            found->close();
        return;
    }
    // The editor's own frames come last, so a reader's frame of the same name is printed first.
    if (!frame && FrameSet()) frame = FrameSet()->FindFrameByName(name);
    // FindTargetFrame may return the window itself when the name is the window's. In that case its
    // whole preview is printed.
    if (found && frame == found) frame = found->Preview;
    // A single frame prints the body of its page, while a frame set is passed no box and prints as
    // a whole. Null fails both casts and ends in the error message.
    if (auto* f = dynamic_cast<TOKWFrame*>(frame)) {
        if (f->FrameSet()) f->FrameSet()->PrintPage(true, f->Page() ? f->Page()->Body : nullptr);
    } else if (auto* fs = dynamic_cast<TOKWCustomFrameSet*>(frame)) {
        fs->PrintPage(true, nullptr);
    } else {
        ShowError("Error: " + name);
    }
}

// ---- history -------------------------------------------------------------------------

void TMainForm::EditorPageChanged() {
    // The page left took its undo steps with it: its controls are gone, and
    // the steps name them. Said once, not at every page.
    const TOKWundoList& undo = mainOKWset().UndoList();
    // The counts can be compared only for the same undo list. After a change of document the
    // address differs, and this call just notes the new starting point: 3 drops seen and 5 now in
    // the same list means steps were lost.
    if (&undo == stepDropList_ && undo.DropCount() > stepDropsSeen_) {
        UpdateUndoEnabled();
        // A command that went through pages (a replace over the hypertext)
        // has its own outcome on the status line: that is not overwritten.
        if (!toldLeftPageSteps_ && statusBar()->currentMessage().isEmpty()) {
            toldLeftPageSteps_ = true;
            statusBar()->showMessage(QStringLiteral("Leaving a page clears its undo steps."));
        }
    }
    stepDropList_ = &undo;
    stepDropsSeen_ = undo.DropCount();
    TOKWCustomFrameSet* editor = FrameSet();
    QComboBox* combo = HistoryCombo();
    if (!editor || !combo) return;
    const bool updatingBefore = UpdatingTools;
    UpdatingTools = true;
    const std::int32_t page = editor->MainPageNumber();
    if (page >= 0) {
        const std::string entry = "ondix://" + HistoryFile(mainOKWset()) + "|" + std::to_string(page);
        const int current = combo->currentIndex();
        // Pages shown while links fill frames are steps too: a reader goes back through them.
        if (HistoryRecording && !IsHistoryPlace(*combo, current, entry, editor->FrameTrail())) {
            // The new place goes right after the current one, not at the end of the list.
            InsertHistoryPlace(*combo, current + 1, entry, editor->FrameTrail());
            AddPageToGoMenus(page);
            // Selects the new entry and sets the buttons. The page is shown already, and recording
            // is off inside, so that doesn't add an entry of its own.
            GoToHistoryEntry(current + 1);
        }
    }
    UpdatingTools = updatingBefore;
}

void TMainForm::GoToHistoryEntry(int index) {
    QComboBox* combo = HistoryCombo();
    // Back on the first entry asks for -1 and Next on the last one for count(). Both end here
    // without any effect.
    if (!combo || index < 0 || index >= combo->count()) return;
    const bool readyBefore = Ready;
    Ready = false;
    // Showing the page below raises EditorPageChanged, which would otherwise store a step back as
    // a new step forward.
    HistoryRecording = false;
    const std::string entry = HistoryAddress(*combo, index);
    const TFrameTrail trail = HistoryTrail(*combo, index);
    // Searched from the end, so a bar within the file name doesn't split the entry in the wrong
    // place.
    const std::size_t bar = entry.rfind('|');
    auto ofOpenDocument = [&] {
        return bar != std::string::npos && bar >= 8 && entry.compare(8, bar - 8, HistoryFile(mainOKWset())) == 0;
    };
    try {
        if (ofOpenDocument()) {
            // A page of the open document: shown without reading the link.
            const std::int32_t page = std::atoi(entry.c_str() + bar + 1);
            if (FrameSet()) FrameSet()->ShowPlace(page, trail);
        } else {
            OpenOndixLink(entry);
            // Checked again after the open, because the user may have kept the old document. Frame
            // contents are restored only if the entry's file is really the one now open.
            if (FrameSet() && !trail.empty() && ofOpenDocument())
                FrameSet()->ShowPlace(std::atoi(entry.c_str() + bar + 1), trail);
        }
    } catch (...) {
    }
    // An entry that could not be shown (refused, a page deleted since, or the
    // user kept the open document) is not where the reader is: the list
    // stays on the page shown.
    const bool entryShown =
        ofOpenDocument() && FrameSet() && FrameSet()->MainPageNumber() == std::atoi(entry.c_str() + bar + 1);
    if (!entryShown)
        if (TOKWCustomFrameSet* editor = FrameSet(); editor && editor->MainPageNumber() >= 0) {
            const std::string shown =
                "ondix://" + HistoryFile(mainOKWset()) + "|" + std::to_string(editor->MainPageNumber());
            // Takes the nearest entry that names the page on screen. If there is none, the
            // requested index is selected all the same.
            if (const int at = NearestHistoryPlace(*combo, index, shown, editor->FrameTrail()); at >= 0) index = at;
        }
    const bool updatingBefore = UpdatingTools;
    UpdatingTools = true;
    combo->setCurrentIndex(index);
    UpdatingTools = updatingBefore;
    // With three entries and index 2, back is possible and forward isn't; at index 0 it is the
    // other way round.
    const bool back = index > 0, forward = index < combo->count() - 1;
    if (QAction* a = Action("BPrecedente")) a->setEnabled(back);
    if (QAction* a = Action("Bseguente")) a->setEnabled(forward);
    if (QAction* a = Action("HypertextPrevious")) a->setEnabled(back);
    if (QAction* a = Action("HypertextNext")) a->setEnabled(forward);
    HistoryRecording = true;
    Ready = readyBefore;
}

void TMainForm::BPrecedenteClick() {
    QComboBox* combo = HistoryCombo();
    if (!combo || !CommandReady || FollowingLink) return;
    // A second click while the page is still loading finds this off and is ignored.
    CommandReady = false;
    GoToHistoryEntry(combo->currentIndex() - 1);
    CommandReady = true;
}

void TMainForm::BseguenteClick() {
    QComboBox* combo = HistoryCombo();
    if (!combo || !CommandReady || FollowingLink) return;
    CommandReady = false;
    GoToHistoryEntry(combo->currentIndex() + 1);
    CommandReady = true;
}

void TMainForm::HistoryComboClick() {
    QComboBox* combo = HistoryCombo();
    // A combo change made by code under UpdatingTools is no request to go anywhere.
    if (!combo || UpdatingTools || !CommandReady || FollowingLink) return;
    CommandReady = false;
    GoToHistoryEntry(combo->currentIndex());
    CommandReady = true;
}

// ---- go-to-page menus ----------------------------------------------------------------

void TMainForm::ClearGoMenus() {
    for (const TGoMenu& m : GoMenus) {
        QMenu* menu = Menu(m.name);
        if (!menu) continue;
        // actions() returns a copy of the list, so removing entries inside the loop doesn't upset
        // it.
        for (QAction* item : menu->actions())
            if (item->property(goPageProperty).isValid()) {
                menu->removeAction(item);
                // Deferred, because an entry's own triggered signal may still be running when the
                // menus are rebuilt.
                item->deleteLater();
            }
    }
}

void TMainForm::AddPageToGoMenus(std::int32_t page) {
    TOKWoggetto* object = mainOKWset().GetObjectAt(testoHtml, page);
    // A freed page slot gets no entry; FillGoMenus counts on this when it passes every slot.
    if (!object || object->IsFree()) return;
    const QString caption = GoMenuCaption(*object, page);
    for (const TGoMenu& m : GoMenus) {
        QMenu* menu = Menu(m.name);
        if (!menu) continue;
        QAction* entry = nullptr;
        // A page that is already listed isn't added twice or moved. Only its caption is refreshed
        // further down.
        for (QAction* item : menu->actions())
            if (item->property(goPageProperty).isValid() && item->property(goPageProperty).toInt() == page)
                entry = item;
        if (!entry) {
            QList<QAction*> items = menu->actions();
            // Limits the length of the menu. With one fixed item and a separator in front, pages
            // fill places 2 to 16. New ones enter at 2, so the entry at 16 is the oldest and makes
            // room.
            if (items.size() > 16 && items[16]->property(goPageProperty).isValid()) {
                menu->removeAction(items[16]);
                items[16]->deleteLater();
            }
            entry = new QAction(menu);
            // Read again because the removal above may have shortened the list, and the insert
            // position must fit the menu as it is now.
            items = menu->actions();
            const int at = MarkerEnd(*menu);
            // A null position makes insertAction append, which is right when nothing follows the
            // marker.
            menu->insertAction(at < items.size() ? items[at] : nullptr, entry);
            entry->setProperty(goPageProperty, page);
            if (m.goTo) {
                connect(entry, &QAction::triggered, this, [this, entry] { GoToPageItemClick(entry); });
            } else {
                connect(entry, &QAction::triggered, this, [this, page] {
                    if (QuickSpecialLink)
                        QuickSpecialLink(page);
                    else
                        Unsupported();
                });
            }
        }
        entry->setText(caption);
    }
}

void TMainForm::FillGoMenus() {
    const std::int32_t pageSlots = mainOKWset().Count(testoHtml);
    // At most pages 0 to 14, or 0 to 2 in a hypertext of three. Behind a separator each entry goes
    // in front of the one before, so the highest number ends up on top.
    for (std::int32_t page = 0; page < std::min<std::int32_t>(15, pageSlots); ++page) AddPageToGoMenus(page);
}

void TMainForm::Ondixtesto1Click() {
    for (const TGoMenu& m : GoMenus) {
        if (!m.goTo) continue;
        QMenu* menu = Menu(m.name);
        if (!menu) continue;
        for (QAction* item : menu->actions()) {
            if (!item->property(goPageProperty).isValid()) continue;
            const std::int32_t page = item->property(goPageProperty).toInt();
            // Page names may have changed since the entry was made, so captions are renewed when
            // the menu opens. An entry whose page is gone keeps its old text.
            if (TOKWoggetto* object = mainOKWset().GetObjectAt(testoHtml, page); object && !object->IsFree())
                item->setText(GoMenuCaption(*object, page));
        }
    }
}

void TMainForm::GoToPageItemClick(QAction* item) {
    TOKWCustomFrameSet* editor = FrameSet();
    if (!item || !editor || UpdatingTools) return;
    const std::int32_t page = item->property(goPageProperty).toInt();
    if (TRvSpinEdit* box = PageNumberBox()) box->SetValue(page);
    const bool readyBefore = Ready;
    Ready = false;
    try {
        // A page that can't be shown leaves the editor as it is; the exception stops here so that
        // Ready is restored.
        editor->SetMainPageNumber(page);
    } catch (...) {
    }
    Ready = readyBefore;
}

// ---- closed windows and document changes -----------------------------------------

void TMainForm::PostDestroy(QObject* object, int code) {
    // The object may be destroyed before the queued call runs. The pointer is null by then, and
    // deleting null does nothing. Queuing also lets a window ask for its own removal from one of
    // its handlers.
    QPointer<QObject> held = object;
    QMetaObject::invokeMethod(
        this, [this, held, code] { ACMDestroy(held.data(), code); }, Qt::QueuedConnection);
}

void TMainForm::ACMDestroy(QObject* object, int code) {
    try {
        // Codes 0 and 3 delete the object, 1 frees reader windows and warns the user, and 2 does
        // nothing. The object is left alone for every code but 0 and 3.
        switch (code) {
            case 0:
            case 3: delete object; break;
            case 1:
                ReleaseFreeableWindows();
                ShowWarning("System resources too low. Close some apps.");
                break;
            case 2: break;
            default: ShowWarning("Incorrect parameter in ACM_DESTROY"); break;
        }
    } catch (...) {
    }
}

void TMainForm::MainPageDeleted(std::int32_t page, bool shown) {
    // Every history that names the page forgets it: Back never lands on a
    // page that is gone, nor on a slot a later page takes.
    if (QComboBox* combo = HistoryCombo()) {
        const bool updatingBefore = UpdatingTools;
        UpdatingTools = true;
        // Taking entries out can move the combo's current index, so this runs under UpdatingTools
        // and the buttons are worked out again afterwards.
        RemoveHistoryPage(*combo, HistoryFile(mainOKWset()), page);
        UpdatingTools = updatingBefore;
        EnableHistoryButtons();
    }
    for (const TGoMenu& m : GoMenus)
        if (QMenu* menu = Menu(m.name))
            for (QAction* item : menu->actions())
                if (item->property(goPageProperty).isValid() && item->property(goPageProperty).toInt() == page) {
                    menu->removeAction(item);
                    item->deleteLater();
                }
    for (TFseparato* w : ReaderWindows()) w->ForgetMainPage(page);
    // The status line names the text being edited: not one that is gone.
    if (shown) SetPanelText(3, QString());
    // A deletion that did not move the editor on itself (the deletion window
    // does) leaves it on a page that exists, once the deletion is over.
    if (shown)
        QMetaObject::invokeMethod(
            this,
            [this] {
                TOKWCustomFrameSet* editor = FrameSet();
                // By the time this runs the editor may already be on another page, or the program
                // may be closing. It acts only if no page is shown.
                if (!editor || ProgramClosing || editor->MainPageNumber() >= 0) return;
                const std::int32_t to = PageAfterDeletion(mainOKWset());
                // No page is left to go to, so the editor stays empty.
                if (to < 0) return;
                editor->SetMainPageNumber(to);
                ShowTextPanels();
            },
            Qt::QueuedConnection);
}

void TMainForm::mainOKWsetBeforeNew() {
    // The places of a document that goes without a name cannot be found
    // again: no history keeps them.
    if (QComboBox* combo = HistoryCombo(); combo && HistoryFile(mainOKWset()).empty()) {
        const bool updatingBefore = UpdatingTools;
        UpdatingTools = true;
        RemoveHistoryFile(*combo, {});
        UpdatingTools = updatingBefore;
        EnableHistoryButtons();
    }
    // Readers are told once per replacement. The flag stays set until ReadersTakeUpDocument clears
    // it, so a second new document in between doesn't make them remember again.
    if (readersLetGo_) return;
    readersLetGo_ = true;
    for (TFseparato* w : ReaderWindows()) w->RememberMainDocument();
}

void TMainForm::mainOKWsetBeforeSave() {
    // The editors let go of their pages and take them back during a save;
    // that is no page shown, and the name it brings is given to the entries
    // already there instead.
    SaveNames = {HistoryFile(mainOKWset()), mainOKWset().OKWFileName, HistoryRecording};
    // The earlier setting was put into SaveNames just above, and mainOKWsetAfterSave restores it
    // from there. The two handlers belong together.
    HistoryRecording = false;
    for (TFseparato* w : ReaderWindows()) w->MainSaveStarted();
}

void TMainForm::mainOKWsetAfterSave() {
    HistoryRecording = SaveNames.recording;
    if (QComboBox* combo = HistoryCombo()) {
        const bool updatingBefore = UpdatingTools;
        UpdatingTools = true;
        // Entries under the old name are given the new one, so the steps made before a document's
        // first save still lead to its pages.
        RenameHistoryFile(*combo, SaveNames.history, HistoryFile(mainOKWset()));
        UpdatingTools = updatingBefore;
        EnableHistoryButtons();
    }
    // Readers are given the plain file name from before the save, not the history name, which
    // differs for a read-only copy.
    for (TFseparato* w : ReaderWindows()) w->MainSaveEnded(SaveNames.file, mainOKWset().OKWFileName);
    RefreshGoMenus();
}

void TMainForm::EnableHistoryButtons() {
    QComboBox* combo = HistoryCombo();
    // Without a combo, or with an empty one, the index is -1 and both directions are off.
    const int index = combo ? combo->currentIndex() : -1;
    const bool back = index > 0, forward = index >= 0 && index < combo->count() - 1;
    for (const char* name : {"BPrecedente", "HypertextPrevious"})
        if (QAction* a = Action(name)) a->setEnabled(back);
    for (const char* name : {"Bseguente", "HypertextNext"})
        if (QAction* a = Action(name)) a->setEnabled(forward);
}

void TMainForm::mainOKWsetAfterNew() {
    // While a replacement is under way the readers wait, and ReadersTakeUpDocument has to be
    // called once it is over. Otherwise they take up the new document here.
    if (!replacingDocument_) ReadersTakeUpDocument();
    RefreshGoMenus();
    // The keywords and search windows list the new document, whichever
    // command brought it in.
    ReloadKeywordsWindow();
}

void TMainForm::ReadersTakeUpDocument() {
    replacingDocument_ = false;
    // Without an earlier mainOKWsetBeforeNew the readers still have their document, and there is
    // nothing to give back.
    if (!readersLetGo_) return;
    readersLetGo_ = false;
    // One window's trouble leaves the others to follow or close.
    for (TFseparato* w : ReaderWindows()) try {
            w->RestoreOwnDocument();
        } catch (...) {
        }
}

void TMainForm::RefreshGoMenus() {
    // The old entries go first in every case, since their numbers belong to the earlier state of
    // the document. One without a name, or named "Untitled", gets no new list here; its pages are
    // added as they are visited.
    ClearGoMenus();
    if (!mainOKWset().OKWFileName.empty() && mainOKWset().OKWFileName != "Untitled") FillGoMenus();
}

}  // namespace tavora
