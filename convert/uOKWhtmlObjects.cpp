// The page object writer: pictures with their maps and rollovers, form
// starts, fields and buttons, floating frames, sound and video, raw HTML,
// remarks, anchors, window scripts and custom components.
#include <algorithm>
#include <cstring>

#include "convert/uOKWhtmlBody.h"
#include "convert/uOKWhtmlText.h"
#include "document/uOKWformOptions.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWwrapperStream.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// A floating picture's place on the page (in-memory part of its record):
// top and left, each in pixels or in percent.
constexpr std::size_t FloatTopInPercentAt = 556, FloatLeftInPercentAt = 557;
constexpr std::size_t FloatTopAt = 560, FloatLeftAt = 564;

// Floating frame bytes inside the field record.
constexpr std::size_t FrameScrollingAt = 97, FrameMarginHeightAt = 98, FrameMarginWidthAt = 99;
constexpr std::size_t FrameBorderColorAt = 100, FrameNoAttributesAt = 117;

std::string Hex6(std::int32_t index) { return IntToHexLower(std::uint32_t(index), 6); }

bool Selected(const std::string& mark) {
    return !mark.empty() && (mark[0] == 'X' || mark[0] == 'Y' || mark[0] == 'x' || mark[0] == 'y');
}

TOKWoggetto* Live(TOKWoggetto* object) { return object && !object->IsFree() ? object : nullptr; }

// A size the record keeps in 16 bits, as a number of pixels (or percent):
// never negative, whatever the bits of a foreign document hold, so that a
// picture declaring 65535 pixels is written as 65535 and not as -1.
std::string SizeText(std::int16_t stored) { return std::to_string(static_cast<std::uint16_t>(stored)); }

std::string LowerExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos) return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return ext;
}

}  // namespace

std::string AddFileName(TOKWtoHtml& converter, TOKWoggetto* object, THtmlContext& context) {
    if (!Live(object)) return {};
    if (object->Kind() != testoHtml && context.Files) AddOnce(*context.Files, object);
    return converter.PageHref(object, wmPage);
}

std::string THtmlBodyWalk::FileHref(TOKWoggetto* object, bool collect) {
    if (!Live(object)) return {};
    if (collect && ctx_.Files) AddOnce(*ctx_.Files, object);
    return conv_.PageHref(object, ctx_.Mode);
}

void THtmlBodyWalk::WriteObject(TOKWoggetto& object) {
    FontChange();
    switch (object.Kind()) {
        case immagine:
        case mappaClic: ShowError(std::string(ImageInTextMessage)); return;
        case shortObj: WriteShortObject(object); return;
        case immagineNew: WritePicture(object); return;
        case inputStat: WriteField(object); return;
        case bottoneCGI: WriteButton(object); return;
        case inizioForm: WriteFormStart(object); return;
        case multiMedia: WriteMedia(object); return;
        default: return;
    }
}

void THtmlBodyWalk::WriteShortObject(TOKWoggetto& object) {
    const TObjectRecord& r = object.Rec();
    switch (object.Status()) {
        case status::small::Comment:  // remark
            if (r.Get<rec::small::Imported>() != 0) {
                // A comment the import took from a page goes back as it came:
                // a blank more or its "n.n." title would grow it on every
                // round trip and stop a server-side include from running.
                const std::string text = MainText(object);
                if (text.starts_with(ImportedCommentHead))
                    out_ += "<!--" + KeptHtmlComment(std::string_view(text).substr(ImportedCommentHead.size())) + "-->";
                else
                    out_ += "<!-- " + EncodeHtmlComment(text) + " -->";
            }
            return;
        case status::small::HtmlCode:  // raw HTML
            out_ += conv_.ExpandObjectRefs(object, flags_, ctx_);
            return;
        case status::small::Reference: {  // window script of a special link
            TOKWoggetto* link = Live(ResolveReference(object, r.Get<rec::small::Reference>()));
            if (!link || link->Kind() != speclink) return;
            const TObjectRecord& l = link->Rec();
            const std::string name = l.GetStr<rec::slink::WindowName>();
            if (l.Get<rec::slink::Action>() == status::slink::ShowPage) {
                const std::uint8_t jump = l.Get<rec::slink::OpenMode>();
                TWindowSettings settings;
                const TWindowSettings* given = nullptr;
                if (jump == 2 || jump == 4 || jump == 7) {
                    const std::string* bytes = MainBytes(*link);
                    if (bytes && TWindowSettings::Read(*bytes, settings)) given = &settings;
                }
                TOKWoggetto* target = Live(ResolveReference(*link, l.Get<rec::slink::Target>()));
                const std::int32_t pageIndex = ctx_.Page ? ctx_.Page->Index() : page_.Index();
                out_ += conv_.LinkTarget(TLinkTargetKind::ScriptBlock, l.Get<rec::slink::TargetKind>(), name, given, -1,
                                         pageIndex, target, flags_, ctx_);
            } else if (l.Get<rec::slink::Action>() == status::slink::CloseWindow) {
                out_ += conv_.CloseWindowScript(true, name, flags_);
            }
            return;
        }
        case status::small::Anchor: {
            // An anchor cannot stand inside a link: the link ends before it
            // (with the runs it holds) and starts again after it.
            if (openLink_) out_ += CloseRuns() + "</a>";
            out_ += "<a name=\"an" + std::to_string(r.Get<rec::small::Reference>()) + "\"></a>";
            if (openLink_) {
                out_ += OpenLinkTag(*openLink_) + ">";
                reopen_ = true;
            }
            return;
        }
        default: return;
    }
}

