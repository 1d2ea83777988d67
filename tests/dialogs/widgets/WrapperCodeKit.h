// Raw-HTML code as a window's panel stores it: the stored stream of a code
// text and the code text of a stored stream, both through a private panel.
// Reference codes become placeholders only with the page object factory
// installed (InstallPageObjectFactory).
#pragma once

#include <memory>
#include <string>

#include "dialogs/widgets/u3wrapper.h"
#include "platform/Streams.h"

namespace tavora::testkit {

inline std::unique_ptr<TMemoryStream> WrapperStream(const std::string& code) {
    TWrapperPanel panel;
    panel.LoadFromStream(nullptr);
    panel.SetText(code);
    std::unique_ptr<TMemoryStream> stream;
    panel.SaveToStream(stream);
    return stream;
}

// The code without its closing NUL; "<none>" for no stream.
inline std::string WrapperCode(const TMemoryStream* stream) {
    if (!stream) return "<none>";
    TWrapperPanel panel;
    panel.LoadFromStream(stream);
    std::string text;
    panel.GetText(text);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

inline std::string PanelCode(TWrapperPanel& panel) {
    std::string text;
    panel.GetText(text);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Replaces the whole code of a shown panel, as the user typing it would.
inline void TypeCode(TWrapperPanel& panel, const std::string& code) {
    panel.ClearCode();
    panel.SetText(code);
}

}  // namespace tavora::testkit
