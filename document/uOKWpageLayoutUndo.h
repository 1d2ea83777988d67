// Undo of a change to how a page is framed: its frameset layout (the frame
// map object it names) and its header and footer pages. The editor shows
// the page again after such a change, so the step names the frameset
// editor (a chain of one) and restores through it: the page is taken off,
// its record fields and its frame map are put back, and it is shown again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/uOKWundo.h"

namespace tavora {

class TOKWoggetto;

inline constexpr const char* FramesetLayoutCaption = "Frameset layout";
inline constexpr const char* HeaderFooterCaption = "Header and footer";

class TPageLayoutBackup : public TOKWbackup {
public:
    // Records the layout of page `pageIndex` as `pageText` holds it (the
    // page's working copy while the editor shows it) and pushes the step on
    // the hypertext's undo list. nullptr without a hypertext.
    static TPageLayoutBackup* Create(TOKWset& hypertext, std::int32_t frameSetIndex, std::int32_t pageIndex,
                                     TOKWoggetto& pageText, const std::string& caption);
    ~TPageLayoutBackup() override;

    void* Restore() override;

protected:
    TPageLayoutBackup(std::uint8_t mode, std::string caption);
    // Filled by Restore once the editor has put its copy of the page back.
    std::unique_ptr<TOKWbackup> MakeReverse() override;

private:
    void Capture(TOKWoggetto& pageText);

    std::int32_t page_ = -1;
    std::int32_t header_ = -1, footer_ = -1, mapIndex_ = -1;
    std::string map_;  // the frame map's object stream; empty for none
    TPageLayoutBackup* pendingReverse_ = nullptr;
};

}  // namespace tavora
