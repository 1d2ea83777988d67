/*
 * Holds the stored frame record, the tree built from such records, and the arithmetic that shares
 * a frame's pixels among its children. LoadLayout checks a stream header and LoadFrameMap finds
 * the data block of a frame map object; both pass on to LoadFromStream, which rebuilds the tree
 * from the parent identities. SaveToStream writes a tree back as records, and WriteHtml turns it
 * into frameset text. The tree walks keep their own stack instead of recursing. The size functions
 * at the end work on bare records and may change the pixels and percent held in them.
 */
#include "editor/uOKWframeLayout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "document/uOKWfile.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "platform/Streams.h"

namespace tavora {

// ---- the record ----

std::string TFrameLayoutRecord::Name() const {
    // The length byte may come from a damaged record: a stored 200 still reads 19 characters and
    // does not run into the fields behind the name.
    const std::size_t len = std::min<std::size_t>(bytes[frec::NameOffset], frec::NameMax);
    return std::string(reinterpret_cast<const char*>(bytes.data() + frec::NameOffset + 1), len);
}

void TFrameLayoutRecord::SetName(std::string_view name) {
    const std::size_t len = std::min(name.size(), frec::NameMax);
    bytes[frec::NameOffset] = static_cast<std::uint8_t>(len);
    std::memcpy(bytes.data() + frec::NameOffset + 1, name.data(), len);
    // A shorter name leaves no trace of the one before in the written bytes.
    std::memset(bytes.data() + frec::NameOffset + 1 + len, 0, frec::NameMax - len);
}

TFrameLayoutRecord TFrameLayoutRecord::NewFrame(std::int32_t identity) {
    TFrameLayoutRecord r;
    r.Set<frec::Identity>(identity);
    r.Set<frec::ParentIdentity>(-1);
    char name[24];
    // Identity 26 gives "Frame00001a". Eight digits at most make 13 characters, which fits both
    // this buffer and the 19 of the record.
    std::snprintf(name, sizeof name, "Frame%06x", static_cast<unsigned>(identity));
    r.SetName(name);
    r.Set<frec::Scrolling>(1);
    r.Set<frec::PageNumber>(-1);
    r.Set<frec::Percent>(100);
    r.Set<frec::Color>(FrameColorBtnFace);
    r.Set<frec::Border>(1);
    r.Set<frec::Pixels>(20);
    r.Set<frec::Spacing>(3);
    r.Set<frec::SizeMode>(fsPercent);
    return r;
}

// Must run after the record was read, because the margin bytes just read decide about splitters:
// both 0 gives spacing 0 and border 0, anything else leaves spacing 3 and border 0. The margins
// are cleared only after that test.
void TFrameLayoutRecord::ApplyShortRecordDefaults() {
    Set<frec::SizeMode>(fsPercent);
    Set<frec::Pixels>(20);
    Set<frec::Border>(0);
    Set<frec::Spacing>(3);
    Set<frec::Color>(FrameColorBtnFace);
    // Older files used the margin bytes for frames without splitters.
    if (Get<frec::MarginWidth>() == 0 && Get<frec::MarginHeight>() == 0) {
        Set<frec::Spacing>(0);
        Set<frec::Border>(0);
    }
    Set<frec::MarginWidth>(0);
    Set<frec::MarginHeight>(0);
}

std::int32_t NewFrameIdentity() {
    // Relaxed order is enough: callers need distinct numbers, not an order between threads.
    static std::atomic<std::int32_t> next{1};
    std::int32_t id = next.fetch_add(1, std::memory_order_relaxed);
    if (id == -1) id = next.fetch_add(1, std::memory_order_relaxed);  // -1 marks the root's parent
    return id;
}

// ---- kinds ----

TFrameAlign FrameAlignOfKind(std::uint8_t kind) {
    switch (kind) {
        case 0:
        case 2: return TFrameAlign::Top;
        case 1:
        case 4: return TFrameAlign::Left;
        case 3:
        case 5: return TFrameAlign::Client;
        default: return TFrameAlign::None;
    }
}

// This is about the frame's children, FrameAlignOfKind about the frame itself: kind 4 sits at the
// left of its parent yet stacks its own children in rows.
TFrameDirection FrameDirectionOfKind(std::uint8_t kind) {
    switch (kind) {
        case 1:
        case 4:
        case 5: return TFrameDirection::Rows;
        case 0:
        case 2:
        case 3: return TFrameDirection::Columns;
        default: return TFrameDirection::None;
    }
}

// Derived from the direction, so that the split bar and the arrangement of the children cannot
// disagree.
TFrameBarMode FrameBarModeOfKind(std::uint8_t kind) {
    switch (FrameDirectionOfKind(kind)) {
        case TFrameDirection::Rows: return TFrameBarMode::Top;
        case TFrameDirection::Columns: return TFrameBarMode::Left;
        default: return TFrameBarMode::None;
    }
}

// ---- reading ----

std::string FrameReadMessage(TFrameReadResult result) {
    switch (result) {
        case TFrameReadResult::BadSignature:
        case TFrameReadResult::Damaged: return "File format error!";
        default: return {};
    }
}

bool ReadFrameRecord(TStream& stream, std::int32_t recordSize, TFrameLayoutRecord& record) {
    if (recordSize <= 0) return false;
    const std::int64_t start = stream.Position();
    // Tested before anything is read, so a huge record size from a damaged header fails here.
    if (stream.Size() - start < recordSize) return false;
    const std::int32_t kept = std::min(recordSize, FrameRecordBytes);
    // The copy starts from what the record holds: with a record size of 40, bytes 40 to 57 keep
    // their old values. It also keeps a failed read away from the caller's record.
    TFrameLayoutRecord read = record;
    if (!stream.ReadExact(read.bytes.data(), kept)) {
        stream.SetPosition(start);
        return false;
    }
    stream.SetPosition(start + recordSize);  // a longer record's surplus is not ours
    record = read;
    return true;
}

namespace {

// Reads one record as a frame of the tree takes it: over what it holds, with
// the fields an older, shorter record lacks set afterwards.
bool TakeRecord(TStream& stream, std::int32_t recordSize, TFrameLayoutRecord& record) {
    if (!ReadFrameRecord(stream, recordSize, record)) return false;
    // Kept out of ReadFrameRecord, which also serves to look ahead at a record's parent identity,
    // where these fields do not matter.
    if (recordSize < FrameRecordBytes) record.ApplyShortRecordDefaults();
    return true;
}

}  // namespace

// The identity has to be taken over because the nested children name it as their parent. The
// parent identity, name, percent and pixels stay, so the frame remains tied to its place in the
// outer frameset.
void TakeNestedRootFields(TFrameLayoutRecord& held, const TFrameLayoutRecord& read) {
    held.Set<frec::Identity>(read.Get<frec::Identity>());
    held.Set<frec::Kind>(read.Get<frec::Kind>());
    held.Set<frec::HasChildren>(read.Get<frec::HasChildren>());
    held.Set<frec::PageNumber>(read.Get<frec::PageNumber>());
    held.Set<frec::Spacing>(read.Get<frec::Spacing>());
    held.Set<frec::SizeMode>(read.Get<frec::SizeMode>());
}

// ---- the non-visual frame tree ----

TNonVisCornice::TNonVisCornice(TNonVisCornice* owner) : owner_(owner) {
    // The owner's list takes ownership of this node, so a node given an owner must come from new,
    // as in AddChild; a local one would be destroyed twice. The record is not inherited and starts
    // all zero.
    if (owner) {
        Hypertext = owner->Hypertext;
        owner->children_.emplace_back(this);
    }
}

TNonVisCornice::~TNonVisCornice() { ClearChildren(); }

void TNonVisCornice::ClearChildren() {
    // Freed without recursion: a tree built in code has no depth bound.
    std::vector<std::unique_ptr<TNonVisCornice>> work;
    while (!children_.empty()) {
        work.push_back(std::move(children_.back()));
        children_.pop_back();
    }
    while (!work.empty()) {
        std::unique_ptr<TNonVisCornice> node = std::move(work.back());
        work.pop_back();
        // The node is stripped of its children before it is destroyed at the end of this round, so
        // its destructor finds none and the calls do not nest.
        while (!node->children_.empty()) {
            work.push_back(std::move(node->children_.back()));
            node->children_.pop_back();
        }
    }
}

std::size_t TNonVisCornice::CountNodes() const {
    std::size_t n = 0;
    std::vector<const TNonVisCornice*> work{this};
    while (!work.empty()) {
        const TNonVisCornice* node = work.back();
        work.pop_back();
        ++n;
        for (const auto& c : node->children_) work.push_back(c.get());
    }
    return n;
}

// Keeps the path from the root to the frame last read, and offers each record to the innermost
// frame first. With identity/parent pairs 1/-1, 2/1, 3/2, 4/1, frame 3 goes under 2; record 4 is
// refused by 3 and by 2, each leaving the path, and goes under 1. If identities repeat along the
// path, the innermost match wins.
TFrameReadResult TNonVisCornice::LoadFromStream(TStream& stream, std::int32_t recordSize,
                                                const TFrameLayoutRecord& newRecord) {
    if (!ValidFrameRecordSize(recordSize)) return TFrameReadResult::Damaged;
    const std::int64_t start = stream.Position();
    const auto fail = [&] {
        stream.SetPosition(start);
        return TFrameReadResult::Damaged;
    };

    // The tree is built apart and handed over only when it was read whole.
    TNonVisCornice fresh;
    // Set before any child is made, since a child copies the hypertext from its owner on
    // construction.
    fresh.Hypertext = Hypertext;
    // A short record leaves its missing bytes as they were, so the fresh root has to start from
    // this node's record.
    fresh.Record = Record;
    if (!TakeRecord(stream, recordSize, fresh.Record)) return fail();

    std::size_t count = 1;
    std::vector<TNonVisCornice*> path{&fresh};  // the frame being read and its ancestors
    // A record that names no frame on the path empties it: the read then ends with Ok and the
    // stream stands before that record. Trailing bytes too few for a record fail the whole read
    // instead.
    while (!path.empty() && stream.Position() < stream.Size()) {
        TNonVisCornice* reading = path.back();
        // The next record belongs to this frame when it names it as parent;
        // else this frame is complete and its parent is asked.
        const std::int64_t at = stream.Position();
        TFrameLayoutRecord next = newRecord;
        if (!ReadFrameRecord(stream, recordSize, next)) return fail();
        // Both identities lie in the first 8 bytes, which the check of the record size guarantees
        // were read from the stream.
        if (next.Get<frec::ParentIdentity>() != reading->Record.Get<frec::Identity>()) {
            stream.SetPosition(at);
            path.pop_back();
            continue;
        }
        // The root counts in both limits: a frame at level 32 is taken and one at level 33 fails,
        // as does frame number 4097.
        if (path.size() >= std::size_t(MaxFrameDepth) || ++count > MaxFrameCount) return fail();
        // Back to the start of the record looked at, so that it is read again over the child's own
        // starting record with the short-record defaults applied.
        stream.SetPosition(at);
        TNonVisCornice* child = reading->AddChild();
        child->Record = newRecord;
        if (!TakeRecord(stream, recordSize, child->Record)) return fail();
        path.push_back(child);
    }

    Record = fresh.Record;
    ClearChildren();
    children_ = std::move(fresh.children_);
    // The direct children still point to the local root, which is about to go. Deeper nodes need
    // no change, as their owners stay where they are on the heap.
    for (auto& c : children_) c->owner_ = this;
    return TFrameReadResult::Ok;
}

TFrameReadResult TNonVisCornice::LoadLayout(TStream& stream, const TFrameLayoutRecord& newRecord) {
    if (stream.Size() == 0) return TFrameReadResult::Empty;
    const std::int64_t start = stream.Position();
    stream.SetPosition(0);
    std::int32_t head[2] = {0, 0};
    // The signature is read on its own to tell the failures apart: a stream of 3 bytes is
    // BadSignature, one that ends after a right signature is Damaged.
    if (!stream.ReadExact(&head[0], 4) || head[0] != FrameLayoutSignature) {
        stream.SetPosition(start);
        return TFrameReadResult::BadSignature;
    }
    TFrameReadResult result = TFrameReadResult::Damaged;
    if (stream.ReadExact(&head[1], 4)) result = LoadFromStream(stream, head[1], newRecord);
    // LoadFromStream goes back only to the end of the header, so the caller's position is restored
    // here. After Ok the stream stays behind the records read.
    if (result != TFrameReadResult::Ok) stream.SetPosition(start);
    return result;
}

TFrameReadResult TNonVisCornice::LoadFrameMap(TOKWoggetto& map, const TFrameLayoutRecord& newRecord) {
    // Not checked here; LoadFromStream answers Damaged for a size below 8.
    const std::int32_t recordSize = map.Rec().Get<rec::fmap::FrameRecordSize>();
    if (TMemoryStream* block = map.MainBlock()) {
        if (block->Size() == 0) return TFrameReadResult::Empty;
        const std::int64_t keep = block->Position();
        block->SetPosition(0);
        const TFrameReadResult result = LoadFromStream(*block, recordSize, newRecord);
        // Put back after success as well, so that reading the map does not move its block's
        // position.
        block->SetPosition(keep);
        return result;
    }
    if (!map.MainInDocumentFile()) return TFrameReadResult::Empty;
    // Still in the document file: read a copy, leaving the object as it is.
    TMemoryStream copy;
    std::vector<std::string> errors;
    const std::int64_t n = map.WriteMainBlock(copy, 0, errors);
    if (n < 0 || !errors.empty()) return TFrameReadResult::Damaged;
    if (n == 0) return TFrameReadResult::Empty;
    copy.SetPosition(0);
    return LoadFromStream(copy, recordSize, newRecord);
}

// Children are pushed last to first, so the first is taken next and the order is pre-order. A root
// with children A and B, where A holds A1, is written as root 1/-1, A 2/1, A1 3/2, B 4/1. Fresh
// numbers keep the identities distinct, which the reader relies on to find each parent.
void TNonVisCornice::SaveToStream(TStream& stream) const {
    std::int32_t nextIdentity = 1;
    std::vector<std::pair<const TNonVisCornice*, std::int32_t>> work{{this, -1}};
    while (!work.empty()) {
        const auto [node, parent] = work.back();
        work.pop_back();
        // Renumbering goes into a copy; the nodes keep the identities they hold.
        TFrameLayoutRecord r = node->Record;
        const std::int32_t identity = nextIdentity++;
        r.Set<frec::Identity>(identity);
        r.Set<frec::ParentIdentity>(parent);
        r.Set<frec::HasChildren>(node->HasChildren() ? 1 : 0);
        stream.Write(r.bytes.data(), FrameRecordBytes);
        for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
            work.emplace_back(it->get(), identity);
    }
}

void TNonVisCornice::SaveLayout(TStream& stream) const {
    if (!HasChildren()) return;  // a page alone has no layout to keep
    // Eight bytes of header and 58 for each node: a root with two children makes 182 bytes.
    // LoadLayout takes the record size from the second number.
    const std::int32_t head[2] = {FrameLayoutSignature, FrameRecordBytes};
    stream.Write(head, sizeof head);
    SaveToStream(stream);
}

namespace {

// A value between double quotes: nothing in it may end the quotes or the tag.
std::string AttributeText(std::string_view text, bool ampersands) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Frame names have their ampersands escaped; page file names come with false here and
            // keep them as they are.
            case '&':
                if (ampersands) {
                    out += "&amp;";
                    break;
                }
                [[fallthrough]];
            default: out += c;
        }
    }
    return out;
}

