// The readers of the site generator on arbitrary bytes: the page marker of
// an exported page (any HTML file a user opens or drops), and the table
// markup repair every importer runs over the tagged text it made from a
// foreign file.
//
// Besides the sanitizers: a marker read gives a document name only when it
// ends in ".okw" and a page index only with one; a repaired text always has a
// paragraph head.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/uOKWconv.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

namespace {

// Tables of a few shapes, made anew for every input: 2 x 2, 0 rows x 3,
// 1 x 0 (released by the repair), 3 x 1.
void AddTables(TOKWset& set) {
    const int shapes[][2] = {{2, 2}, {0, 3}, {1, 0}, {3, 1}};
    for (const auto& shape : shapes) {
        auto* table = new TOKWoggetto;
        table->SetKind(tabellaHtml);
        table->SetHypertext(&set);
        table->Release();
        table->InitNew();
        table->Rec().Set<rec::table::Rows>(static_cast<std::uint8_t>(shape[0]));
        table->Rec().Set<rec::table::Columns>(static_cast<std::uint8_t>(shape[1]));
        table->Register(-1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::int32_t page = -1;
    std::string doc = "x";
    TOKWtoHtml::ReadPageMarkerText(input, page, doc);
    if (doc.empty() ? page != 0 : (doc.size() < 4 || UpperAZ(doc.substr(doc.size() - 4)) != ".OKW")) {
        std::fprintf(stderr, "page marker: page %d with document \"%s\"\n", page, doc.c_str());
        std::abort();
    }

    TOKWset set(&FuzzEnvironment());
    AddTables(set);
    std::string text = input;
    RepairTableMarkup(set, text);
    if (text.find("<Z S") == std::string::npos) {
        std::fprintf(stderr, "table repair: no paragraph head\n");
        std::abort();
    }
    return 0;
}
