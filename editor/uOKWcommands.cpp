// The box's side of the commands: handing out the command objects, the
// notification after an undo restore, and the small questions the commands ask.
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbox.h"

namespace tavora {

TOKWTextAttributes* TOKWbox::GetTextAttributes() {
    if (IsUpdateLocked()) return nullptr;
    if (!textAttributes_) textAttributes_ = std::make_shared<TOKWTextAttributes>(*this);
    return textAttributes_.get();
}

TOKWParaAttributes* TOKWbox::GetParaAttributes() {
    if (IsUpdateLocked()) return nullptr;
    if (!paraAttributes_) paraAttributes_ = std::make_shared<TOKWParaAttributes>(*this);
    return paraAttributes_.get();
}

void TOKWbox::SelectionChanged() {
    if (Focused && !ReadOnly && !HasSelection) CaretShown = true;
    if (textAttributes_) textAttributes_->EndRuns();
    if (OnSelectionChanged) OnSelectionChanged(*this);
}

TOKWbox::TPendingFormat TOKWbox::PendingFormat() const {
    TPendingFormat f;
    if (const TOKWTextAttributes* t = textAttributes_.get()) {
        f = {t->PendingColor,    t->PendingSize,    t->PendingName,    t->PendingStyle,       t->PendingPosition,
             t->HasPendingColor, t->HasPendingSize, t->HasPendingName, t->HasPendingPosition, t->HasPendingStyle};
    }
    return f;
}

void TOKWbox::SetPendingFormat(const TPendingFormat& f) {
    if (!textAttributes_ || HasSelection) return;
    TOKWTextAttributes& t = *textAttributes_;
    t.PendingColor = f.Color;
    t.PendingSize = f.Size;
    t.PendingName = f.Name;
    t.PendingStyle = f.Style;
    t.PendingPosition = f.Position;
    t.HasPendingColor = f.HasColor;
    t.HasPendingSize = f.HasSize;
    t.HasPendingName = f.HasName;
    t.HasPendingPosition = f.HasPosition;
    t.HasPendingStyle = f.HasStyle;
}

void TOKWbox::EndEditRuns() {
    if (!textAttributes_) return;
    textAttributes_->Typing = false;
    textAttributes_->Deleting = false;
}

bool TOKWbox::CaretOnObject() const {
    const std::int32_t k = Caret.ParaIndex;
    if (k < 0 || k >= std::int32_t(Paragraphs.size())) return false;
    return Paragraphs[std::size_t(k)]->HasObjectAt(Caret.CharIndex);
}

void TOKWbox::SetModified() {
    if (Page) Page->MarkModified();
    if (Hypertext) Hypertext->Modified = true;
}

}  // namespace tavora
