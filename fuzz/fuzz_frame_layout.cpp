// The frame layout reader on arbitrary bytes, the way the program meets a
// layout file someone sent or a damaged document's frame map: read into a tree
// that already holds a layout, then written as HTML and as records.
//
// Besides the sanitizers: a read that fails leaves the tree as it was; a tree
// read whole stays within the depth and count bounds, and writing it, reading
// that back and writing again gives the same bytes; child sizes never go
// below 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/uOKWframeLayout.h"
#include "platform/Streams.h"

using namespace tavora;

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "frame layout: %s\n", what);
    std::abort();
}

// The tree as a layout stream, a root without children included.
std::string Records(const TNonVisCornice& root) {
    TMemoryStream out;
    const std::int32_t head[2] = {FrameLayoutSignature, FrameRecordBytes};
    out.Write(head, sizeof head);
    root.SaveToStream(out);
    return out.Bytes();
}

std::string Html(const TNonVisCornice& root) {
    TMemoryStream out;
    std::int64_t count = 0;
    root.WriteHtml(out, nullptr, count, nullptr);
    if (count != out.Size()) Fail("a byte count that is not what was written");
    return out.Bytes();
}

void Prefill(TNonVisCornice& root) {
    root.Record = TFrameLayoutRecord::NewFrame(1);
    root.Record.Set<frec::Kind>(1);
    for (int i = 0; i < 2; ++i) {
        TNonVisCornice* child = root.AddChild();
        child->Record = TFrameLayoutRecord::NewFrame(2 + i);
        child->Record.Set<frec::SizeMode>(std::uint8_t(i ? fsFree : fsPercent));
    }
}

int Depth(const TNonVisCornice& node) {
    int deepest = 0;
    std::vector<std::pair<const TNonVisCornice*, int>> work{{&node, 1}};
    while (!work.empty()) {
        const auto [n, d] = work.back();
        work.pop_back();
        if (d > deepest) deepest = d;
        for (const auto& c : n->Children()) work.emplace_back(c.get(), d + 1);
    }
    return deepest;
}

void CheckSizes(TNonVisCornice& node, std::int32_t extent) {
    std::vector<TNonVisCornice*> work{&node};
    while (!work.empty()) {
        TNonVisCornice* n = work.back();
        work.pop_back();
        std::vector<TFrameLayoutRecord*> records;
        for (const auto& c : n->Children()) {
            records.push_back(&c->Record);
            work.push_back(c.get());
        }
        for (const std::int32_t size : LayoutChildSizes(extent, records))
            if (size < 0) Fail("a child size below 0");
    }
}

void CheckTree(TNonVisCornice& root) {
    if (root.CountNodes() > MaxFrameCount) Fail("more frames than allowed");
    if (Depth(root) > MaxFrameDepth) Fail("frames nested deeper than allowed");
    const std::string once = Records(root);
    TNonVisCornice again;
    TMemoryStream stream(once);
    if (again.LoadLayout(stream) != TFrameReadResult::Ok) Fail("written records that do not read back");
    if (Records(again) != once) Fail("records that change when read back");
    if (again.CountNodes() != root.CountNodes()) Fail("a tree that changes shape when read back");
    Html(root);
    CheckSizes(root, 397);
    CheckSizes(root, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // As a layout file.
    {
        TNonVisCornice root;
        Prefill(root);
        const std::string before = Records(root) + Html(root);
        TMemoryStream stream(input);
        const TFrameReadResult result = root.LoadLayout(stream);
        if (result == TFrameReadResult::Ok) {
            CheckTree(root);
        } else if (Records(root) + Html(root) != before) {
            Fail("a failed read that changed the tree");
        }
    }
    // As a frame map's records: the first i32 is taken as the record size.
    if (size >= 4) {
        std::int32_t recordSize = 0;
        std::memcpy(&recordSize, data, 4);
        TMemoryStream stream(input.substr(4));
        TNonVisCornice root;
        if (root.LoadFromStream(stream, recordSize) == TFrameReadResult::Ok) {
            CheckTree(root);
        } else if (stream.Position() != 0 || root.HasChildren()) {
            Fail("a failed read that moved on");
        }
    }
    return 0;
}
