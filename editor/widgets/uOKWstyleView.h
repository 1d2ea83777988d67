// The style preview: a read-only editor component that shows a sample page
// written in one paragraph style. It owns a private hypertext holding that
// style (index 2, after the two default styles every document has) and the
// sample page (page 0), whose three paragraphs all name style 2 and carry
// links to the page itself, so that the style's link format shows as well.
//
// The style dialogs copy the style being edited in with SetStyle, change it
// there and copy it back out with GetStyle. Both copies go through the
// object stream, so the style object stays the same object in the same slot
// and the sample's paragraphs, which point at it, only need laying out again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "editor/widgets/uOKWframeSet.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;

class TOKWstyleView : public TOKWCustomFrameSet {
    Q_OBJECT
public:
    // measurer: text measuring for the sample (the shared one when nullptr).
    explicit TOKWstyleView(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TOKWstyleView() override;

    // Fired after SetStyle, with or without a style.
    std::function<void(TOKWstyleView& sender)> OnStyleChange;

    // Copies `style` into the view's style object and shows the sample in it;
    // nullptr shows nothing.
    void SetStyle(TOKWoggetto* style);
    // Copies the view's style object into `dest`.
    void GetStyle(TOKWoggetto& dest);
    // The style object back to the defaults of a new style, named
    // "New style " and a number from 0 to 9999; nothing is shown.
    void NewStyle();

    // The style object the sample is written in (owned by the private hypertext).
    TOKWoggetto* StyleObject() const { return style_; }
    // The sample page's tagged text, the closing zero byte included.
    static const std::string& SampleText();

private:
    std::unique_ptr<TOKWset> ownSet_;
    TOKWoggetto* style_ = nullptr;
};

}  // namespace tavora
