// Links of exported pages: target attributes, button actions, window
// scripts, cart and plug-in links.
//
// Everything a document chooses goes through an encoder on its way out: file
// names are percent-encoded hrefs, window names are attribute text (and a
// script identifier where the name stands in code), cart lines are script
// string text. Plug-in link code and raw HTML are code by intent and are
// written as they are.
#include <algorithm>

#include "convert/uOKWht2State.h"
#include "convert/uOKWhtmlText.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

// Marks a window measure as not set. WindowFeatures compares Width, ScreenX and Left with it, so
// zero and small negative positions remain usable values.
constexpr std::int16_t NotGiven = -20000;

// Splits at line feeds and drops one carriage return before each. Blank lines inside the text are
// kept, because callers go by line position, but a final line feed adds no extra line:
// "a\r\n\r\nb\n" gives "a", "", "b". Empty text gives no lines at all, which CartLink tests for.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // After a last line without a line feed this steps one past the size, which ends the loop.
        start = end + 1;
    }
    return lines;
}

// Zero is a real anchor and gives "#an0"; a negative number means none and gives empty text.
std::string Anchor(std::int32_t anchor) { return anchor >= 0 ? "#an" + std::to_string(anchor) : std::string(); }

// What a special link's record says.
struct TSpecial {
    int action = 0;
    // Read only when the action is ShowPage; it then picks the way the page is opened.
    int jump = 0;
    // LinkTarget compares this with 0 to choose between the variant and the page form of the file
    // name.
    int windowKind = 0;
    std::int32_t anchor = -1;
    std::string windowName;
    TOKWoggetto* target = nullptr;
    bool hasSettings = false;
    TWindowSettings settings;

    // Reads the whole record once, so that the action switches work on plain values. The target is
    // whatever the reference resolves to; LinkTarget does the check for null or a freed object.
    explicit TSpecial(TOKWoggetto& link) {
        const TObjectRecord& r = link.Rec();
        action = r.Get<rec::slink::Action>();
        jump = r.Get<rec::slink::OpenMode>();
        windowKind = r.Get<rec::slink::TargetKind>();
        anchor = r.Get<rec::slink::Anchor>();
        windowName = r.GetStr<rec::slink::WindowName>();
        target = ResolveReference(link, r.Get<rec::slink::Target>());
        // Settings count only when the link has main bytes and they can be read; otherwise
        // hasSettings stays false and the window opens with an empty feature list.
        if (const std::string* data = MainBytes(link)) hasSettings = TWindowSettings::Read(*data, settings);
    }
    // The pointer leads into this object, so it must not outlive it. Null stands for no settings.
    const TWindowSettings* Settings() const { return hasSettings ? &settings : nullptr; }
};

std::int32_t PageIndexOf(const THtmlContext& ctx) { return ctx.Page ? ctx.Page->Index() : 0; }

// The previous or next page of the page being written (the page itself when
// it has no such neighbour); nothing is stored back.
TOKWoggetto* SequencePage(const THtmlContext& ctx, bool next) {
    auto* page = dynamic_cast<TOKWtesto*>(ctx.Page);
    if (!page || !page->Hypertext()) return nullptr;
    const std::int32_t index = next ? page->GetNextPage() : page->GetPrevPage();
    return page->Hypertext()->GetObjectAt(testoHtml, index);
}

}  // namespace

