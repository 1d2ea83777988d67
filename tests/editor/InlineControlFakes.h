// Page objects standing in a text without a window, for the editor tests and
// the fuzz targets that read texts: an inline object of a fixed size and a
// table whose cells are text boxes, each registered in the page's control
// registry for as long as it lives, and a page that makes them. No test
// framework here: the fuzz targets include it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"
#include "platform/Streams.h"

namespace tavora::testkit {

// An inline page object of a fixed size, registered in the page's control
// registry for as long as it lives (unless another control took its place).
class RegisteredVisual : public TObjectControl, public IInlineControl {
public:
    RegisteredVisual(TOKWoggetto& obj, TTextPage& page, int w = 30, int h = 12)
        : obj_(&obj), page_(page), w_(w), h_(h) {
        index_ = page.undoIndices.Add(static_cast<TObjectControl*>(this));
    }
    ~RegisteredVisual() override {
        if (page_.undoIndices.Get(index_) == static_cast<TObjectControl*>(this)) page_.undoIndices.Put(nullptr, index_);
    }
    std::int32_t ControlIndex() const override { return index_; }
    void SetControlIndex(std::int32_t index) override { index_ = index; }
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    TOKWoggetto* Object() const override { return obj_; }
    void SetAvailableWidth(std::int32_t) override {}

private:
    TOKWoggetto* obj_;
    TTextPage& page_;
    int w_, h_;
    std::int32_t index_ = -1;
};

// A table standing in the text: rows x columns cell boxes, each starting
// with the text a new cell gets, registered like RegisteredVisual.
class RegisteredTable : public TObjectControl, public IInlineControl, public ITableCells {
public:
    RegisteredTable(TOKWoggetto& obj, TTextPage& page, TOKWset* set, ITextMeasurer* measurer, int rows, int cols)
        : obj_(&obj), page_(page), rows_(rows), cols_(cols) {
        index_ = page.undoIndices.Add(static_cast<TObjectControl*>(this));
        for (int i = 0; i < rows * cols; ++i) {
            auto cell = std::make_unique<TOKWbox>(measurer);
            cell->Page = &page;
            cell->Hypertext = set;
            cell->TableObject = &obj;
            cell->Table = this;
            TMemoryStream text(std::string("<Z S1 ><T>"));
            cell->LoadParagraphs(pkBody, &text, nullptr, nullptr);
            cells_.push_back(std::move(cell));
        }
    }
    ~RegisteredTable() override {
        cells_.clear();
        if (page_.undoIndices.Get(index_) == static_cast<TObjectControl*>(this)) page_.undoIndices.Put(nullptr, index_);
    }
    std::int32_t ControlIndex() const override { return index_; }
    void SetControlIndex(std::int32_t index) override { index_ = index; }
    int Width() const override { return 40 * cols_; }
    int Height() const override { return 20 * rows_; }
    TOKWoggetto* Object() const override { return obj_; }
    void SetAvailableWidth(std::int32_t) override {}
    std::int32_t RowCount() const override { return rows_; }
    std::int32_t ColumnCount() const override { return cols_; }
    TOKWbox* CellAt(std::int32_t r, std::int32_t c) const override {
        if (r < 0 || c < 0 || r >= rows_ || c >= cols_) return nullptr;
        return cells_[std::size_t(r * cols_ + c)].get();
    }
    TOKWbox* HoldingBox() const override { return nullptr; }
    TOKWoggetto* TableObject() const override { return obj_; }

private:
    TOKWoggetto* obj_;
    TTextPage& page_;
    int rows_, cols_;
    std::int32_t index_ = -1;
    std::vector<std::unique_ptr<TOKWbox>> cells_;
};

// A page view without a window: the host of its page objects and the keeper
// of their registry.
class ControlPage : public TTextPage, public TControlHost {
public:
    TOKWset* set = nullptr;
    ITextMeasurer* measurer = nullptr;
};

// The control of a page object on a ControlPage (none on another host): a
// table of at most maxSide rows and columns, whatever its record says, or an
// inline object of the default size.
inline std::unique_ptr<TObjectControl> MakeRegisteredControl(TOKWoggetto& obj, TControlHost& host, int maxSide = 255) {
    auto* page = dynamic_cast<ControlPage*>(&host);
    if (!page) return nullptr;
    if (obj.Kind() == tabellaHtml)
        return std::make_unique<RegisteredTable>(obj, *page, page->set, page->measurer,
                                                 std::min<int>(obj.Rec().Get<rec::table::Rows>(), maxSide),
                                                 std::min<int>(obj.Rec().Get<rec::table::Columns>(), maxSide));
    return std::make_unique<RegisteredVisual>(obj, *page);
}

}  // namespace tavora::testkit
