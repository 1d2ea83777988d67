// The page writer: one complete HTML file for a page (head with its meta
// tags, marker, style sheet link, scripts and head items; body with its
// optional frameset, header, own text and footer), the body tag, the FRAMESET
// text of a page's frame map and the page's redirect page.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "convert/uOKWhtmlBody.h"
#include "convert/uOKWhtmlText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWframeLayout.h"
#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Utils.h"
#include "foundation/uSafePath.h"
#include "platform/Desktop.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// The character set a page declares: the site's, as long as the page's
// bytes read the same in it as in the hypertext's code page; else the code
// page itself. The site's set may name another code page (a hypertext stored
// under a charset that is no longer offered declares "windows-874" over 1252
// text), a set that differs in a few bytes ("iso-8859-1" lacks the quotes,
// dashes and euro 1252 adds; "iso-8859-2" is not 1250) or one no browser
// knows: a page whose bytes it would misread declares its code page.
std::string DeclaredCharset(const std::string& chosen, int codePage, std::string_view bytes) {
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (chosen.empty()) return ascii ? chosen : "windows-" + std::to_string(codePage);
    if (ReadsAsCodePage(bytes, chosen, codePage)) return chosen;
    return "windows-" + std::to_string(codePage);
}

std::string CharsetMeta(const std::string& charset, bool upper) {
    if (charset.empty()) return {};
    return std::string(upper ? "<META" : "<meta") +
           " http-equiv=\"Content-Type\" content=\"text/html; charset=" + EncodeHtmlValue(charset) +
           (upper ? "\">\n" : "\"/>\n");
}

constexpr std::string_view DocType = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n";

// The script texts a page's head takes for its script needs, in the order
// they are written.
constexpr std::string_view BrowserVarsScript =
    "\r\nOndixC_bname = navigator.appName;\r\nOndixC_bver = parseFloat(navigator.appVersion);\r\n";
constexpr std::string_view RolloverScript =
    "\r\nOndixC_SensOk ='false';\r\nif (OndixC_bver >= 3.0) { OndixC_SensOk = 'true' } \r\n\r\n"
    "function OndixF_over(img,ref)\r\n{\r\n  if (OndixC_SensOk=='true') { document.images[img].src = ref }\r\n}\r\n";
constexpr std::string_view OpenWindowScript =
    "\r\nfunction OndixF_open(newURL, newName, newFeatures, orgName) \r\n{\r\n"
    "  var remote = open(newURL, newName, newFeatures);\r\n  if (remote.opener == null) remote.opener = window;\r\n"
    "  remote.opener.name = orgName;\r\n}\r\n";
constexpr std::string_view OpenNewWindowScript =
    "\r\nfunction OndixF_openB(newURL) \r\n{\r\n  var remote = open(newURL);\r\n}\r\n";
constexpr std::string_view CloseWindowScriptText =
    "\r\nfunction OndixF_close(finName)\r\n{\r\n  OndixC_tmp=open('', finName);\r\n  OndixC_tmp.close( );\r\n}\r\n";

TOKWoggetto* LivePage(TOKWset* set, std::int32_t index) {
    if (!set || index < 0) return nullptr;
    TOKWoggetto* page = set->GetObjectAt(testoHtml, IdIndex(index));
    return page && !page->IsFree() ? page : nullptr;
}

// The header or footer page of a page: its own choice, or the document's
// default when it names none (-1).
TOKWoggetto* HeaderOrFooter(TOKWset* set, const TOKWoggetto& page, bool header) {
    if (!set) return nullptr;
    std::int32_t index = header ? page.Rec().Get<rec::page::HeaderPage>() : page.Rec().Get<rec::page::FooterPage>();
    if (index == -1) index = set->Header().I32(header ? hdr::HeaderPage : hdr::FooterPage);
    return LivePage(set, index);
}

// The page's own head HTML without character set declarations (a meta tag
// with http-equiv Content-Type, or with a charset attribute): the page
// declares the one it is written in, the hypertext's.
std::string WithoutCharsetMeta(std::string head) {
    std::string low = head;
    for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::size_t at = 0;
    while ((at = low.find("<meta", at)) != std::string::npos) {
        const std::size_t gt = low.find('>', at);
        if (gt == std::string::npos) break;
        const std::string_view tag = std::string_view(low).substr(at, gt + 1 - at);
        const bool contentType =
            tag.find("http-equiv") != std::string::npos && tag.find("content-type") != std::string::npos;
        const bool charsetAttribute =
            tag.find("charset") != std::string::npos && tag.find("content") == std::string::npos;
        if (!contentType && !charsetAttribute) {
            at = gt + 1;
            continue;
        }
        std::size_t end = gt + 1;
        if (head.compare(end, 2, "\r\n") == 0)
            end += 2;
        else if (end < head.size() && head[end] == '\n')
            ++end;
        head.erase(at, end - at);
        low.erase(at, end - at);
    }
    return head;
}