// Builds the features argument of OndixF_open with its leading comma and quotes, ready to follow
// the window name. Without settings it still gives ",''", so that the page name after it stays the
// fourth argument.
std::string TOKWtoHtml::WindowFeatures(const TWindowSettings* s) {
    if (!s) return ",''";
    const auto b = [](bool v) { return v ? "1" : "0"; };
    std::string f = std::string("dependent=") + b(s->Dependent) + ",fullscreen=" + b(s->FullScreen) +
                    ",location=" + b(s->Location) + ",menubar=" + b(s->MenuBar) + ",resizable=" + b(s->Resizable) +
                    ",scrollbars=" + b(s->ScrollBars) + ",status=" + b(s->Status) + ",toolbar=" + b(s->ToolBar);
    // One member decides for each pair: Width for height and width, ScreenX for both screen
    // values, Left for left and top. With Width 300, Height 200, Left 10, Top 20 and ScreenX not
    // given, the tail is ",height=200,width=300,left=10,top=20".
    const bool size = s->Width != NotGiven;
    const bool screen = s->ScreenX != NotGiven;
    const bool position = s->Left != NotGiven;
    if (size) f += ",height=" + std::to_string(s->Height) + ",width=" + std::to_string(s->Width);
    if (screen) f += ",screenX=" + std::to_string(s->ScreenX);
    if (position) f += ",left=" + std::to_string(s->Left);
    if (screen) f += ",screenY=" + std::to_string(s->ScreenY);
    if (position) f += ",top=" + std::to_string(s->Top);
    return ",'" + f + "'";
}

// Turns a target object into a bare URL, a script call or a whole script block. On the way it
// records what the export must know: the pages linked, the files to copy, and in flags the window
// functions the output calls. Bits are only added to flags, so one variable can gather the needs
// of many links.
std::string TOKWtoHtml::LinkTarget(TLinkTargetKind kind, int windowKind, const std::string& windowName,
                                   const TWindowSettings* settings, std::int32_t anchor, std::int32_t pageIndex,
                                   TOKWoggetto* target, int& flags, THtmlContext& ctx) {
    // Leaves before any list or flag is touched, so a missing or freed target has no side effects.
    if (!target || target->IsFree()) return {};
    TWriterMode mode = wmPage;
    if (target->Kind() == testoHtml) {
        // Window kind 0 addresses the page by its variant name and enters it in the linked list,
        // if the context has one. Other kinds keep the page name and are not listed.
        if (windowKind == 0) {
            if (ctx.Linked) AddOnce(*ctx.Linked, target);
            mode = wmVariant;
        }
    } else if ((target->Kind() == genLink || target->Kind() == immagine) && ctx.Files) {
        // The export copies the file whichever window shows it.
        AddOnce(*ctx.Files, target);
    }
    const std::string file = PageHref(target, mode);
    const std::string name = EncodeJsString(AttributeText(windowName));
    // Closes the OndixF_open call with the name of the calling page: index 3 gives ",'Pag3');".
    const std::string opener = ",'Pag" + std::to_string(pageIndex) + "');";
    switch (kind) {
        case TLinkTargetKind::Plain: return file + Anchor(anchor);
        case TLinkTargetKind::ScriptCall:
            flags |= snOpenWindow;
            return "javascript:OndixF_open('" + EncodeJsString(file + Anchor(anchor)) + "','" + name + "'" +
                   WindowFeatures(settings) + opener;
        // The opened window is kept in a script variable named after the window. The file is
        // passed without its anchor.
        case TLinkTargetKind::ScriptBlock:
            flags |= snOpenWindow;
            return "\n<script language=\"javascript\">\n<!--//\n  " + ScriptIdentifier(windowName) + "=OndixF_open('" +
                   EncodeJsString(file) + "','" + name + "'" + WindowFeatures(settings) + opener +
                   "\n//-->\n</script>\n";
        // Passes the file alone; window name, settings and anchor play no part in this form.
        case TLinkTargetKind::NewWindow:
            flags |= snOpenNewWindow;
            return "javascript:OndixF_openB('" + EncodeJsString(file) + "');";
    }
    return {};
}