void THtmlBodyWalk::WritePicture(TOKWoggetto& object) {
    cellEmpty_ = false;
    const TObjectRecord& r = object.Rec();
    const auto image = [&](std::int32_t index) -> TOKWoggetto* {
        return index == -1 || !set_ ? nullptr : Live(set_->GetObjectAt(immagine, IdIndex(index)));
    };
    TOKWoggetto* picture = image(r.Get<rec::pimg::MainPicture>());
    TOKWoggetto* lowRes = image(r.Get<rec::pimg::LowResPicture>());
    TOKWoggetto* rollover = image(r.Get<rec::pimg::RolloverPicture>());
    const std::string pictureHref = FileHref(picture, true);
    const std::string lowResHref = FileHref(lowRes, true);
    const std::string rolloverHref = FileHref(rollover, true);
    const std::string hex = Hex6(object.Index());

    // Only zones with a link become areas: a zone without one (its link
    // field 0, which is also the first page's id) leads nowhere.
    std::string areas;
    for (int z = 0; z < rec::zone::Count; ++z) {
        const std::size_t o = rec::pimg::ZonesOffset + rec::zone::Bytes * std::size_t(z);
        const std::int32_t linkId = ZoneLinkAt(r, o);
        if (linkId < 0) continue;
        TOKWoggetto* link = Live(ResolveReference(object, linkId));
        if (!link) continue;
        const int left = r.At<std::int16_t>(o + rec::zone::Left), top = r.At<std::int16_t>(o + rec::zone::Top);
        const int width = r.At<std::int16_t>(o + rec::zone::Width), height = r.At<std::int16_t>(o + rec::zone::Height);
        areas += "<area coords=\"" + std::to_string(left) + "," + std::to_string(top) + "," +
                 std::to_string(left + width) + "," + std::to_string(top + height) + "\" " +
                 conv_.LinkHref(*link, flags_, ctx_);
        const std::string name = link->GetName();
        if (conv_.ExpAlt && !name.empty()) {
            const std::string safe = EncodeHtmlValue(name);
            areas += " alt=\"" + safe + "\" title=\"" + safe + "\"";
        }
        areas += ">\n";
    }
    const bool hasMap = !areas.empty();
    if (hasMap) out_ += "<map name=\"ma" + hex + "\">\n" + areas + "</map>\n";

    if (rollover) {
        if (openLink_)
            out_ += CloseRuns() + "</a>" + OpenLinkTag(*openLink_);
        else
            out_ += "<a " + conv_.LinkHref(ctx_.Page ? *ctx_.Page : page_, flags_, ctx_);
        flags_ |= snBrowserVars | snRollover;
        if (ctx_.Preload) AddOnce(*ctx_.Preload, rollover);
        out_ += " onMouseOver=\"OndixF_over('i" + hex + "','" + EncodeJsString(rolloverHref) + "');\"" +
                " onMouseOut=\"OndixF_over('i" + hex + "','" + EncodeJsString(pictureHref) + "');\" >";
    }

    // A stored border of 255 means none; the record keeps what it holds.
    const std::uint8_t border = r.Get<rec::pimg::Byte14>();
    out_ += "<img src=\"" + pictureHref + "\" border=\"" + std::to_string(border == 255 ? 0 : border) + "\"";
    const std::uint8_t align = r.Get<rec::pimg::Alignment>();
    if (align == 255) {
        const bool leftPercent = r.Byte(FloatLeftInPercentAt) != 0, topPercent = r.Byte(FloatTopInPercentAt) != 0;
        out_ += " style=\"position:absolute;left:" + std::to_string(r.At<std::int32_t>(FloatLeftAt)) +
                (leftPercent ? "%" : "px") + ";top:" + std::to_string(r.At<std::int32_t>(FloatTopAt)) +
                (topPercent ? "%;\"" : "px;\"");
    } else if (align < ObjectAlignNames.size()) {
        out_ += " align=\"" + std::string(ObjectAlignNames[align]) + "\"";
    }
    const std::string alt = r.GetStr<rec::pimg::AltText>();
    if (!alt.empty()) out_ += " alt=\"" + EncodeHtmlValue(alt) + "\"";
    if (rollover) out_ += " name=\"i" + hex + "\"";
    if (hasMap) out_ += " usemap=\"#ma" + hex + "\"";
    if (lowRes) out_ += " lowsrc=\"" + lowResHref + "\"";
    out_ += " width=\"" + SizeText(r.Get<rec::pimg::Width>()) + "\" height=\"" + SizeText(r.Get<rec::pimg::Height>()) +
            "\"";
    out_ += conv_.ObjectHtmlAttributes(object, flags_, ctx_);
    out_ += " />";
    if (rollover && !openLink_) out_ += "</a>";
    if (rollover && openLink_) reopen_ = true;
}

