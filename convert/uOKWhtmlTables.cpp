// Tables of the HTML import: TABLE, TR, TD and TH become a table object and
// the cell texts that follow its reference, each cell ending with "<T>".
// Rows that are short get filler cells so that every row has the columns of
// the first; the converter's table repair makes the rest agree afterwards.
#include <algorithm>

#include "convert/uOKWconv.h"
#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "document/uOKWrecord.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace tb = rec::table;

namespace {

std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
std::int16_t ClampWidth(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, 0, INT16_MAX)); }

bool HasPercent(const std::string& v) { return v.find('%') != std::string::npos; }

// The digits before "%" (def when there are none).
long long PercentValue(const std::string& v, long long def) {
    const std::string digits = v.substr(0, v.find('%'));
    long long n = 0;
    bool any = false;
    for (char c : digits) {
        if (c < '0' || c > '9') continue;
        any = true;
        n = std::min<long long>(n * 10 + (c - '0'), 1000000);
    }
    return any ? n : def;
}

// A whole number made of digits and "-" only; def otherwise.
long long WholeNumber(const std::string& v, long long def) {
    if (v.empty()) return def;
    long long n = 0;
    std::size_t i = 0;
    const bool negative = v[0] == '-';
    if (negative) i = 1;
    if (i >= v.size()) return def;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return def;
        n = std::min<long long>(n * 10 + (v[i] - '0'), 1000000);
    }
    return negative ? -n : n;
}

