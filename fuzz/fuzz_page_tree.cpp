// The page-order tree's stored lines on arbitrary bytes: the input is the
// tree object's main data block of a small hypertext. The tree is loaded,
// walked, stored and loaded again; the second load must give the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/uOKWorder.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

using namespace tavora;

namespace {

class QuietResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override { return DefaultAnswer(request.kind); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietResponder responder;
    SetMessageResponder(&responder);
    static Environment env = [] {
        Environment e;
        e.userName = "fuzz";
        e.tempRoot = "/tmp/";
        return e;
    }();
    TOKWset set(&env);
    for (const char* title : {"One", "Two", "Three"}) {
        auto* page = new TOKWtesto;
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->SetName(title);
        page->Register(-1);
    }
    set.GetPageTreeObject()->SetMainBlock(
        std::make_unique<TMemoryStream>(std::string(reinterpret_cast<const char*>(data), size)));

    TPageOrder order;
    order.SetLinkedOKWset(&set);
    order.Reload();
    std::vector<TOKWoggetto*> pages;
    order.GetPagesInOrder(pages);
    std::vector<std::pair<std::string, TOKWoggetto*>> outline;
    order.GetOutline(outline);
    order.Store();
    const std::string stored = order.TreeObject()->MainBlock()->Bytes();

    TPageOrder again;
    again.SetLinkedOKWset(&set);
    again.Reload();
    TMemoryStream out;
    again.SaveToStream(out);
    if (!order.Empty() && out.Bytes() != stored) std::abort();
    return 0;
}
