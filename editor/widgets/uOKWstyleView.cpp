#include "editor/widgets/uOKWstyleView.h"

#include <random>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// Three paragraphs of style 2; each links a stretch of its words to object
// id 0, which in the private hypertext is the sample page itself.
constexpr char SampleBytes[] =
    "<Z S2 >The quick brown fox jumps over the lazy dog. The quick <$00000000>brown<%> fox jumps over the "
    "lazy dog. The quick brown fox jumps over the lazy dog."
    "<Z S2 >The quick brown fox jumps over the lazy dog. The quick brown fox <$00000000>jumps over the lazy "
    "dog. The quick brown fox jumps<%> over the lazy dog,  1234567890 times. The quick brown fox jumps over "
    "the lazy dog."
    "<Z S2 >The quick brown fox jumps over the lazy dog. The quick <$00000000>brown<%> fox jumps over the "
    "lazy dog. The quick brown fox jumps over the lazy dog.";

// The sample block ends with the zero byte the page text reader stops at.
static_assert(sizeof SampleBytes == 530);

// One object into another through the object stream: record, name and
// blocks travel, and a registered target keeps its slot.
void CopyObject(TOKWoggetto& from, TOKWoggetto& to) {
    TMemoryStream stream;
    from.SaveToStream(stream);
    stream.SetPosition(0);
    to.LoadFromStream(stream);
}

}  // namespace

const std::string& TOKWstyleView::SampleText() {
    static const std::string text(SampleBytes, sizeof SampleBytes);
    return text;
}

TOKWstyleView::TOKWstyleView(QWidget* parent, ITextMeasurer* measurer)
    : TOKWCustomFrameSet(parent, measurer), ownSet_(std::make_unique<TOKWset>()) {
    SetShowNested(false);
    SetReadOnly(true);
    SetSaveOnExit(false);
    SetLinkedOKWset(ownSet_.get());

    auto style = std::make_unique<TOKWoggetto>();
    style->SetKind(stileParagrafo);
    style->SetHypertext(ownSet_.get());
    style->Release();
    style->InitNew();
    style->Register(-1);
    style_ = style.release();  // the hypertext's table owns it now

    // The sample must be a page in use: a free page is not shown.
    auto sample = std::make_unique<TOKWtesto>();
    sample->SetKind(testoHtml);
    sample->SetHypertext(ownSet_.get());
    sample->Release();
    sample->InitNew();
    sample->SetMainBlock(std::make_unique<TMemoryStream>(SampleText()));
    sample->Register(-1);
    (void)sample.release();

    SetMainPageNumber(-1);
}

TOKWstyleView::~TOKWstyleView() {
    Clear();
    // The private hypertext goes with this object, before the component's
    // own destruction: unlink first so that nothing of the component still
    // points into it.
    SetLinkedOKWset(nullptr);
}

void TOKWstyleView::SetStyle(TOKWoggetto* style) {
    if (style) {
        // The style's texts are bytes of its own hypertext.
        if (TOKWset* from = style->Hypertext()) ownSet_->TakeCodePageOf(*from);
        CopyObject(*style, *style_);
        if (MainPageNumber() != 0)
            SetMainPageNumber(0);
        else
            tavora::RelayoutFramePages(this);
    } else {
        SetMainPageNumber(-1);
    }
    if (OnStyleChange) OnStyleChange(*this);
}

void TOKWstyleView::GetStyle(TOKWoggetto& dest) { CopyObject(*style_, dest); }

void TOKWstyleView::NewStyle() {
    style_->Release();
    style_->InitNew();
    std::uniform_int_distribution<int> number(0, 9999);
    style_->SetName("New style " + std::to_string(number(ownSet_->Random())));
    SetMainPageNumber(-1);
}

}  // namespace tavora
