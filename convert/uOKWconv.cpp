/*
 * Holds what converters share: the linked hypertext, the export folder and prefix, the
 * registration of imported objects and the repair of table markup in imported text. An import
 * calls StartImport once, then makes its pages, which are registered in the linked hypertext and
 * owned by it from then on. The repair works on the text in place, but also changes the table
 * objects it refers to. Without a linked hypertext no page is made and no text repaired.
 */
#include "convert/uOKWconv.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "foundation/u3Units.h"
#include "foundation/uDataFolders.h"

namespace tavora {

// Refuses null and duplicates and keeps the order of adding. The search is linear, so filling a
// long list takes quadratic time.
bool AddOnce(TObjectList& list, TOKWoggetto* object) {
    if (!object || std::find(list.begin(), list.end(), object) != list.end()) return false;
    list.push_back(object);
    return true;
}

std::string DefaultExportFolder() { return UserDataFolder() + "_tmp_export/"; }

TOKWconv::TOKWconv() : exportPath_(DefaultExportFolder()) {}

TOKWconv::~TOKWconv() = default;

// The cached prefix belongs to the former set, so it is dropped before LinkedChanged, which may
// then ask for the new one.
void TOKWconv::SetLinkedOKWset(TOKWset* set) {
    linked_ = set;
    prefixCache_.clear();
    LinkedChanged();
}

// The flag is set last because SetExportPath clears it on its way through SetExportFolderOfFile.
void TOKWconv::SetScratchExportPath(const std::string& value) {
    if (value.empty()) return;
    SetExportPath(value);
    scratchExportPath_ = true;
}

// Stores the folder without creating it and keeps the rule that the path ends in a slash, which
// ExportFileName relies on: "out/a" becomes "out/a/".
void TOKWconv::SetExportFolderOfFile(const std::string& value) {
    if (value.empty()) return;
    scratchExportPath_ = false;
    exportPath_ = value;
    if (exportPath_.back() != '/') exportPath_ += '/';
}

void TOKWconv::SetExportPath(const std::string& value) {
    if (value.empty()) return;
    SetExportFolderOfFile(value);
    if (exportPath_.size() > 1) {
        // A folder that cannot be made is not reported; the path stays set all the same.
        std::error_code ignored;
        std::filesystem::create_directories(exportPath_, ignored);
    }
}

std::string TOKWconv::ExportFileName() const {
    return exportFileName_.empty() ? exportPath_ + "temp" : exportFileName_;
}

std::string TOKWconv::GetExpPrefix() {
    if (prefixCache_.empty() && linked_) prefixCache_ = linked_->GetExpPrefix();
    return prefixCache_;
}

void TOKWconv::SetExpPrefixCache(const std::string& prefix) {
    prefixCache_ = prefix;
    LinkedChanged();
}

void TOKWconv::ReportProgress(int pag, int tot, int phase) {
    if (OnExpProgress) OnExpProgress(*this, pag, tot, phase);
}

TOKWtesto* TOKWconv::NewImportPage() {
    if (!linked_) return nullptr;
    auto page = std::make_unique<TOKWtesto>();
    page->SetKind(testoHtml);
    page->SetHypertext(linked_);
    page->Release();
    page->InitNew();
    page->Rec().Set<rec::page::BackColor>(ImportBackColor);
    page->Rec().Set<rec::page::BackImage>(ImportBackImage ? ImportBackImage->Index() : -1);
    TOKWtesto* raw = page.get();
    RegisterImported(*raw);
    if (!raw->Registered()) return nullptr;  // the unique_ptr frees it
    page.release();                          // the hypertext owns it now
    return raw;
}

void TOKWconv::StartImport() {
    importing_ = true;
    importAtEnd_.fill(false);
}

void TOKWconv::RegisterImported(TOKWoggetto& object) {
    const TOggettiHel kind = object.Kind();
    const bool known = importing_ && linked_ && kind < KindCount;
    const std::int32_t end = known ? linked_->Count(kind) : -1;
    // Say the set holds 5 objects of a kind. The first import passes -1; if it lands at index 5,
    // the count is 6, so it is the last one and the next import asks for index 6 directly. If it
    // lands at index 2 instead, the flag stays off and the next passes -1 again.
    object.Register(known && importAtEnd_[std::size_t(kind)] ? end : -1);
    if (known && object.Registered() && object.Index() == linked_->Count(kind) - 1)
        importAtEnd_[std::size_t(kind)] = true;
}

void TOKWconv::RepairTableMarkup(std::string& text) {
    if (linked_) tavora::RepairTableMarkup(*linked_, text);
}

// ---- table markup repair ------------------------------------------------------

namespace {

constexpr std::string_view ParaHead = "<Z S";
constexpr std::string_view CellParagraph = "<Z S1 >";
constexpr std::string_view CellEnd = "<T>";
constexpr std::size_t RefLength = 11;  // "<$" + 8 hex digits + ">"

// The range test comes first because compare throws when pos lies past the end.
bool At(const std::string& text, std::size_t pos, std::string_view what) {
    return pos <= text.size() && text.compare(pos, what.size(), what) == 0 && text.size() - pos >= what.size();
}

// Without the cast, bytes from 128 up could be negative and be skipped as controls. A space is not
// skipped.
std::size_t SkipControls(const std::string& text, std::size_t pos) {
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 32) ++pos;
    return pos;
}

struct TOpenTable {
    TOKWoggetto* table = nullptr;
    std::int64_t cellsLeft = 0;
};

// Pads the table's cell values with -1 up to rows x columns.
void PadCells(TOKWoggetto& table, std::int64_t cells) {
    table.LoadMainBlock();
    table.EnsureMainBlock();
    TMemoryStream* block = table.MainBlock();
    if (!block) return;
    std::string& bytes = block->Bytes();
    const std::int32_t minusOne = -1;
    // A value takes four bytes: a 3 x 4 table with 40 bytes stored has 10 values and gets two
    // more. Surplus values stay.
    while (static_cast<std::int64_t>(bytes.size() / 4) < cells)
        bytes.append(reinterpret_cast<const char*>(&minusOne), 4);
}

}  // namespace

