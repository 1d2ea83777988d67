// The paste-stream reader on arbitrary bytes, the way the editor meets a
// clipboard: pasted into a page body that already shows an image (and then
// undone), and pasted as the text of a table cell being loaded. Each input
// gets a hypertext of its own, since a paste may register objects.
//
// Besides the sanitizers, the pasted text is checked: every paragraph whole
// (one record more than characters, at least one line) and no object
// standing twice in the page, least of all the image the page had before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWpaste.h"
#include "editor/uOKWparag.h"
#include "editor/uTextMeasure.h"
#include "platform/Messages.h"
#include "tests/editor/InlineControlFakes.h"

using namespace tavora;

namespace {

class SilentResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override { return DefaultAnswer(request.kind); }
};

using Page = testkit::ControlPage;

struct World {
    World() {
        set.NewDocument();
        page.set = &set;
        page.measurer = &measurer;
        page.workingText = &text;
        text.SetHypertext(&set);
        frames.AddPage(page);
    }
    ~World() { boxes.clear(); }
    TOKWbox& NewBox(const std::string& tagged) {
        auto box = std::make_unique<TOKWbox>(&measurer);
        box->Page = &page;
        box->Hypertext = &set;
        box->SetBoundsRaw(0, 0, 600, 400);
        TMemoryStream stream(tagged + '\0');
        box->LoadParagraphs(pkBody, &stream, nullptr, nullptr);
        boxes.push_back(std::move(box));
        return *boxes.back();
    }

    TFixedTextMeasurer measurer;
    TOKWset set;
    Page page;
    TOKWtesto text;
    TUndoFrameSet frames{set};
    std::vector<std::unique_ptr<TOKWbox>> boxes;
};

void Fail(const char* what) {
    std::fprintf(stderr, "paste: %s\n", what);
    std::abort();
}

// Every paragraph whole; every object standing once.
void Check(const TOKWbox& box, std::unordered_set<const TOKWoggetto*>& placed, int depth) {
    if (depth > 40) Fail("tables nested without end");
    for (const auto& p : box.Paragraphs) {
        if (!p) Fail("a missing paragraph");
        if (p->Chars.size() != p->Text.size() + 1 || p->Lines.empty()) Fail("a paragraph that is not whole");
        for (std::size_t i = 0; i < p->Text.size(); ++i) {
            const TOKWoggetto* obj = p->ObjectAt(int(i));
            if (!obj) continue;
            if (!placed.insert(obj).second) Fail("an object standing twice");
            if (const ITableCells* cells = TableCellsOf(obj))
                for (std::int32_t r = 0; r < cells->RowCount(); ++r)
                    for (std::int32_t c = 0; c < cells->ColumnCount(); ++c)
                        if (const TOKWbox* cell = cells->CellAt(r, c)) Check(*cell, placed, depth + 1);
        }
    }
}

void Check(const TOKWbox& box) {
    std::unordered_set<const TOKWoggetto*> placed;
    Check(box, placed, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentResponder responder;
    static const bool installed = [] {
        SetMessageResponder(&responder);
        // Tables of at most 4 x 4 cells, whatever the record says, to keep each
        // input small.
        SetVisualFactory([](TOKWoggetto& o, TControlHost& h) { return testkit::MakeRegisteredControl(o, h, 4); });
        return true;
    }();
    (void)installed;
    const std::string input(reinterpret_cast<const char*>(data), size);

    World world;
    // The page shows an image at control index 0 before anything is pasted.
    auto image = std::make_unique<TOKWoggetto>();
    image->SetKind(immagineNew);
    image->SetHypertext(&world.set);
    image->Release();
    image->InitNew();
    TOKWoggetto* shown = world.text.AdoptObject(std::move(image));
    shown->CreateVisual(&world.page);

    // Into a page body, with an undo step, then undone.
    TOKWbox& body = world.NewBox("<Z S0 >a<$FF000000>b<Z S0 >cd");
    body.SetSelection({0, 1}, {1, 1});
    {
        TMemoryStream stream(input);
        PasteFromStream(body, stream, "Clipboard insertion", false);
        Check(body);
        world.set.UndoList().UndoStep();
        Check(body);
    }
    // As a table cell's text.
    TOKWbox& cell = world.NewBox("<Z S1 >");
    cell.SetSelection({0, 0}, {0, 0});
    {
        TMemoryStream stream(input);
        ReadPasteStream(cell, stream, "", true, true);
        Check(cell);
    }
    // A copy of what was pasted reads back.
    {
        TMemoryStream copy;
        cell.SetSelection({0, 0}, {std::int32_t(cell.Paragraphs.size()) - 1, 0});
        CopyToStream(cell, copy, cmOutside);
        TPasteContent content;
        copy.SetPosition(0);
        if (ParsePasteStream(copy, &world.set, content) != TPasteParse::Ok) Fail("a copy that does not read back");
    }
    return 0;
}
