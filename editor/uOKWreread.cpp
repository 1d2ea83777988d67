// Re-reading paragraphs through tagged text: after attribute changes the
// paragraph commands write the affected paragraphs out and read them back, so
// that every record is measured again in the new formats.
#include <algorithm>

#include "editor/uOKWbox.h"
#include "editor/uOKWtagged.h"

namespace tavora {

// Turns a range of paragraphs into tagged text in one memory stream, then replaces each with a new
// paragraph that reads its share back. ReformatAll runs this over a whole box, descends into the
// boxes of its table cells, and lays the box out last.
void TOKWbox::RereadParagraphs(std::int32_t first, std::int32_t last) {
    const std::int32_t n = std::int32_t(Paragraphs.size());
    if (n == 0) return;
    // Out-of-range ends are pulled in, not rejected: with 5 paragraphs, 7 to 9 becomes 4 to 4.
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, 0, n - 1);
    if (first > last) return;
    BeginUpdate();
    TMemoryStream stream;
    for (std::int32_t i = first; i <= last; ++i) Paragraphs[std::size_t(i)]->WriteTagged(stream, wmInEditor);
    const char zero = 0;
    stream.Write(&zero, 1);
    // Taken now because the loop below destroys the paragraphs that hold these edges.
    const std::int32_t oldTop = Paragraphs[std::size_t(first)]->Top;
    const std::int32_t oldBottom = Paragraphs[std::size_t(last)]->Bottom;
    stream.SetPosition(0);
    for (std::int32_t i = first; i <= last; ++i) {
        auto fresh = std::make_unique<TOKWparag>(this);
        // Kind is not part of the tagged text, so it is derived from the index: with 5 paragraphs,
        // one header and one footer, 0 is header and 4 is footer.
        if (i < HeaderCount) {
            fresh->Kind = pkHeader;
        } else if (i >= n - FooterCount) {
            fresh->Kind = pkFooter;
        }
        // What was painted stays what was painted.
        fresh->LaidLines = std::move(Paragraphs[std::size_t(i)]->LaidLines);
        Paragraphs[std::size_t(i)] = std::move(fresh);
        // Reading stops at the next paragraph head, where the following pass continues.
        Paragraphs[std::size_t(i)]->ReadTagged(stream, wmInEditor);
    }
    Paragraphs[std::size_t(first)]->Top = oldTop;
    Paragraphs[std::size_t(last)]->Bottom = oldBottom;
    EndUpdate();
}

void TOKWbox::ReformatAll() {
    const std::int32_t n = std::int32_t(Paragraphs.size());
    if (n == 0) return;
    BeginUpdate();
    RereadParagraphs(0, n - 1);
    for (const auto& p : Paragraphs) {
        // References written in wmInEditor mode carry no cell text, so the reread above leaves
        // cells untouched and they are reformatted here.
        for (int i = 0; i < int(p->Text.size()); ++i) {
            ITableCells* t = TableCellsOf(p->ObjectAt(i));
            if (!t) continue;
            for (std::int32_t r = 0; r < t->RowCount(); ++r)
                for (std::int32_t c = 0; c < t->ColumnCount(); ++c)
                    if (TOKWbox* cell = t->CellAt(r, c)) cell->ReformatAll();
            t->Relayout();
        }
    }
    LayoutRange({0, 0}, {n - 1, 0}, Paragraphs.front()->Top, Paragraphs.back()->Bottom + 1, false);
    EndUpdate();
}

}  // namespace tavora