void THtmlBodyWalk::WriteField(TOKWoggetto& object) {
    cellEmpty_ = false;
    const TObjectRecord& r = object.Rec();
    const std::string name = EncodeHtmlValue(r.GetStr<rec::field::Name>());
    const std::string value = EncodeHtmlValue(r.GetStr<rec::field::Value>());
    const bool valueSet = r.Get<rec::field::InitialValue>() != 0;
    // The extra attributes, expanded only where they are written (what they
    // name joins the export's files).
    const auto extraAttributes = [&] { return conv_.ObjectHtmlAttributes(object, flags_, ctx_); };
    switch (const std::uint8_t element = r.Get<rec::field::Element>()) {
        case status::field::Edit:
        case status::field::Password:
        case status::field::FileBox:
            out_ += "<input";
            if (element == status::field::Password) out_ += " type=\"password\"";
            if (element == status::field::FileBox) out_ += " type=\"file\"";
            out_ += " name=\"" + name + "\"";
            if (valueSet) out_ += " value=\"" + value + "\"";
            out_ += " size=\"" + std::to_string(r.Get<rec::field::FieldSize>()) + "\"" + extraAttributes() + "/>\n";
            return;
        case status::field::TextArea:
            out_ += "<textarea name=\"" + name + "\" rows=\"" + std::to_string(r.Get<rec::field::Rows>()) +
                    "\" cols=\"" + std::to_string(r.Get<rec::field::Columns>()) + "\"" + extraAttributes() + ">\n";
            // A browser drops the line end after the start tag, so the value
            // goes in exactly as the field holds it, the closing tag right
            // after it.
            if (valueSet) out_ += EscapeTextareaText(TextAreaValue(MainText(object)));
            out_ += "</textarea>";
            return;
        case status::field::Hidden:
        case status::field::Radio:
        case status::field::Check:
            out_ += std::string("<input type=\"") +
                    (element == status::field::Hidden  ? "hidden"
                     : element == status::field::Radio ? "radio"
                                                       : "checkbox") +
                    "\" name=\"" + name + "\" ";
            // A check box or radio button without a value posts the
            // browser's own ("on"), as the page it came from did.
            if (element == status::field::Hidden || !value.empty()) out_ += "value=\"" + value + "\" ";
            if (element != status::field::Hidden && r.Get<rec::field::Checked>() != 0) out_ += "checked ";
            out_ += extraAttributes() + "/>\n";
            return;
        case status::field::List:
        case status::field::Combo: {
            out_ += "<select name=\"" + name + "\" ";
            if (element == status::field::List) {
                out_ += " size=\"" + std::to_string(r.Get<rec::field::FieldSize>()) + "\"";
                if (r.Get<rec::field::Multiple>() != 0) out_ += " multiple";
            }
            out_ += extraAttributes() + ">\n";
            // An option without a value posts its text.
            for (const TOptionRow& option : CompleteFormOptions(MainText(object))) {
                out_ += "<option";
                const std::string optionValue = EncodeHtmlValue(option.Value);
                if (!optionValue.empty()) out_ += " value=\"" + optionValue + "\"";
                if (Selected(option.Mark)) out_ += " selected";
                out_ += ">" + EncodeHtmlValue(option.Text) + "</option>\n";
            }
            out_ += "</select>";
            return;
        }
        case status::field::Floating: {
            out_ += "<iframe ";
            const int marginHeight = r.Byte(FrameMarginHeightAt), marginWidth = r.Byte(FrameMarginWidthAt);
            if (marginHeight != 0 || marginWidth != 0)
                out_ += " marginheight=\"" + std::to_string(marginHeight) + "\" marginwidth=\"" +
                        std::to_string(marginWidth) + "\"";
            else
                out_ += " frameborder=\"no\" ";
            if (!name.empty()) out_ += " name=\"" + name + "\"";
            // A size unit above 1 counts as percent; the record keeps it.
            const std::string suffix(PercentSuffix[r.Get<rec::field::FrameInPercent>() >= 1 ? 1 : 0]);
            out_ += " height=\"" + SizeText(r.Get<rec::field::FrameHeight>()) + suffix + "\" width=\"" +
                    SizeText(r.Get<rec::field::FrameWidth>()) + suffix + "\" ";
            TOKWoggetto* shown =
                set_ ? Live(set_->GetObjectAt(testoHtml, IdIndex(r.Get<rec::field::FramePage>()))) : nullptr;
            std::string src;
            if (shown) {
                if (r.Get<rec::field::FrameShowFrameset>() != 0) {
                    src = conv_.PageHref(shown, wmPage);
                } else {
                    if (ctx_.Linked) AddOnce(*ctx_.Linked, shown);
                    src = conv_.PageHref(shown, wmVariant);
                }
            }
            const std::uint8_t target = r.Get<rec::field::FrameFollowLinks>();
            out_ += " src=\"" + src +
                    "\" target=" + std::string(LinkTargetNames[target < LinkTargetNames.size() ? target : 0]) +
                    " bordercolor=#" + ColorToHex(r.At<std::uint32_t>(FrameBorderColorAt)) +
                    " scrolling=" + std::string(YesNoWords[r.Byte(FrameScrollingAt) != 0 ? 1 : 0]);
            if (r.Byte(FrameNoAttributesAt) == 0) out_ += extraAttributes();
            out_ += ">\n</iframe>\n";
            return;
        }
        default: return;
    }
}