// The inline form calls OndixF_close and so raises its flag. The block form needs no flag, since
// it uses only the browser's own open and close.
std::string TOKWtoHtml::CloseWindowScript(bool block, const std::string& windowName, int& flags) {
    const std::string name = EncodeJsString(AttributeText(windowName));
    if (!block) {
        flags |= snCloseWindow;
        return "javascript:OndixF_close('" + name + "');";
    }
    const std::string variable = ScriptIdentifier(windowName);
    // Opening an empty address under an existing window's name gives back that window, which is
    // how the block gets hold of the one to close.
    return "\n<script language=\"javascript\"><!--//\n  " + variable + "=open('','" + name + "' );" + "\n  " +
           variable + ".close( );" + "\n//--></script>\n";
}

// Calls the same function as LinkTarget's script forms, with a fixed window name and size, hence
// the same flag.
std::string TOKWtoHtml::SearchWindowLink(std::int32_t pageIndex, int& flags) {
    flags |= snOpenWindow;
    return std::string("javascript:OndixF_open('") + SearchPageName +
           "','ondixsearch','height=140,width=450,dependent=0,fullscreen=0,location=0,menubar=0,resizable=0,"
           "scrollbars=0,status=0,toolbar=0','Pag" +
           std::to_string(pageIndex) + "');";
}

std::string TOKWtoHtml::CartLink(TOKWoggetto& link, int& flags) {
    flags |= snScriptFile;
    std::vector<std::string> lines = Lines(ObjectDataText(link));
    // These defaults serve only a link with no data at all; the object's index keeps their item
    // names apart, as in "auto12" for index 12.
    if (lines.empty()) lines = {"auto" + std::to_string(link.Index()), "0", "$", ""};
    // The script call takes exactly four texts before the colours. Short data is filled with empty
    // ones and surplus lines are dropped: "A7" and "5" become 'A7','5','','',.
    lines.resize(4);
    std::string text = "javascript:MyAddAndShowCart(";
    for (const std::string& line : lines) text += "'" + EncodeJsString(line) + "',";
    // The last two arguments stand without quotes because they are script variables, not text.
    return text + "colpari,coldisp)";
}

std::string TOKWtoHtml::ShowCartLink(int& flags) {
    // The cart script keeps the items in the outermost window that has them
    // (CartTop); the colours are those the script file defines, as for an
    // item added.
    flags |= snScriptFile;
    return "javascript:MyShowCart(CartTop(),colpari,coldisp)";
}

// Skips the first two lines of the data, takes the next ones as link code and those after the
// heads marker as text for the page head; the future marker ends the reading. The code is
// returned, while the head text goes out through the context.
std::string TOKWtoHtml::PluginLinkCode(TOKWoggetto& link, THtmlContext& ctx) {
    const std::vector<std::string> lines = Lines(ObjectDataText(link));
    std::string code, head;
    bool inHead = false;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i] == "$$ravo-future$$") break;
        if (lines[i] == "$$ravo-heads$$") {
            inHead = true;
            continue;
        }
        if (!inHead) {
            // Code lines are joined with nothing between them, as the result goes into one
            // attribute value. Lines "foo(" and "1)" become "foo(1)".
            code += lines[i];
        } else {
            if (!head.empty()) head += "\r\n";
            head += lines[i];
        }
    }
    // The head text is compared as one whole, so several links with the same plug-in head add it
    // to the page once. Without a head list it is dropped and the code is still returned.
    if (!head.empty() && ctx.HeadItems &&
        std::find(ctx.HeadItems->begin(), ctx.HeadItems->end(), head) == ctx.HeadItems->end())
        ctx.HeadItems->push_back(head);
    return code;
}