bool IsNumberText(const std::string& v) {
    if (v.empty()) return false;
    for (char c : v)
        if (!((c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

void AppendCellValue(TOKWoggetto& table, std::int32_t value) {
    table.EnsureMainBlock();
    if (TMemoryStream* block = table.MainBlock()) block->Bytes().append(reinterpret_cast<const char*>(&value), 4);
}

bool IsFirstRow(const THt2TabOKWoggetto& table) { return table.Rec().Get<tb::Rows>() == 0 && !table.Continued; }

// The column the next cell of the row takes.
int NextColumn(const THt2TabOKWoggetto& table) {
    return IsFirstRow(table) ? table.Rec().Get<tb::Columns>() : table.CellsInRow;
}

// An empty cell in a place that a cell spanning columns or rows covers:
// the editor's tables have no spans, so the other cells keep their columns.
void SpanFiller(THtmlImport& imp, THt2TabOKWoggetto& table) {
    TObjectRecord& r = table.Rec();
    const int columns = r.Get<tb::Columns>();
    if (IsFirstRow(table)) {
        if (columns >= tb::MaxColumns) return;
        r.SetByte(tb::WidthModesOffset + std::size_t(columns), 2);
        r.SetAt<std::int16_t>(tb::ColumnWidthsOffset + 2 * std::size_t(columns), 100);
        r.Set<tb::Columns>(static_cast<std::uint8_t>(columns + 1));
    } else {
        if (table.CellsInRow >= columns) return;
        ++table.CellsInRow;
    }
    imp.Out += "<Z S1 ><T>";
    imp.ParCount = -1;
    AppendCellValue(table, -1);
}

// Fillers for the columns from the next one on that a ROWSPAN above covers.
void RowSpanFillers(THtmlImport& imp, THt2TabOKWoggetto& table) {
    for (;;) {
        const auto column = static_cast<std::size_t>(NextColumn(table));
        if (column >= table.RowSpans.size() || table.RowSpans[column] <= 0) return;
        --table.RowSpans[column];
        const int before = NextColumn(table);
        SpanFiller(imp, table);
        if (NextColumn(table) == before) return;  // no room left in the row
    }
}

}  // namespace

bool THtmlImport::SkipTables() const { return conv_ && conv_->SkipTables; }

void THtmlImport::RegisterImported(TOKWoggetto& object) {
    // The first free slot, as for any object; once an object of its kind
    // from this file went to the end of the list, no slot before it is free
    // (the import frees nothing while a file is read), so the next go there
    // without a search through every slot (thousands of tables, comments or
    // links on one page).
    const TOggettiHel kind = object.Kind();
    const bool known = kind < KindCount;
    object.Register(known && atEnd_[std::size_t(kind)] ? set_.Count(kind) : -1);
    if (known && object.Registered() && object.Index() == set_.Count(kind) - 1) atEnd_[std::size_t(kind)] = true;
}

void THtmlImport::WriteReference(const TOKWoggetto& object) {
    Out += "<$";
    Out += IntToHexLower(static_cast<std::uint32_t>(object.GetId()), 8);
    Out += '>';
}

TOKWoggetto* THtmlImport::RegisterAndReference(std::unique_ptr<TOKWoggetto> object) {
    TOKWoggetto* raw = object.get();
    RegisterImported(*raw);
    if (!raw->Registered()) return nullptr;
    (void)object.release();  // the hypertext owns it now
    WriteReference(*raw);
    return raw;
}

namespace {

// The background a BACKGROUND picture gives (index with the high byte 3), or
// the colour of BGCOLOR (low 24 bits); unset when neither applies.
bool BackgroundAttr(THtmlImport& imp, std::int32_t& value) {
    if (imp.Attr.Has("BACKGROUND")) {
        if (TOKWoggetto* image = imp.ImportPicture(imp.Attr.Get("BACKGROUND"))) {
            value = rec::table::BackgroundPicture |
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(image->Index()) & 0xFFFFFFu);
            return true;
        }
    }
    if (imp.Attr.Has("BGCOLOR")) {
        value = static_cast<std::int32_t>(imp.Attr.GetColor("BGCOLOR", 0xFFFFFF) & 0xFFFFFFu);
        return true;
    }
    return false;
}

void ReadTableWidth(THtmlImport& imp, TOKWoggetto& table) {
    TObjectRecord& r = table.Rec();
    const std::string v = imp.Attr.Get("WIDTH");
    if (HasPercent(v)) {
        r.Set<tb::WidthInPercent>(1);
        r.Set<tb::WidthPercent>(ClampByte(static_cast<int>(std::min<long long>(PercentValue(v, 100), 255))));
    } else if (!v.empty() && v != "*" && IsNumberText(v)) {
        r.Set<tb::WidthInPercent>(0);
        r.Set<tb::WidthPixels>(ClampWidth(WholeNumber(v, 100)));
    } else {
        r.Set<tb::WidthInPercent>(1);
        r.Set<tb::WidthPercent>(100);
    }
}

}  // namespace

bool THtmlImport::TranslateTableTag(std::size_t name, bool endTag) {
    if (SkipTables()) {
        if (endTag) {
            if (At(name) != 't' && At(name) != 'T') return false;
            if (!Out.empty() && Out.back() != ' ') Out += ' ';
            return true;
        }
        return NameIs(name, "table", false) || NameIs(name, "tr", true) || NameIs(name, "td", true) ||
               NameIs(name, "th", true);
    }
    // The name of every tag of tables begins with "t": the other tags of a
    // page are let through at once.
    if ((At(name) | 0x20) != 't') return false;
    const std::size_t tag = name - (endTag ? 2 : 1);
    THt2TabOKWoggetto* top = State().CurrentTable;

    if (!endTag) {
        if (NameIs(name, "table", false)) {
            PushLevel(hlTable);
            ReadAttributes(tag);
            if (OwnMarkers && WaitingTable) {
                CurrentTable = WaitingTable;
                State().CurrentTable = WaitingTable;
                WaitingTable = nullptr;
                ReadTableWidth(*this, *CurrentTable);
                if (Attr.Has("CELLPADDING"))
                    CurrentTable->Rec().Set<tb::Padding>(ClampByte(Attr.GetInt("CELLPADDING", 0)));
                if (Attr.Has("CELLSPACING"))
                    CurrentTable->Rec().Set<tb::Spacing>(ClampByte(Attr.GetInt("CELLSPACING", 0)));
            } else {
                std::unique_ptr<TOKWoggetto> made =
                    set_.NewObjectOfKind(tabellaHtml, std::make_unique<THt2TabOKWoggetto>());
                TObjectRecord& r = made->Rec();
                ReadTableWidth(*this, *made);
                if (Attr.Has("BORDER")) r.Set<tb::Border>(ClampByte(std::min(Attr.GetInt("BORDER", 1), 20)));
                r.Set<tb::Rows>(0);
                r.Set<tb::Columns>(0);
                std::int32_t background = 0;
                if (BackgroundAttr(*this, background)) r.Set<tb::Background>(background);
                const int spacing = Attr.GetInt("CELLSPACING", -1);
                if (spacing >= 0 && spacing <= 19) r.Set<tb::Spacing>(static_cast<std::uint8_t>(spacing));
                const int padding = Attr.GetInt("CELLPADDING", -1);
                if (padding >= 0 && padding <= 19) r.Set<tb::Padding>(static_cast<std::uint8_t>(padding));
                auto* table = static_cast<THt2TabOKWoggetto*>(made.get());
                RegisterImported(*table);
                if (!table->Registered()) return true;  // nothing to attach the cells to
                (void)made.release();
                CurrentTable = table;
                State().CurrentTable = table;
                if (!FollowsParagraphHead(Out, Out.size())) OpenParagraph(false);
                table->RefPos = Out.size();
                WriteReference(*table);
                OpenParagraph(true);
                table->CellsInRow = 0;
                table->CellsExpected = 0;
            }
            if (THt2TabOKWoggetto* table = CurrentTable) {
                table->SetMainBlock(std::make_unique<TMemoryStream>());
                table->RowBackground = -1;
            }
            return true;
        }
        const bool td = NameIs(name, "td", true) || NameIs(name, "th", true);
        if (NameIs(name, "tr", true)) {
            if (OwnMarkers || !top) return true;
            if (top->Rec().Get<tb::Rows>() >= MaxImportTableRows) {
                // The record cannot count another row: the table goes on as a
                // new one with the same columns.
                std::unique_ptr<TOKWoggetto> made =
                    set_.NewObjectOfKind(tabellaHtml, std::make_unique<THt2TabOKWoggetto>());
                // The layout comes along; the block bookkeeping stays the new object's.
                TObjectRecord& r = made->Rec();
                const auto mainPos = r.Get<tb::MainPos>();
                const auto secondPos = r.Get<tb::SecondPos>();
                const auto secondSize = r.Get<tb::SecondSize>();
                const auto emptyMark = r.Get<tb::EmptyMainMark>();
                const auto mainSize = r.Get<tb::MainSize>();
                std::copy_n(top->Rec().data(), ObjectRecordSize(tabellaHtml), r.data());
                r.Set<tb::MainPos>(mainPos);
                r.Set<tb::SecondPos>(secondPos);
                r.Set<tb::SecondSize>(secondSize);
                r.Set<tb::EmptyMainMark>(emptyMark);
                r.Set<tb::MainSize>(mainSize);
                r.Set<tb::Rows>(0);
                made->SetMainBlock(std::make_unique<TMemoryStream>());
                auto* next = static_cast<THt2TabOKWoggetto*>(made.get());
                next->Continued = true;
                next->RowSpans = top->RowSpans;
                RegisterImported(*next);
                if (next->Registered()) {
                    (void)made.release();
                    next->RefPos = Out.size();
                    WriteReference(*next);
                    // Every open state of the full table goes on with the new one.
                    for (std::size_t i = 0; i < States().SavedCount(); ++i)
                        if (States().SavedAt(i).CurrentTable == top) States().SavedAt(i).CurrentTable = next;
                    State().CurrentTable = next;
                    CurrentTable = next;
                    top = next;
                    ParCount = -1;
                }
            }
            top->CellsInRow = 0;
            ReadAttributes(tag);
            top->RowBackground = -1;
            std::int32_t background = 0;
            if (BackgroundAttr(*this, background)) top->RowBackground = background;
            return true;
        }
        if (td) {
            if (OwnMarkers) return true;
            if (top) {
                RowSpanFillers(*this, *top);
                ReadAttributes(tag);
                top->SpanColumn = NextColumn(*top);
                top->SpanColumns = std::clamp(Attr.GetInt("COLSPAN", 1), 1, int(tb::MaxColumns));
                top->SpanRows = std::clamp(Attr.GetInt("ROWSPAN", 1), 1, MaxImportTableRows);
            }
            PushLevel(hlCell);
            OpenParagraph(true);
            // The state keeps the table it opened in (top), and Attr still
            // holds the cell's attributes.
            THt2TabOKWoggetto* table = State().CurrentTable;
            if (!table) return true;
            TObjectRecord& r = table->Rec();
            const int columns = r.Get<tb::Columns>();
            const bool firstRow = r.Get<tb::Rows>() == 0 && !table->Continued;
            if (firstRow && columns < tb::MaxColumns) {
                const std::string v = Attr.Get("WIDTH");
                std::uint8_t kind = 1;
                long long width = 0;
                if (v.empty() || v == "*") {
                    kind = 2;
                    width = 100;
                } else if (HasPercent(v)) {
                    kind = 0;
                    width = PercentValue(v, 100);
                } else {
                    width = WholeNumber(v, 100);
                }
                r.SetByte(tb::WidthModesOffset + std::size_t(columns), kind);
                r.SetAt<std::int16_t>(tb::ColumnWidthsOffset + 2 * std::size_t(columns), ClampWidth(width));
            }
            // A cell that will join its row's last one has no value of its own,
            // so the values stay one per cell of the grid.
            const bool ownCell = firstRow ? columns < tb::MaxColumns : table->CellsInRow < columns;
            table->CellStart = Out.size();
            if (ownCell) {
                std::int32_t background = table->RowBackground;
                BackgroundAttr(*this, background);
                AppendCellValue(*table, background);
            }
            return true;
        }
        return false;
    }

    // ---- end tags ----
    if (NameIs(name, "td", true) || NameIs(name, "th", true)) {
        if (OwnMarkers) {
            Out += "<T>";
            ParCount = -1;
            THt2TabOKWoggetto* table = top ? top : CurrentTable;
            if (table && table->CellsExpected > 0) --table->CellsExpected;
            return true;
        }
        if (!States().PopLevel(hlCell)) return true;
        THt2TabOKWoggetto* table = State().CurrentTable;
        if (!table) return true;
        TObjectRecord& r = table->Rec();
        table->CellsExpected = 0;
        bool ownCell = true;
        if (r.Get<tb::Rows>() == 0 && !table->Continued) {
            // Columns past the record's last join the last cell of the row.
            if (r.Get<tb::Columns>() < tb::MaxColumns)
                r.Set<tb::Columns>(static_cast<std::uint8_t>(r.Get<tb::Columns>() + 1));
            else
                ownCell = false;
        } else {
            table->CellsInRow = std::min(table->CellsInRow + 1, 1 << 20);
        }
        // Every cell holds a paragraph; one whose paragraphs ended ("</div>")
        // gets no empty one after them.
        if (ParCount < 0 && Out.find("<Z", std::min(table->CellStart, Out.size())) == std::string::npos)
            OpenParagraph(false);
        if (ownCell && table->CellsInRow <= r.Get<tb::Columns>()) {
            Out += "<T>";
            ParCount = -1;
            // The places the cell spans: empty cells in this row, and the
            // columns the next rows leave to it.
            const int first = table->SpanColumn;
            const int spanned = table->SpanColumns;
            if (table->SpanRows > 1) {
                const auto end = static_cast<std::size_t>(first + spanned);
                if (table->RowSpans.size() < end) table->RowSpans.resize(end, 0);
                for (std::size_t k = static_cast<std::size_t>(first); k < end; ++k)
                    table->RowSpans[k] = table->SpanRows - 1;
            }
            for (int k = 1; k < spanned; ++k) SpanFiller(*this, *table);
            table->SpanColumns = table->SpanRows = 1;
        } else {
            // A cell past the row's columns joins the row's last cell: its
            // text moves in front of that cell's end.
            const std::size_t start = std::min(table->CellStart, Out.size());
            const std::size_t end = start >= 3 ? Out.rfind("<T>", start - 3) : std::string::npos;
            if (end != std::string::npos && end > table->RefPos) {
                std::string moved = Out.substr(start);
                Out.erase(start);
                Out.insert(end, moved);
                ParCount = -1;
            }
        }
        return true;
    }
    if (NameIs(name, "tr", true)) {
        if (OwnMarkers || !top) return true;
        TObjectRecord& r = top->Rec();
        const int columns = r.Get<tb::Columns>();
        if (r.Get<tb::Rows>() > 0 || top->Continued) {
            for (int k = top->CellsInRow; k < columns; ++k) {
                // A place a ROWSPAN covers is one row less to cover.
                if (std::size_t(k) < top->RowSpans.size() && top->RowSpans[std::size_t(k)] > 0)
                    --top->RowSpans[std::size_t(k)];
                Out += "<Z S0 ><patchtr><T>";
                ParCount = -1;
                AppendCellValue(*top, -1);
            }
        }
        top->CellsInRow = columns;
        if (r.Get<tb::Rows>() < MaxImportTableRows) r.Set<tb::Rows>(static_cast<std::uint8_t>(r.Get<tb::Rows>() + 1));
        ParCount = -1;
        return true;
    }
    if (NameIs(name, "table", true)) {
        CurrentTable = State().CurrentTable;
        THt2TabOKWoggetto* table = CurrentTable;
        if (table) {
            TObjectRecord& r = table->Rec();
            const int columns = r.Get<tb::Columns>();
            if (table->FromMarker) {
                // The marker's count below supplies what is missing.
            } else if (r.Get<tb::Rows>() > 0 || table->Continued) {
                for (int k = table->CellsInRow; k < columns; ++k) {
                    Out += "<Z S1 ><patchc><T>";
                    ParCount = -1;
                    AppendCellValue(*table, -1);
                }
            } else if (columns > 0) {
                r.Set<tb::Rows>(1);
            }
            table->CellsInRow = columns;
            for (; table->CellsExpected > 0; --table->CellsExpected) {
                Out += "<Z S1 ><patchm><T>";
                ParCount = -1;
            }
        }
        States().PopLevel(hlTable);
        if (table) {
            TObjectRecord& r = table->Rec();
            if (!OwnMarkers && r.Get<tb::Rows>() == 0 && r.Get<tb::Columns>() == 0) {
                Out += "<T>";
                ParCount = -1;
                r.Set<tb::Rows>(1);
                r.Set<tb::Columns>(1);
                AppendCellValue(*table, -1);
            }
        }
        CurrentTable = nullptr;
        if (!State().CurrentTable) ResetToDefaultStyle();
        return true;
    }
    return false;
}

void THtmlImport::CloseOpenTables() {
    // Each pass closes the innermost table; the stack is finite, and a pass
    // that pops nothing ends the loop.
    for (;;) {
        THt2TabOKWoggetto* table = State().CurrentTable;
        if (!table) break;
        for (; table->CellsExpected > 0; --table->CellsExpected) Out += "<Z S0 ><T>";
        TObjectRecord& r = table->Rec();
        const int columns = r.Get<tb::Columns>();
        if (!table->FromMarker && (r.Get<tb::Rows>() > 0 || table->Continued)) {
            for (int k = table->CellsInRow; k < columns; ++k) {
                Out += "<Z S0 ><T>";
                AppendCellValue(*table, -1);
            }
            table->CellsInRow = columns;
        }
        if (!States().PopLevel(hlTable)) break;
    }
}

}  // namespace tavora