void THtmlBodyWalk::WriteButton(TOKWoggetto& object) {
    cellEmpty_ = false;
    const TObjectRecord& r = object.Rec();
    const std::uint8_t type = r.Get<rec::button::Type>();
    const std::int32_t imageIndex = r.Get<rec::button::Image>();
    TOKWoggetto* image = imageIndex == -1 || !set_ ? nullptr : Live(set_->GetObjectAt(immagine, IdIndex(imageIndex)));
    const std::int32_t linkId = r.Get<rec::button::Link>();
    TOKWoggetto* link = linkId == -1 ? nullptr : Live(ResolveReference(object, linkId));
    const std::string size = " width=\"" + SizeText(r.Get<rec::button::Width>()) + "\" height=\"" +
                             SizeText(r.Get<rec::button::Height>()) + "\"";
    if ((type == 3 || type == 4) && imageIndex != -1) {
        if (!image) return;
        out_ += "<a href=\"#\" onclick=\"document.forms[" + std::to_string(formsOpened_ - 1) + "].reset()\">" +
                "<img src=\"" + FileHref(image, true) + "\" border=\"0\"" + size + "/></a>\n";
        return;
    }
    if (type == 1 && imageIndex != -1)
        out_ += "<input type=\"image\"";
    else if (!link)
        out_ += "<input type=\"" + std::string(ButtonTypeNames[type < ButtonTypeNames.size() ? type : 0]) + "\"";
    else
        out_ += "<input type=\"button\"";
    const std::string name = r.GetStr<rec::button::Name>();
    if (!link && !name.empty()) out_ += " name=\"" + EncodeHtmlValue(name) + "\" ";
    if (type == 2 || (type == 1 && imageIndex != -1)) {
        if (image) out_ += " src=\"" + FileHref(image, true) + "\" border=0";
        out_ += size;
    }
    out_ += " value=\"" + EncodeHtmlValue(r.GetStr<rec::button::Caption>()) + "\"";
    out_ += conv_.ObjectHtmlAttributes(object, flags_, ctx_);
    if (link) out_ += conv_.ButtonLinkAction(*link, flags_, ctx_);
    out_ += "/>\n";
}

