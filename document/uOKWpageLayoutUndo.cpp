#include "document/uOKWpageLayoutUndo.h"

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "platform/Streams.h"

namespace tavora {

namespace pg = rec::page;

TPageLayoutBackup::TPageLayoutBackup(std::uint8_t mode, std::string caption) : TOKWbackup(mode, std::move(caption)) {}

TPageLayoutBackup::~TPageLayoutBackup() = default;

void TPageLayoutBackup::Capture(TOKWoggetto& pageText) {
    header_ = pageText.Rec().Get<pg::HeaderPage>();
    footer_ = pageText.Rec().Get<pg::FooterPage>();
    mapIndex_ = pageText.Rec().Get<pg::FrameMap>();
    map_.clear();
    if (!Hypertext || mapIndex_ < 0 || mapIndex_ >= Hypertext->Count(mappaFrame)) return;
    TOKWoggetto* map = Hypertext->GetObjectAt(mappaFrame, mapIndex_);
    if (!map || map->IsFree()) return;
    TMemoryStream stream;
    map->SaveToStream(stream);
    map_ = stream.Bytes();
}

TPageLayoutBackup* TPageLayoutBackup::Create(TOKWset& hypertext, std::int32_t frameSetIndex, std::int32_t pageIndex,
                                             TOKWoggetto& pageText, const std::string& caption) {
    std::unique_ptr<TPageLayoutBackup> backup(new TPageLayoutBackup(bmUndo, caption));
    backup->Hypertext = &hypertext;
    backup->UndoList = &hypertext.UndoList();
    backup->Chain = {frameSetIndex};
    backup->page_ = pageIndex;
    backup->Capture(pageText);
    hypertext.Modified = true;
    return static_cast<TPageLayoutBackup*>(Push(std::move(backup)));
}

std::unique_ptr<TOKWbackup> TPageLayoutBackup::MakeReverse() {
    std::unique_ptr<TPageLayoutBackup> reverse(new TPageLayoutBackup(Mode == bmUndo ? bmRedo : bmUndo, Caption));
    reverse->Hypertext = Hypertext;
    reverse->UndoList = UndoList;
    reverse->Chain = Chain;
    reverse->page_ = page_;
    pendingReverse_ = reverse.get();
    return reverse;
}

void* TPageLayoutBackup::Restore() {
    TPageLayoutBackup* reverse = pendingReverse_;
    pendingReverse_ = nullptr;
    if (!Hypertext || Chain.size() != 1) return nullptr;
    bool restored = false;
    auto change = [&] {
        TOKWoggetto* page = Hypertext->GetObjectAt(testoHtml, page_);
        if (!page || page->IsFree()) return;
        if (reverse) reverse->Capture(*page);
        // The map the page names now goes; the saved one comes back in its slot.
        const std::int32_t current = page->Rec().Get<pg::FrameMap>();
        std::int32_t mapIndex = -1;
        if (current >= 0 && current < Hypertext->Count(mappaFrame) && (current != mapIndex_ || !map_.empty()))
            if (TOKWoggetto* old = Hypertext->GetObjectAt(mappaFrame, current); old && !old->IsFree()) old->Release();
        if (!map_.empty()) {
            auto map = std::make_unique<TOKWoggetto>();
            map->SetKind(mappaFrame);
            map->SetHypertext(Hypertext);
            TMemoryStream stream(map_);
            if (map->LoadFromStream(stream)) {
                map->SetRegistered(false);
                // A map still in that slot takes the saved content and stays
                // the one the editors hold.
                mapIndex = Hypertext->RegisterObject(mappaFrame, mapIndex_, map.get());
                if (map->Registered()) (void)map.release();
            }
        }
        page->Rec().Set<pg::FrameMap>(mapIndex);
        page->Rec().Set<pg::HeaderPage>(header_);
        page->Rec().Set<pg::FooterPage>(footer_);
        page->SetChangeStamp(Hypertext->SaveCounter());
        Hypertext->Modified = true;
        restored = true;
    };
    // The editor's copy of the page goes back into the document first, and
    // the page comes back as the user left it, with the steps typed on it.
    if (auto* editor = static_cast<IFrameSetEditor*>(WalkChain(false)))
        editor->ChangeShownPage(page_, change);
    else
        change();
    return restored ? RestoredMarker() : nullptr;
}

}  // namespace tavora