// Writes as inline style only what differs between the link's look and its paragraph's; the rest
// is left to the style class. No closing bracket is added here, so the caller can still append to
// the tag.
std::string TOKWtoHtml::LinkOpenTag(TOKWoggetto& link, std::int32_t styleIndex, const TLinkLook& paragraph,
                                    const TLinkLook& state, int& flags, THtmlContext& ctx) {
    std::string style;
    if (state.Color != paragraph.Color) style += "color:#" + ColorToHex(state.Color) + ";";
    if (state.Size != paragraph.Size) style += "font-size:" + std::to_string(state.Size) + "pt;";
    // Exclusive or leaves a bit set where the two looks disagree: paragraph 1 and link 3 give 2.
    // The mask limits this to the four low style bits.
    const std::uint8_t diff = static_cast<std::uint8_t>((state.Style ^ paragraph.Style) & 15);
    // A link that is not bold in a bold paragraph must say "normal", or it would inherit the
    // weight.
    if (diff & fsBold) style += (state.Style & fsBold) ? "font-weight:bold;" : "font-weight:normal;";
    if (diff & fsItalic) style += (state.Style & fsItalic) ? "font-style:italic;" : "font-style:normal;";
    // Underline and strikeout share one CSS property, so a change in either rewrites the value for
    // both.
    if (diff & (fsUnderline | fsStrikeOut)) style += "text-decoration:" + TextDecoration(state.Style) + ";";
    std::string tag = "<a class=\"s" + std::to_string(styleIndex) + "\" ";
    if (!style.empty()) tag += "style=\"" + style + "\" ";
    return tag + LinkHref(link, flags, ctx);
}

// Gives the attributes for an anchor tag. An ordinary object links to its own file; a special link
// is translated by action, then by jump. An unknown action or jump adds nothing, but the object's
// own HTML attributes still follow.
std::string TOKWtoHtml::LinkHref(TOKWoggetto& link, int& flags, THtmlContext& ctx) {
    std::string text;
    if (link.Kind() != speclink) {
        text = "href=\"" + PageHref(&link, wmPage) + "\"";
        return text + ObjectHtmlAttributes(link, flags, ctx);
    }
    const TSpecial s(link);
    const std::int32_t page = PageIndexOf(ctx);
    const auto target = [&](TLinkTargetKind kind, TOKWoggetto* to, std::int32_t anchor) {
        return LinkTarget(kind, s.windowKind, s.windowName, s.Settings(), anchor, page, to, flags, ctx);
    };
    switch (s.action) {
        case status::slink::ShowPage:
            switch (s.jump) {
                case 0:
                    text = "target=\"_self\" href=\"" + target(TLinkTargetKind::Plain, s.target, s.anchor) + "\"";
                    break;
                case 1:
                    text = "target=\"" + AttributeText(s.windowName) + "\" href=\"" +
                           target(TLinkTargetKind::Plain, s.target, s.anchor) + "\"";
                    break;
                case 3:
                    text = "href=\"" + target(TLinkTargetKind::Plain, s.target, s.anchor) + "\" target=\"_new\" ";
                    break;
                case 5: text = "href=\"" + target(TLinkTargetKind::Plain, s.target, s.anchor) + "\""; break;
                // Stays within the current page, so no target is looked up and nothing is listed
                // or flagged.
                case 6: text = "href=\"#an" + std::to_string(s.anchor) + "\" target=_self"; break;
                // Opens the window when the pointer passes over the link, so there is no href to
                // click.
                case 7: text = "onMouseOver=\"" + target(TLinkTargetKind::ScriptCall, s.target, s.anchor) + "\""; break;
                case 2:
                case 4: text = "href=\"" + target(TLinkTargetKind::ScriptCall, s.target, s.anchor) + "\""; break;
                default: break;
            }
            break;
        case status::slink::CloseWindow: text = "href=\"" + CloseWindowScript(false, s.windowName, flags) + "\""; break;
        case status::slink::Search: text = "href=\"" + SearchWindowLink(page, flags) + "\""; break;
        case status::slink::Previous:
        case status::slink::Next:
            // Anchor -1 leaves the fragment out, so the link leads to the top of the neighbouring
            // page.
            text = "href=\"" + target(TLinkTargetKind::Plain, SequencePage(ctx, s.action == status::slink::Next), -1) +
                   "\"";
            break;
        case status::slink::CartItem: text = "href=\"" + CartLink(link, flags) + "\""; break;
        case status::slink::ShowCart: text = "href=\"" + ShowCartLink(flags) + "\""; break;
        case status::slink::PrintFrame: text = "href=\"javascript:window.print()\" "; break;
        case status::slink::PrintNamedFrame:
            // Here the window name is code rather than quoted text, so it must be the same
            // identifier that LinkTarget's script block assigns.
            text = "href=\"javascript:" + ScriptIdentifier(s.windowName) + ".print()\" ";
            break;
        case status::slink::Plugin: text = "href=\"" + PluginLinkCode(link, ctx) + "\""; break;
        default: break;
    }
    return text + ObjectHtmlAttributes(link, flags, ctx);
}

