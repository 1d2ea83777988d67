// Inline objects as the text box finds them again: their place in the text,
// the link over them, and the form they belong to.
#include <algorithm>

#include "editor/uOKWbox.h"

namespace tavora {

// Two routes lead to the paragraph: the control's placed position, or a scan of each paragraph's
// Objects. Both end in the same character search, and a negative ParaIndex tells the caller that
// nothing was found.
void TOKWbox::FindObjectPos(const IInlineControl* control, const TOKWoggetto* object, TTextPos& pos) const {
    pos = TTextPos();
    if (!object || Paragraphs.empty()) return;
    std::int32_t from = 0;
    if (!control || control->Left() < -9999) {
        std::int32_t found = -1;
        for (std::size_t i = 0; i < Paragraphs.size() && found < 0; ++i) {
            const auto& objects = Paragraphs[i]->Objects;
            if (std::find(objects.begin(), objects.end(), object) != objects.end()) found = std::int32_t(i);
        }
        if (found < 0) return;
        pos.ParaIndex = found;
        pos.Parag = Paragraphs[std::size_t(found)].get();
        pos.CharIndex = 0;
    } else {
        PosFromPoint(TParRange::All, control->Left() + 1, control->Top() + 1, pos);
        if (pos.ParaIndex < 0) return;
        // Starts one character before the hit, so an object just left of the reported place is
        // still met: a hit at 5 searches from 4, a hit at 0 from 0.
        from = std::max(pos.CharIndex - 1, 0);
    }
    const TOKWparag& p = *Paragraphs[std::size_t(pos.ParaIndex)];
    for (int c = from; c < int(p.Text.size()); ++c)
        if (p.ObjectAt(c) == object) {
            pos.CharIndex = c;
            return;
        }
    // Parag and CharIndex may still hold values from the failed search, so callers must test
    // ParaIndex first.
    pos.ParaIndex = -1;
}

TOKWoggetto* TOKWbox::LinkOfObject(const IInlineControl* control, const TOKWoggetto* object) const {
    TTextPos pos;
    FindObjectPos(control, object, pos);
    if (pos.ParaIndex < 0) return nullptr;
    const TOKWparag& p = *Paragraphs[std::size_t(pos.ParaIndex)];
    const std::int32_t link = p.Chars.LinkIdAt(std::size_t(pos.CharIndex));
    TOKWtesto* text = WorkingText();
    return link >= 0 && text ? text->GetObjectByRef(link) : nullptr;
}

// Walks the names backwards. Until the object is met, each form lowers last; the first form met
// after that is the owner. With forms at 0 and 5 and the object at 3, last becomes 5, first 0, and
// the form at 0 is returned.
TOKWoggetto* TOKWbox::FormRangeOf(std::vector<std::pair<std::string, TOKWoggetto*>>& names, std::int32_t& first,
                                  std::int32_t& last, const TOKWoggetto* object) const {
    names.clear();
    CollectNamedObjects(names);
    first = 0;
    last = std::int32_t(names.size()) - 1;
    bool passed = false;
    for (std::int32_t i = last; i >= 0; --i) {
        const TOKWoggetto* o = names[std::size_t(i)].second;
        if (o == object) {
            passed = true;
            continue;
        }
        if (!o || o->Kind() != inizioForm) continue;
        if (!passed) {
            last = i;
        } else {
            first = i;
            return names[std::size_t(i)].second;
        }
    }
    // A form behind the object may have lowered last, so the full range is restored when no owner
    // is found.
    last = std::int32_t(names.size()) - 1;
    return nullptr;
}

}  // namespace tavora