// The title as the head shows it: a leading "{...}" part left out.
std::string PageTitle(const TOKWoggetto& page) { return StripBracePrefix(page.Rec().GetStr<rec::page::Title>()); }

}  // namespace

std::string TOKWtoHtml::WithSiteCharset(std::string html) {
    html = WithoutCharsetMeta(std::move(html));
    std::string low = html;
    for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::size_t head = low.find("<head");
    while (head != std::string::npos && head + 5 < low.size() && low[head + 5] != '>' &&
           !std::isspace(static_cast<unsigned char>(low[head + 5])))
        head = low.find("<head", head + 5);
    const std::size_t end = head == std::string::npos ? head : low.find('>', head);
    if (end == std::string::npos) return html;  // no page, nothing to declare in
    std::size_t at = end + 1;
    if (html.compare(at, 2, "\r\n") == 0)
        at += 2;
    else if (at < html.size() && html[at] == '\n')
        ++at;
    TOKWset* set = LinkedOKWset();
    const std::string charset = set ? set->GetCharSet() : std::string();
    html.insert(at, CharsetMeta(DeclaredCharset(charset, HypertextCodePage(set), html), false));
    return html;
}

// ---- the body ----

static std::string BodyTag(TOKWtoHtml& conv, TOKWoggetto& page, THtmlContext& ctx) {
    TOKWset* set = page.Hypertext() ? page.Hypertext() : conv.LinkedOKWset();
    const TObjectRecord& r = page.Rec();
    std::string tag = "<body w3c=\"" + std::string(ValidationAddress) + "\"";
    const int margin = set ? set->GetGlobalMargin() : -1;
    if (margin != -1) {
        const std::string m = std::to_string(margin);
        tag += " marginheight=" + m + " marginwidth=" + m + " topmargin=" + m + " leftmargin=" + m +
               " rightmargin=" + m + " bottommargin=" + m;
    }
    const std::int32_t imageIndex = r.Get<rec::page::BackImage>();
    TOKWoggetto* image = imageIndex == -1 || !set ? nullptr : set->GetObjectAt(immagine, IdIndex(imageIndex));
    if (image && image->IsFree()) image = nullptr;
    if (image) {
        if (ctx.Files) AddOnce(*ctx.Files, image);
        const std::string href = conv.PageHref(image, ctx.Mode);
        const std::int32_t mode = r.Get<rec::page::BackMode>();
        if (mode & 2) {
            tag += " style=\"background-image: url(" + href + "); background-repeat: no-repeat;";
            if (mode & 1) tag += " background-attachment: fixed;";
            tag += "\"";
        } else {
            tag += " background=\"" + href + "\"";
            if (mode & 1) tag += " style=\"background-attachment: fixed;\"";
        }
    }
    tag += " text=\"#" + ColorToHex(r.Get<rec::page::TextColor>()) + "\" link=\"#" +
           ColorToHex(r.Get<rec::page::LinkColor>()) + "\" vlink=\"#" + ColorToHex(r.Get<rec::page::VisitedColor>()) +
           "\" bgcolor=\"#" + ColorToHex(r.Get<rec::page::BackColor>()) + "\">\n<base target=\"_top\"/>\n";
    return tag;
}

void TOKWtoHtml::WriteBody(TStream& stream, int part, bool ownText, int& flags, THtmlContext& ctx, TOKWoggetto& page) {
    if (page.Kind() != testoHtml) return;
    if (part == 1 || part == 6) stream.WriteBytes(BodyTag(*this, page, ctx));
    if (part == 0 || part == 1 || part == 2) {
        THtmlBodyWalk walk(*this, flags, ctx, page, ownText);
        stream.WriteBytes(walk.Run());
    }
}

// ---- the page ----