// One entry of the ROWS or COLS list: children of 30 percent, 200 pixels and free give
// "30%,200,*". An unknown size mode gives an empty entry.
std::string SizeText(const TFrameLayoutRecord& r) {
    switch (r.Get<frec::SizeMode>()) {
        case fsPercent: return std::to_string(r.Get<frec::Percent>()) + "%";
        case fsPixels: return std::to_string(r.Get<frec::Pixels>());
        case fsFree: return "*";
        default: return {};
    }
}

}  // namespace

// Each path entry pairs a frameset with the index of its next child. A frameset's opening line
// already lists the sizes of all its children; their own lines follow, and the closing line comes
// when the index reaches the end. A root without children gives a single FRAME line.
void TNonVisCornice::WriteHtml(TStream& stream, IFramePageNamer* namer, std::int64_t& count,
                               std::vector<TOKWoggetto*>* pages) const {
    const auto line = [&](const std::string& text) {
        stream.WriteBytes(text);
        count += static_cast<std::int64_t>(text.size());
    };
    const auto open = [&](const TNonVisCornice& node) {
        const TFrameLayoutRecord& r = node.Record;
        if (node.HasChildren()) {
            std::string s = "<FRAMESET ";
            // Only a frameset inside another is named; parent identity -1 marks the outermost.
            if (r.Get<frec::ParentIdentity>() != -1) s += "NAME=\"" + AttributeText(r.Name(), true) + "\" ";
            switch (FrameDirectionOfKind(r.Get<frec::Kind>())) {
                case TFrameDirection::Rows: s += "ROWS="; break;
                case TFrameDirection::Columns: s += "COLS="; break;
                default: break;
            }
            for (std::size_t i = 0; i < node.children_.size(); ++i) {
                if (i) s += ',';
                s += SizeText(node.children_[i]->Record);
            }
            const std::string spacing = std::to_string(r.Get<frec::Spacing>());
            s += " BORDER=" + spacing + " FRAMESPACING=" + spacing + " >\r\n";
            line(s);
            return;
        }
        const std::int32_t pageNumber = r.Get<frec::PageNumber>();
        std::string source;
        if (namer) {
            TOKWoggetto* page = node.Hypertext ? node.Hypertext->GetObjectAt(testoHtml, IdIndex(pageNumber)) : nullptr;
            if (page) source = AttributeText(namer->PageFileName(*page), false);
            // Added even when no page was found, so that entry i belongs to the i-th FRAME line
            // this call writes.
            if (pages) pages->push_back(page);
        } else {
            char hex[16];
            // The unsigned cast shows a frame without a page, number -1, as "$ffffffff".
            std::snprintf(hex, sizeof hex, "$%08x", static_cast<unsigned>(pageNumber));
            source = hex;
        }
        std::string s = "<FRAME NAME=\"" + AttributeText(r.Name(), true) + "\" SRC=\"" + source + "\" SCROLLING=";
        s += r.Get<frec::Scrolling>() ? "auto " : "no ";
        if (r.Get<frec::Border>() == 0) s += "FRAMEBORDER=no ";
        s += r.Get<frec::Resizable>() ? ">\r\n" : "NORESIZE>\r\n";
        line(s);
    };

    // Iterative, so that a tree of any depth is written without recursion.
    std::vector<std::pair<const TNonVisCornice*, std::size_t>> path;
    open(*this);
    if (HasChildren()) path.emplace_back(this, 0);
    while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == node->children_.size()) {
            line("</FRAMESET>\r\n");
            path.pop_back();
            continue;
        }
        // The index is advanced and the child fetched before the path grows: emplace_back may move
        // the entries and leave node and next dangling.
        const TNonVisCornice* child = node->children_[next++].get();
        open(*child);
        if (child->HasChildren()) path.emplace_back(child, 0);
    }
}

