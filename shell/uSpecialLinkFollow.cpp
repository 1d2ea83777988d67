#include "shell/uSpecialLinkFollow.h"

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uMsgDir.h"
#include "foundation/uNamedFile.h"
#include "shell/u3separatoF.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

void Unsupported() { ShowInfo("Undefined or unsupported."); }

}  // namespace

TOKWtesto* TextOf(TOKWpage* page) { return page ? (page->DocText ? page->DocText : page->WorkText) : nullptr; }

void ShowPageLinkTarget(const TPageLinkPlace& place, TOKWoggetto& link, TOKWoggetto* target) {
    const std::int32_t anchor = link.Rec().Get<rec::slink::Anchor>();
    const std::uint8_t appear = link.Rec().Get<rec::slink::TargetKind>();
    const std::string name = link.Rec().GetStr<rec::slink::WindowName>();
    TMainForm& main = place.Main;
    switch (link.Rec().Get<rec::slink::OpenMode>()) {
        case 0:
            if (place.InPageFrame) place.View.ShowInPageFrame(place.FramePage, target, anchor, appear);
            break;
        case 1: main.OpenInTargetWindow(name, target, anchor, appear); break;
        case 2: {
            TFseparato* w = main.GetReaderWindow(name);
            if (place.HideNamedReaderTools) w->PanelTools->hide();
            w->ApplyWindowSettings(link.MainBlock(), name);
            w->ShowInReader(nullptr, target, anchor, TReaderWindowKind::Named, appear);
            break;
        }
        case 3:
            main.GetReaderWindow("<<<new")->ShowInReader(nullptr, target, anchor, TReaderWindowKind::New, appear);
            break;
        case 4:
        case 7:
            if (place.Box) {
                TFseparato* w = main.GetReaderWindow("<<<pop");
                w->ApplyWindowSettings(link.MainBlock(), name);
                w->PlacePopupNearClick(place.Box);
                w->ShowInReader(nullptr, target, anchor, TReaderWindowKind::Popup, appear);
            }
            break;
        case 5:
            if (place.FollowPage) place.FollowPage(target, anchor);
            break;
        case 6: place.View.GoToAnchor(anchor); break;
        default: break;
    }
}

bool RefuseHypertextFile(const std::string& link, const std::string& file, bool self) {
    if (self) return false;
    if (file.empty()) {
        ShowWarning("The link " + link + " names no hypertext file. Nothing was opened.");
        return true;
    }
    const std::string reason = NamedFileRefusal(file);
    if (reason.empty()) return false;
    ShowWarning("Cannot open " + file + ": " + reason + ".");
    return true;
}

void ShowHypertextAddress(TOKWCustomFrameSet& view, TOKWset& set, const std::string& link,
                          const std::function<void(const std::string& file)>& openDocument) {
    std::string file;
    bool self = false;
    std::int32_t page = -2;
    if (!set.ParseHypertextLink(link, file, self, page)) return;
    if (RefuseHypertextFile(link, file, self)) return;
    if (!self) openDocument(file);
    if (page >= 0)
        view.SetMainPageNumber(page);
    else if (page == -2)
        view.GoToCoverPage();
}

void FollowViewerLink(const TLinkViewer& viewer, QObject* control, TOKWoggetto& link) {
    switch (link.Kind()) {
        case testoHtml:
        case internetLink:
        case zipLink:
        case genLink: FollowPlainLinkInViewer(viewer, control, link, -1); break;
        case speclink: FollowSpecialLinkInViewer(viewer, control, link); break;
        case shortObj:
            if (auto* page = dynamic_cast<TOKWpage*>(control))
                if (TOKWtesto* text = TextOf(page))
                    if (TOKWoggetto* o = text->GetObjectByRef(link.Rec().Get<rec::small::Reference>()))
                        FollowSpecialLinkInViewer(viewer, control, *o);
            break;
        default: Unsupported(); break;
    }
}