void THtmlBodyWalk::WriteFormStart(TOKWoggetto& object) {
    // The form starts before the paragraph that holds its start; only this
    // text's own output is searched, so nothing before it moves.
    const std::size_t div = out_.rfind("<div");
    const std::size_t from = div == std::string::npos ? 0 : div;
    const std::string taken = out_.substr(from);
    out_.resize(from);
    if (formsOpened_ > 0) out_ += "</form>";
    out_ += "<form ";
    ++formsOpened_;
    const TObjectRecord& r = object.Rec();
    const std::uint8_t method = r.Get<rec::form::Method>();
    const std::string action = EncodeHtmlValue(object.FormAction());
    if (method == 1 || method == 2) {
        out_ += "target=\"_top\" method=\"" + std::string(FormMethodNames[method]) + "\" action=\"" + action + "\" ";
        const std::string encoding = object.FormEncoding();
        if (r.Get<rec::form::HasEncoding>() != 0 && !encoding.empty())
            out_ += " enctype=\"" + EncodeHtmlValue(encoding) + "\"";
    } else if (method == 4) {
        out_ += "method=\"POST\" action=\"mailto:" + action + "\" enctype=\"text/plain\"";
    }
    out_ += conv_.ObjectHtmlAttributes(object, flags_, ctx_);
    out_ += ">\n" + taken;
}

void THtmlBodyWalk::WriteMedia(TOKWoggetto& object) {
    const TObjectRecord& r = object.Rec();
    const std::uint8_t status = r.Get<rec::media::Status>();
    const std::int32_t mediaId = r.Get<rec::media::Media>();
    TOKWoggetto* media = mediaId == -1 || !set_ ? nullptr : Live(set_->GetObject(mediaId));
    if (media && media->Kind() != custom && ctx_.Files) AddOnce(*ctx_.Files, media);
    // A size unit above 1 counts as percent; the record keeps it.
    const std::string suffix(PercentSuffix[r.Get<rec::media::InPercent>() >= 1 ? 1 : 0]);
    const std::string width = SizeText(r.Get<rec::media::Width>()) + suffix;
    const std::string height = SizeText(r.Get<rec::media::Height>()) + suffix;
    const bool autostart = r.Get<rec::media::AutoStart>() != 0;
    const std::int16_t plays = r.Get<rec::media::Plays>();
    const std::string href = media && media->Kind() != custom ? conv_.PageHref(media, ctx_.Mode) : std::string();
    switch (status) {
        case status::media::Sound:
        case status::media::LastSound:
            if (!media) break;
            cellEmpty_ = false;
            out_ += "<embed src=\"" + href + "\"";
            if (autostart) {
                out_ += " autostart=\"true\" hidden=\"true\" loop=\"" +
                        (plays < 0 ? std::string("true\"") : std::to_string(plays) + "\"");
            } else {
                if (plays == 0) out_ += " autostart=\"false\"";
                out_ += " controls=\"smallconsole\" controller=\"true\" ";
            }
            out_ += conv_.ObjectHtmlAttributes(object, flags_, ctx_) + ">\n";
            break;
        case status::media::Video:
        case status::media::LastVideo:
            if (!media) break;
            cellEmpty_ = false;
            out_ += "<embed src=\"" + href + "\" width=\"" + width + "\" height=\"" + height + "\"";
            if (autostart) {
                out_ += " controller=\"false\" autostart=\"true\" loop=\"" +
                        std::string(FalseTrueWords[plays == -1 ? 1 : 0]) + "\"";
            } else {
                if (plays == 0) out_ += " autostart=\"false\"";
                out_ += " controls=\"smallconsole\" controller=\"true\" ";
            }
            if (LowerExtension(media->GetFileName()) == ".mov")
                out_ += " url=\"" + std::string(QuickTimeAddress) + "\"";
            out_ += conv_.ObjectHtmlAttributes(object, flags_, ctx_) + ">\n";
            break;
        case status::media::Embedded: {
            cellEmpty_ = false;
            std::string code = conv_.ExpandObjectRefs(object, flags_, ctx_);
            // Flash movies inserted by earlier versions keep their code in
            // the main block, in the same form.
            if (TOKWtoHtml::RawHtmlText(object).empty()) {
                if (const std::string* bytes = MainBytes(object))
                    code = conv_.ExpandRefs(WrapperStreamCode(*bytes), flags_, ctx_, &object, object.Hypertext());
            }
            out_ += code;
            return;
        }
        case status::media::Instance: out_ += CustomComponentHtml(conv_, &object, media, flags_, ctx_); return;
        default: return;
    }
    const std::int32_t previewIndex = r.Get<rec::media::Preview>();
    TOKWoggetto* preview =
        previewIndex == -1 || !set_ ? nullptr : Live(set_->GetObjectAt(immagine, IdIndex(previewIndex)));
    if (!preview) return;
    out_ += "<img border=0 alt=\"" + EncodeHtmlValue(preview->Rec().GetStr<rec::image::Name>()) + "\" src=\"" +
            FileHref(preview, true) + "\" height=\"" + height + "\" width=\"" + width + "\" />";
    if (media) out_ += "</embed>\n";
}