// ---- frame map objects ----

void StoreFrameMapRecords(TOKWoggetto& map, const TNonVisCornice& root) {
    auto block = std::make_unique<TMemoryStream>();
    root.SaveToStream(*block);
    block->SetPosition(0);
    // The record size and the block must change together, since LoadFrameMap reads the block by
    // the size the map names.
    map.Rec().Set<rec::fmap::FrameRecordSize>(FrameRecordBytes);
    map.SetMainBlock(std::move(block));
}

std::unique_ptr<TOKWoggetto> CreateFrameMapObject(TOKWset* set, const TNonVisCornice& root) {
    if (!root.HasChildren()) return nullptr;
    auto map = std::make_unique<TOKWoggetto>();
    map->SetKind(mappaFrame);
    map->SetHypertext(set);
    map->Release();
    map->InitNew();
    StoreFrameMapRecords(*map, root);
    return map;
}

void WriteFrameMapHtml(TOKWoggetto& map, TStream& out) {
    TNonVisCornice root;
    root.Hypertext = map.Hypertext();
    if (root.LoadFrameMap(map) != TFrameReadResult::Ok) return;
    std::int64_t count = 0;
    // Without a namer the page numbers stand in for file names: page number 12 becomes
    // "$0000000c". The byte count is not used here.
    root.WriteHtml(out, nullptr, count, nullptr);
}