// Keeps a stack of open tables while reading left to right. A reference pushes rows x columns
// cells, a cell end takes one from the innermost table, and cells still missing at the end of the
// text are appended there.
void RepairTableMarkup(TOKWset& set, std::string& text) {
    const bool hasParagraph = text.find(ParaHead) != std::string::npos;
    // A text with a paragraph and neither a reference nor a cell end has
    // nothing to repair: it is left as it is.
    if (hasParagraph && text.find("<$") == std::string::npos && text.find(CellEnd) == std::string::npos) return;
    // The repair adds paragraph heads and cells and blanks tags out. One pass
    // does everything but the additions, which it notes by the place in the
    // text they go before; the text then spreads out in its own buffer from
    // the end. A long page is neither copied into a second buffer of its
    // size nor moved once per addition.
    struct TAddition {
        // Offsets count in the text before anything is added. They stay valid because tags are
        // blanked with as many tabs as they had characters, and they never decrease, which the
        // spreading from the end needs.
        std::size_t at;
        std::string_view what;
    };
    std::vector<TAddition> additions;
    if (!hasParagraph) additions.push_back({0, "<Z S0 >"});
    // Whether the repaired text up to the text's position pos ends with a
    // paragraph head and nothing but run heads after it (as
    // FollowsParagraphHead tells of the repaired text). Every addition made
    // so far lies at or before pos, and each is a paragraph head.
    const auto followsParagraphHead = [&](std::size_t pos) {
        const std::size_t floor = additions.empty() ? 0 : additions.back().at;
        for (;;) {
            if (!additions.empty() && pos == floor) return true;
            if (pos == 0 || text[pos - 1] != '>') return false;
            const std::size_t open = text.rfind('<', pos - 1);
            // No "<" after the last addition: the addition's own.
            if (open == std::string::npos || open < floor) return !additions.empty();
            if (text[open + 1] == 'Z') return true;
            if (text[open + 1] != 'Y') return false;
            pos = open;
        }
    };
    std::vector<TOpenTable> open;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t p = text.find('<', i);
        if (p == std::string::npos) break;
        TTagInfo ref;
        if (p + 1 < text.size() && text[p + 1] == '$' && ParseRefTag(text, p, ref) && ref.length == RefLength) {
            TOKWoggetto* table = ref.Top() == tabellaHtml ? set.GetObject(static_cast<std::int32_t>(ref.id)) : nullptr;
            if (!table || table->IsFree() || table->Kind() != tabellaHtml) {
                i = p + RefLength;
                continue;
            }
            const int columns = table->Rec().Get<rec::table::Columns>();
            if (columns == 0) {
                text.replace(p, RefLength, RefLength, '\t');
                table->Release();
                i = p + RefLength;
                continue;
            }
            // With at least one row and one column, a table on the stack always has a cell left to
            // close.
            if (table->Rec().Get<rec::table::Rows>() == 0) table->Rec().Set<rec::table::Rows>(1);
            const std::int64_t cells = std::int64_t(table->Rec().Get<rec::table::Rows>()) * columns;
            PadCells(*table, cells);
            open.push_back({table, cells});
            if (!followsParagraphHead(p)) additions.push_back({p, CellParagraph});
            const std::size_t next = SkipControls(text, p + RefLength);
            if (!At(text, next, ParaHead)) additions.push_back({next, CellParagraph});
            i = next;
            continue;
        }
        if (At(text, p, CellEnd)) {
            if (open.empty()) {
                text.replace(p, CellEnd.size(), CellEnd.size(), '\t');
                i = p + CellEnd.size();
                continue;
            }
            const std::size_t next = SkipControls(text, p + CellEnd.size());
            // Read before the count goes down. A paragraph must follow a cell end, except that a
            // table's last cell may run straight into another cell end, as where a nested table
            // closes its enclosing cell.
            const bool lastCell = open.back().cellsLeft == 1;
            if (!At(text, next, ParaHead) && !(At(text, next, CellEnd) && lastCell))
                additions.push_back({next, CellParagraph});
            --open.back().cellsLeft;
            while (!open.empty() && open.back().cellsLeft <= 0) open.pop_back();
            i = next;
            continue;
        }
        i = p + 1;
    }
    std::string tail;
    // Innermost table first, as nested tables close before their enclosing ones. Each missing cell
    // gets a paragraph and a cell end, and each table a paragraph after it.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        for (std::int64_t k = 0; k < it->cellsLeft; ++k) {
            tail += CellParagraph;
            tail += CellEnd;
        }
        tail += CellParagraph;
    }
    if (additions.empty() && tail.empty()) return;
    std::size_t added = tail.size();
    for (const TAddition& a : additions) added += a.what.size();
    const std::size_t length = text.size();
    text.resize(length + added);
    char* const bytes = text.data();
    std::size_t to = length + added - tail.size();
    std::memcpy(bytes + to, tail.data(), tail.size());
    std::size_t from = length;
    // With 20 bytes, 7-byte additions at 5 and 12 and no tail, the length becomes 34. Bytes 12 to
    // 19 move to 26 and a head goes to 19; bytes 5 to 11 move to 12 and a head goes to 5. The
    // first five never move. Going backwards, no byte is overwritten before it has moved, but
    // source and target may overlap, hence memmove.
    for (auto a = additions.rbegin(); a != additions.rend(); ++a) {
        to -= from - a->at;
        std::memmove(bytes + to, bytes + a->at, from - a->at);
        to -= a->what.size();
        std::memcpy(bytes + to, a->what.data(), a->what.size());
        from = a->at;
    }
}

int MinIndentPx() {
    // Rounds 3 mm to the nearest pixel: at 96 pixels per inch 11.34 gives 11. The first call's
    // result is kept for the whole run.
    static const int value = static_cast<int>(std::floor(ConvertUnit(umMillimeters, umPixel, 3.0f) + 0.5f));
    return value;
}

// True when the position `pos` follows a paragraph head with nothing but
// run heads in between.
bool FollowsParagraphHead(const std::string& text, std::size_t pos) {
    // Each pass steps back over one tag; plain text or any tag other than a run head ends the walk
    // with false.
    while (pos > 0 && text[pos - 1] == '>') {
        const std::size_t open = text.rfind('<', pos - 1);
        if (open == std::string::npos || open + 1 >= text.size()) return false;
        if (text[open + 1] == 'Z') return true;
        if (text[open + 1] != 'Y') return false;
        pos = open;
    }
    return false;
}

// Does nothing without a GUI application, as in a console program. Qt stacks override cursors, so
// set_ makes the destructor restore only what was set here.
TWaitCursor::TWaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        set_ = true;
    }
}

TWaitCursor::~TWaitCursor() {
    if (set_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace tavora