void TOKWtoHtml::WritePage(TOKWoggetto& page, TStream& stream, TObjectList* linked, TObjectList& files,
                           TWriterMode mode) {
    WriterMode = mode;
    TOKWset* set = page.Hypertext() ? page.Hypertext() : LinkedOKWset();
    if (page.Rec().Get<rec::page::TextVersion>() == 1) {
        if (auto* text = dynamic_cast<TOKWtesto*>(&page)) text->ConvertOldTags();
    }
    TBodyGuard guard(*this, page);

    std::vector<std::string> headItems;
    TObjectList preload;
    THtmlContext ctx;
    ctx.Files = &files;
    ctx.Linked = linked;
    ctx.HeadItems = &headItems;
    ctx.Preload = &preload;
    ctx.Mode = mode;
    ctx.Page = &page;
    // Script needs of the whole page: the raw head's as well as the body's.
    int flags = 0;

    // Head, first block.
    // The page is put together before its character set is declared: the
    // declaration depends on the bytes it holds.
    std::string out;
    std::string head(DocType);
    head += "<html><head>\n";
    const std::size_t charsetAt = head.size();
    const std::string title = PageTitle(page);
    if (!title.empty()) {
        const std::string prefix = set ? set->GetSiteOption("titleprefix") : std::string();
        head += "<title>" + EncodeHtmlValue(prefix + title) + "\n</title>\n";
    }
    if (ExpMetaKey && set) {
        bool any = false;
        for (int k = 0; k < rec::page::KeywordSlots; ++k) {
            const std::int32_t id = page.Rec().At<std::int32_t>(rec::page::KeywordsOffset + 4 * std::size_t(k));
            if (id < 0) continue;
            TOKWoggetto* word = set->GetObjectAt(tavora::keyword, IdIndex(id));
            if (!word || word->IsFree()) continue;
            if (!any) head += "<meta name=\"keywords\" content=\"";
            any = true;
            head += EncodeHtmlValue(word->Rec().GetStr<rec::kw::Name>()) + ",";
        }
        if (any) head += "\"/>\n";
    }
    const std::int32_t slideTarget = page.Rec().Get<rec::page::SlidePage>();
    if (TOKWoggetto* target = slideTarget < 0 || !set ? nullptr : set->GetObject(slideTarget);
        target && !target->IsFree()) {
        head += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(page.Rec().Get<rec::page::SlideInterval>()) +
                ";URL=" + PageHref(target, wmPage) + "\"/>\n";
    }
    out += head;

    // Head, second block: the page's own head HTML and the title meta tag.
    head = WithoutCharsetMeta(ExpandObjectRefs(page, flags, ctx));
    if (ExpMetaTitle && !title.empty()) head += "<meta name=\"title\" content=\"" + EncodeHtmlValue(title) + "\"/>\n";
    if (!head.empty()) out += head;

    // Head, third block.
    head = PageMarker(page, false);
    if (set) {
        const std::string authors = set->Header().Str(hdr::Authors, 79);
        const std::string copyright = set->Header().Str(hdr::Copyright, 79);
        if (!authors.empty()) head += "<meta name=\"author\" content=\"" + EncodeHtmlValue(authors) + "\"/>\n";
        if (!copyright.empty()) head += "<meta name=\"copyright\" content=\"" + EncodeHtmlValue(copyright) + "\"/>\n";
    }
    head += "<meta name=\"generator\" content=\"" + std::string(GeneratorText) + "\"/>\r\n";
    head += "<link href=\"" + EncodeHrefPath(StyleSheetName()) + "\" rel=\"stylesheet\" type=\"text/css\"/>\n";
    out += head;

    // The body, kept until the head knows the scripts it needs.
    TMemoryStream body;
    bool frames = false;
    if (mode == wmPage && set) {
        if (TOKWoggetto* map = set->GetPageFrameMap(page.Index())) {
            const std::int64_t before = body.Size();
            WriteFrameset(*map, body, linked);
            if (body.Size() > before) {
                frames = true;
                body.WriteBytes("\n<noframes>\r\n");
                flags |= snScriptFile;
            }
        }
    }
    if (TOKWoggetto* header = HeaderOrFooter(set, page, true)) {
        WriteBody(body, 6, true, flags, ctx, page);
        WriteBody(body, 0, false, flags, ctx, *header);
        WriteBody(body, 0, true, flags, ctx, page);
    } else {
        WriteBody(body, 1, true, flags, ctx, page);
    }
    if (TOKWoggetto* footer = HeaderOrFooter(set, page, false)) WriteBody(body, 2, false, flags, ctx, *footer);

    // Head, last block.
    head.clear();
    if (flags & snScriptFile) head += "<script src=\"" + EncodeHrefPath(ScriptFileName()) + "\"></script>\n";
    if (flags != 0 && flags != snScriptFile) {
        head += "<script language=\"javascript\">\n<!--//\n";
        if (flags & snBrowserVars) head += BrowserVarsScript;
        if (flags & snRollover) head += RolloverScript;
        if (flags & snOpenWindow) head += OpenWindowScript;
        if (flags & snOpenNewWindow) head += OpenNewWindowScript;
        if (flags & snCloseWindow) head += CloseWindowScriptText;
        head += "\n//-->\n</script>\n";
    }
    for (const std::string& item : headItems) head += item + "\r\n\n";
    head += "<base target=\"_top\"/>\n</head>\n";
    out += head;
    out += body.Bytes();

    // Pictures the rollovers show, loaded before they are needed.
    if (!preload.empty()) {
        std::string script = "\n<script language=\"javascript\">\n<!--//\n  if (OndixC_SensOk == 'true')\n  {";
        for (std::size_t n = 0; n < preload.size(); ++n) {
            const std::string number = std::to_string(n);
            script += "\n  OndixP_" + number + "= new Image();\n  OndixP_" + number + ".src=\"" +
                      EncodeJsString(PageHref(preload[n], mode)) + "\";";
        }
        script += "\n  }\n//-->\n</script>\r\n";
        out += script;
    }

    std::string end;
    if (!TrimBlanks(Watermark).empty()) end += Watermark;
    // A frameset page's body stands inside its noframes element.
    end += frames ? "\n</body>\n</noframes></html>\r\n" : "\n</body></html>\r\n";
    out += end;
    const std::string charset = set ? set->GetCharSet() : std::string();
    out.insert(charsetAt, CharsetMeta(DeclaredCharset(charset, HypertextCodePage(set), out), false));
    stream.WriteBytes(out);
}