void InstallFrameMapHtmlWriter() { SetFrameMapHtmlWriter(WriteFrameMapHtml); }

// ---- sizes of child frames ----

namespace {

std::int32_t ClampSize(double v) {
    if (!(v > 0)) return 0;  // NaN too
    // Tested before the cast, because converting a double outside the range of the integer is
    // undefined.
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Pixel children are served first, then free ones, then percent ones. In an extent of 400,
// children of 100 pixels, 50 percent and free get 100, 200 and 100: 300 remain after the pixels,
// the percent child claims 200 of the 400, the free child takes the other 100. A child of unknown
// size mode stays at 0.
std::vector<std::int32_t> LayoutChildSizes(std::int32_t extent, std::span<TFrameLayoutRecord* const> children) {
    std::vector<std::int32_t> sizes(children.size(), 0);
    if (extent <= 0 || children.empty()) return sizes;
    const std::int64_t e = extent;

    // What the children ask for: 5 for each percent and free child, the
    // pixels of each pixel child.
    std::int64_t demand = 0;
    for (const TFrameLayoutRecord* c : children) {
        switch (c->Get<frec::SizeMode>()) {
            case fsPercent:
            case fsFree: demand += 5; break;
            case fsPixels: demand += c->Get<frec::Pixels>(); break;
            default: break;
        }
    }
    // In an extent of 100, a child of 195 pixels beside a percent child makes a demand of 200, so
    // it shrinks to 195 * 100 / 200 = 97. The smaller number is written into the record, so a
    // larger extent later does not bring the old one back.
    if (demand > e)  // demand > e > 0
        for (TFrameLayoutRecord* c : children)
            if (c->Get<frec::SizeMode>() == fsPixels)
                c->Set<frec::Pixels>(Clamp32(c->Get<frec::Pixels>() * e / demand));

    double percentSum = 0;
    std::int64_t rest = e;
    int stars = 0;
    int percentChildren = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        TFrameLayoutRecord* c = children[i];
        switch (c->Get<frec::SizeMode>()) {
            case fsPercent:
                percentSum += c->Get<frec::Percent>();
                ++percentChildren;
                break;
            case fsPixels: {
                // A negative number of pixels counts as 0 here; the Pixels field itself is left as
                // it is.
                const std::int32_t pixels = std::max(c->Get<frec::Pixels>(), 0);
                c->Set<frec::Percent>(Clamp32(std::int64_t(pixels) * 100 / e));
                sizes[i] = pixels;
                rest -= pixels;
                break;
            }
            case fsFree: ++stars; break;
            default: break;
        }
    }
    // Each free child is counted as one percent here.
    if ((stars + percentSum) * 0.01 * double(e) > double(rest)) percentSum = double(rest) / double(e) * 100 - stars;
    std::int32_t star = 0;
    if (stars >= 1) {
        // Rounded (ties to even), then divided with the quotient truncated.
        const double rounded = std::nearbyint(double(rest) - percentSum * 0.01 * double(e));
        // With 100 pixels for three free children each gets 33; the odd pixel stays in the rest,
        // which the percent children share. A negative quotient becomes 0.
        star = ClampSize(std::trunc(rounded / stars));
        rest -= std::int64_t(stars) * star;
    }
    const std::int64_t left = std::max<std::int64_t>(rest, 0);
    int percentSeen = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const TFrameLayoutRecord* c = children[i];
        switch (c->Get<frec::SizeMode>()) {
            case fsPercent:
                if (percentSum > 0) {
                    // Percents count relative to their sum and need not reach 100: two children of
                    // 30 percent halve a rest of 300 into 150 each. Each size is rounded by
                    // itself, so the sum can differ slightly from the rest.
                    sizes[i] = ClampSize(std::nearbyint(c->Get<frec::Percent>() / percentSum * double(rest)));
                } else {
                    // No percent to share by: the percent children share what is left evenly.
                    ++percentSeen;
                    // The difference of two running quotients loses no pixel: 100 among three
                    // children gives 33, 33 and 34. The divisor is at least 1, since this child
                    // was counted.
                    sizes[i] =
                        Clamp32(left * percentSeen / percentChildren - left * (percentSeen - 1) / percentChildren);
                }
                break;
            case fsFree: sizes[i] = star; break;
            default: break;
        }
    }
    return sizes;
}

// Pixels and percent are both recorded whatever the size mode, so either describes the size on
// screen: 150 of 400 is kept as 150 pixels and, cut down, 37 percent. Bar modes Both and None
// leave the pixels alone.
void RecordFrameSize(TFrameLayoutRecord& record, TFrameBarMode barMode, std::int32_t size, std::int32_t parentExtent) {
    if (barMode != TFrameBarMode::Top && barMode != TFrameBarMode::Left) {
        record.Set<frec::Percent>(100);
        return;
    }
    record.Set<frec::Pixels>(size);
    if (parentExtent > 0) record.Set<frec::Percent>(Clamp32(std::int64_t(size) * 100 / parentExtent));
}

}  // namespace tavora