void FollowPlainLinkInViewer(const TLinkViewer& viewer, QObject* control, TOKWoggetto& link, std::int32_t anchor) {
    switch (link.Kind()) {
        case testoHtml: {
            const auto turn = [&] {
                if (auto* fs = dynamic_cast<TOKWCustomFrameSet*>(control))
                    fs->SetMainPageNumber(link.Index());
                else
                    viewer.View.SetMainPageNumber(link.Index());
            };
            if (viewer.TurnPage)
                viewer.TurnPage(turn);
            else
                turn();
            viewer.View.GoToAnchor(anchor);
            break;
        }
        case internetLink: {
            const std::string text = link.LinkAddress();
            if (text.rfind("ondix:", 0) == 0) {
                if (viewer.OpenHypertextLink) viewer.OpenHypertextLink(text);
            } else {
                viewer.Main.RunLinkProgram(text, &link, &viewer.View);
            }
            break;
        }
        case genLink: viewer.Main.OpenFileLink(&link); break;
        default: break;
    }
}

void FollowSpecialLinkInViewer(const TLinkViewer& viewer, QObject* control, TOKWoggetto& link) {
    TMainForm& main = viewer.Main;
    TOKWCustomFrameSet& view = viewer.View;
    TOKWboxView* box = Around<TOKWboxView>(control);
    TOKWtesto* owner = TextOf(Around<TOKWpage>(control));
    if (!owner) owner = view.GetMainPageObject();
    const std::uint8_t action = link.Rec().Get<rec::slink::Action>();
    const std::int32_t anchor = link.Rec().Get<rec::slink::Anchor>();
    const std::string name = link.Rec().GetStr<rec::slink::WindowName>();
    if (link.HasMainBlock() && !link.MainBlock()) link.LoadMainBlock();
    switch (action) {
        case status::slink::ShowPage: {
            const std::int32_t ref = link.Rec().Get<rec::slink::Target>();
            TOKWoggetto* target = owner ? owner->GetObjectByRef(ref) : nullptr;
            if (!target && link.Hypertext()) target = link.Hypertext()->GetObject(ref);
            // A page deleted since the link was made: no window opens or turns.
            if (IsGonePage(target)) {
                TellPageGone();
                break;
            }
            const bool toAnchor = link.Rec().Get<rec::slink::OpenMode>() == 6;
            if (!target && (viewer.AnchorNeedsTarget || !toAnchor)) break;
            TPageLinkPlace place(main, view);
            place.Box = box;
            place.InPageFrame = box != nullptr;
            place.FramePage = Around<TOKWpage>(box);
            place.FollowPage = [&](TOKWoggetto* page, std::int32_t at) {
                if (page) FollowPlainLinkInViewer(viewer, control, *page, at);
            };
            ShowPageLinkTarget(place, link, target);
            break;
        }
        case status::slink::CloseWindow:
            if (anchor == -2) {
                if (viewer.CloseSelf) viewer.CloseSelf();
            } else {
                main.CloseOrPrintWindow(name, 2);
            }
            break;
        case status::slink::Search:
            if (main.KeywordSearch)
                main.KeywordSearch(&view);
            else if (viewer.ShopAndPlugins)
                Unsupported();
            break;
        case status::slink::Previous:
        case status::slink::Next:
            if (owner && (box || !viewer.PagingNeedsBox)) {
                std::int32_t next = action == status::slink::Previous ? owner->GetPrevPage() : owner->GetNextPage();
                if (next < 0) next = owner->Index();
                view.SetMainPageNumber(next);
            }
            break;
        case status::slink::CartItem:
        case status::slink::ShowCart:
            if (!viewer.ShopAndPlugins) break;
            if (main.ShowCart)
                main.ShowCart(action == status::slink::CartItem ? &link : nullptr);
            else
                Unsupported();
            break;
        case status::slink::PrintFrame: view.PrintPage(true, box); break;
        case status::slink::PrintNamedFrame: main.CloseOrPrintWindow(name, 9); break;
        case status::slink::Plugin:
            if (!viewer.ShopAndPlugins) break;
            if (main.ShowLinkPlugin)
                main.ShowLinkPlugin(&link);
            else
                Unsupported();
            break;
        default: break;
    }
}

}  // namespace tavora