std::string CustomComponentHtml(TOKWtoHtml& converter, TOKWoggetto* instance, TOKWoggetto* definition, int& flags,
                                THtmlContext& context) {
    if (!instance || !definition || definition->Kind() != custom) return {};
    const std::string* defs = MainBytes(*definition);
    if (!defs || !definition->SecondBlock()) return {};
    if (defs->size() < 4) return {};
    std::int32_t listBytes = 0;
    std::memcpy(&listBytes, defs->data(), 4);
    if (listBytes < 0 || std::uint64_t(listBytes) + 4 > defs->size()) return {};
    std::vector<std::int32_t> resources(std::size_t(listBytes) / 4);
    for (std::size_t i = 0; i < resources.size(); ++i) std::memcpy(&resources[i], defs->data() + 4 + 4 * i, 4);
    const auto definitions = ReadPropertyPairs(std::string_view(*defs).substr(std::size_t(listBytes) + 4));
    const std::string* valueBytes = MainBytes(*instance);
    const auto values = valueBytes ? ReadPropertyPairs(*valueBytes) : decltype(definitions){};
    const auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return s;
    };
    const auto find = [&](const auto& pairs, const std::string& name) -> const std::string* {
        for (const auto& [n, v] : pairs)
            if (lower(n) == lower(name)) return &v;
        return nullptr;
    };

    const std::string source = TOKWtoHtml::RawHtmlText(*definition);
    TOKWset* set = definition->Hypertext();
    std::string out;
    std::size_t p = 0;
    while (p < source.size()) {
        const std::size_t at = source.find("!Re", p);
        if (at == std::string::npos) {
            out.append(source, p, std::string::npos);
            break;
        }
        out.append(source, p, at - p);
        const std::string_view rest = std::string_view(source).substr(at);
        if (rest.starts_with("!ReCF:") && rest.size() >= 14) {
            const std::string digits(rest.substr(6, 8));
            std::uint8_t top = 0;
            std::uint32_t low = 0;
            const std::uint32_t index = HasNonHexAfterFirst("x" + digits) ? ~0u : SplitHex8(digits.c_str(), top, low);
            if (index < resources.size() && set)
                out += AddFileName(converter, set->GetObject(resources[index]), context);
            p = at + 14;
        } else if (rest.starts_with("!ReCP:")) {
            const std::size_t close = rest.find('!', 6);
            if (close == std::string_view::npos) {
                out += "!Re";
                p = at + 3;
                continue;
            }
            const std::string name(rest.substr(6, close - 6));
            const std::string* kindText = find(definitions, name);
            const std::string* value = find(values, name);
            if (kindText && value) {
                int kind = 0;
                try {
                    kind = std::stoi(*kindText);
                } catch (...) {
                    kind = 0;
                }
                switch (kind) {
                    case 3:  // colour "#RRGGBB"
                        out += value->empty() ? std::string("000000") : value->substr(1, 6);
                        break;
                    case 6:
                    case 7:
                    case 8: {
                        if (IsNotNumber(*value)) break;
                        std::int32_t id = 0;
                        try {
                            id = std::stoi(*value);
                        } catch (...) {
                            break;
                        }
                        if (set) out += AddFileName(converter, set->GetObject(id), context);
                        break;
                    }
                    case 1:
                    case 2:
                    case 4:
                    case 5:
                    case 9: out += *value; break;
                    default: break;
                }
            }
            p = at + close + 1;
        } else if ((rest.starts_with("!RefX:") || rest.starts_with("!RefY:")) && rest.size() >= 14) {
            out += converter.ExpandRefs(rest.substr(0, 14), flags, context, instance);
            p = at + 14;
        } else {
            out += "!Re";
            p = at + 3;
        }
    }
    return out;
}

}  // namespace tavora