// The counterpart of LinkHref for buttons, which have no href: the same actions become event
// handlers, sharing the same helpers and side effects.
std::string TOKWtoHtml::ButtonLinkAction(TOKWoggetto& link, int& flags, THtmlContext& ctx) {
    std::string text;
    if (link.Kind() != speclink) {
        text = " onClick=\"javascript:location='" + EncodeJsString(PageHref(&link, wmPage)) + "'\" ";
        return text + ObjectHtmlAttributes(link, flags, ctx);
    }
    const TSpecial s(link);
    const std::int32_t page = PageIndexOf(ctx);
    const auto target = [&](TLinkTargetKind kind, TOKWoggetto* to, std::int32_t anchor) {
        return LinkTarget(kind, s.windowKind, s.windowName, s.Settings(), anchor, page, to, flags, ctx);
    };
    // A plain jump from a button goes through the location, like every
    // other navigation a button makes.
    const auto location = [&](TOKWoggetto* to, std::int32_t anchor) {
        // The URL sits inside a quoted script string here, so it needs script encoding on top of
        // what LinkTarget returns for a plain link.
        return "javascript:location='" + EncodeJsString(target(TLinkTargetKind::Plain, to, anchor)) + "'";
    };
    switch (s.action) {
        case status::slink::ShowPage:
            switch (s.jump) {
                case 0:
                case 1: text = "  onClick=\"" + location(s.target, s.anchor) + "\""; break;
                case 5: text = " onClick=\"" + location(s.target, s.anchor) + "\""; break;
                case 3: text = " onClick=\"" + target(TLinkTargetKind::NewWindow, s.target, s.anchor) + "\""; break;
                case 6: text = " onClick=\"javascript:location='#an" + std::to_string(s.anchor) + "'\" "; break;
                case 7:
                    text = " onMouseOver=\"" + target(TLinkTargetKind::ScriptCall, s.target, s.anchor) + "\"";
                    break;
                case 2:
                case 4: text = " onClick=\"" + target(TLinkTargetKind::ScriptCall, s.target, s.anchor) + "\""; break;
                default: break;
            }
            break;
        case status::slink::CloseWindow:
            text = " onClick=\"" + CloseWindowScript(false, s.windowName, flags) + "\" ";
            break;
        case status::slink::Previous:
        case status::slink::Next:
            text = " onClick=\"" + location(SequencePage(ctx, s.action == status::slink::Next), s.anchor) + "\"";
            break;
        case status::slink::CartItem: text = " onClick=\"" + CartLink(link, flags) + "\" "; break;
        case status::slink::ShowCart: text = " onClick=\"" + ShowCartLink(flags) + "\" "; break;
        case status::slink::PrintFrame: text = " onClick=\"javascript:window.print()\" "; break;
        case status::slink::PrintNamedFrame:
            text = " onClick=\"javascript:" + ScriptIdentifier(s.windowName) + ".print()\" ";
            break;
        case status::slink::Plugin: text = " onClick=\"" + PluginLinkCode(link, ctx) + "\" "; break;
        default: break;
    }
    return text + ObjectHtmlAttributes(link, flags, ctx);
}

}  // namespace tavora