// ---- frameset and redirect page ----

void TOKWtoHtml::WriteFrameset(TOKWoggetto& frameMap, TStream& stream, TObjectList* linked) {
    TNonVisCornice root;
    root.Hypertext = frameMap.Hypertext() ? frameMap.Hypertext() : LinkedOKWset();
    if (root.LoadFrameMap(frameMap) != TFrameReadResult::Ok || !root.HasChildren()) return;
    TFramePageNamer namer(*this, linked);
    std::int64_t count = 0;
    root.WriteHtml(stream, &namer, count, nullptr);
}

std::string TOKWtoHtml::WriteRedirectPage(TOKWoggetto& page, const std::string& folder) {
    writeError_.clear();
    const std::string name = RedirectFileName(&page);
    if (name.empty() || keep_.count(name) != 0) return {};
    const std::string path = SafeJoin(folder, name, true);
    if (path.empty()) {
        writeError_ = "refused: " + name + " cannot be written in " + folder;
        return {};
    }
    TOKWset* set = page.Hypertext() ? page.Hypertext() : LinkedOKWset();
    const TObjectRecord& r = page.Rec();
    const std::string target = PageHref(&page, wmPage);

    std::string text(DocType);
    text += "<html><head>\n";
    const std::string title = PageTitle(page);
    if (!title.empty()) {
        const std::string prefix = set ? set->GetSiteOption("titleprefix") : std::string();
        text += "<title>" + EncodeHtmlValue(prefix + title) + "\n</title>\n";
    }
    text += PageMarker(page, true);
    const std::size_t charsetAt = text.size();
    text += "<META HTTP-EQUIV=\"refresh\" CONTENT=\"0;URL=" + target + "\">\n</HEAD>\n<BODY";
    const std::int32_t imageIndex = r.Get<rec::page::BackImage>();
    TOKWoggetto* image = imageIndex == -1 || !set ? nullptr : set->GetObjectAt(immagine, IdIndex(imageIndex));
    if (image && !image->IsFree()) text += " BACKGROUND=\"" + PageHref(image, wmPage) + "\"";
    text += " TEXT=#" + ColorToHex(r.Get<rec::page::TextColor>()) + " LINK=#" +
            ColorToHex(r.Get<rec::page::LinkColor>()) + " VLINK=#" + ColorToHex(r.Get<rec::page::VisitedColor>()) +
            " BGCOLOR=#" + ColorToHex(r.Get<rec::page::BackColor>()) + ">\n";
    text += "<p><p><p><p><center><A HREF=\"" + target + "\">Loading...</A></center>\n</BODY></HTML>\n";
    const std::string charset = set ? set->GetCharSet() : std::string();
    text.insert(charsetAt, CharsetMeta(DeclaredCharset(charset, HypertextCodePage(set), text), true));
    errno = 0;
    if (!WriteWholeFile(path, text)) {
        const int error = errno ? errno : EIO;
        const std::string failed = batch_ ? batch_->FailedPathSoFar() : std::string();
        writeError_ = std::string(std::strerror(error)) + " writing " + (failed.empty() ? path : failed);
        return {};
    }
    if (recordWritten_) written_.push_back({name, path});
    return path;
}

}  // namespace tavora
