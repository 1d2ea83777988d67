// Small pieces the character and paragraph commands share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "editor/uOKWParaStyle.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"

namespace tavora::cmdkit {

// One level of the box's update lock, released on every way out.
class TBoxLock {
public:
    explicit TBoxLock(TOKWbox& box) : box_(box) { box_.BeginUpdate(); }
    ~TBoxLock() { box_.EndUpdate(); }
    TBoxLock(const TBoxLock&) = delete;
    TBoxLock& operator=(const TBoxLock&) = delete;

private:
    TOKWbox& box_;
};

// The selection's ends (the caret without a selection), with negative values
// counted as 0 and paragraph indices kept inside the box.
inline void SelectionEnds(const TOKWbox& box, TParaCharPos& start, TParaCharPos& end) {
    box.GetSelStart(start);
    box.GetSelEnd(end);
    const std::int32_t last = std::max<std::int32_t>(std::int32_t(box.Paragraphs.size()) - 1, 0);
    for (TParaCharPos* p : {&start, &end}) {
        if (p->Para < 0) p->Para = 0;
        if (p->Char < 0) p->Char = 0;
        p->Para = std::min(p->Para, last);
        if (!box.Paragraphs.empty())
            p->Char = std::min<std::int32_t>(p->Char, std::int32_t(box.Paragraphs[std::size_t(p->Para)]->Text.size()));
    }
}

// A selection that holds at least one character position.
inline bool HasRealSelection(const TOKWbox& box) {
    if (!box.HasSelection || box.Paragraphs.empty()) return false;
    TParaCharPos s, e;
    SelectionEnds(box, s, e);
    return !(s == e);
}

// A new run of the paragraph's style object with the font's values (each
// kept as an override only where it differs from the style); its index.
inline std::int32_t NewRun(TOKWparag& p, const TMyFont& font) {
    auto run = std::make_unique<TOKWFontStyle>();
    run->StyleObj = p.Style.StyleObj;
    run->SetColor(font.Color);
    run->SetName(font.Name);
    run->SetSize(font.Size);
    run->SetStyle(font.Style);
    run->SetPosition(font.Position);
    p.Runs.push_back(std::move(run));
    return std::int32_t(p.Runs.size()) - 1;
}

// The run a record starts, or nullptr.
inline TOKWFontStyle* RunOf(TOKWparag& p, int index) {
    if (index < 0 || index >= int(p.Chars.size())) return nullptr;
    const std::int32_t r = p.Chars.RunIndexAt(std::size_t(index));
    if (r < 0 || r >= std::int32_t(p.Runs.size())) return nullptr;
    return p.Runs[std::size_t(r)].get();
}

// The font in effect at a character: the paragraph's font overlaid by the
// last run starting at or before it (no link formatting).
inline TMyFont PlainFontAt(const TOKWparag& p, int index) {
    const std::int32_t r = p.RunIndexAt(index);
    return r >= 0 ? p.RunFont(*p.Runs[std::size_t(r)]) : p.ParagraphFont();
}

}  // namespace tavora::cmdkit
