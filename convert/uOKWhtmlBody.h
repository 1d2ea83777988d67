// The page text writer of the site generator: one walk over a page's tagged
// text that writes the HTML of its paragraphs, runs, links, tables and
// embedded objects, opening and closing tags only where the formatting
// changes.
//
// The walk reads a copy of the text and never writes into the document:
// what the output needs in place of the stored bytes (a hard blank after a
// blank, a border or size unit out of range) is decided on the way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/uOKWht2State.h"
#include "convert/uOKWtoHtml.h"
#include "foundation/u3MyFont.h"

namespace tavora {

class TOKWtesto;

// Addresses the generated pages name: the maker's site (generator meta tag),
// its validation page (the body tag's "w3c" attribute) and the page from
// which the QuickTime plug-in is had (".mov" videos).
inline constexpr std::string_view MakerAddress = "https://tavora.example.org/";
inline constexpr std::string_view GeneratorText = "https://tavora.example.org/ TAVORA";
inline constexpr std::string_view ValidationAddress = "https://tavora.example.org/w3c/";
inline constexpr std::string_view QuickTimeAddress = "https://www.apple.com/quicktime/download/";

// What the writer says about damaged text and misplaced objects.
inline constexpr std::string_view TruncatedLineMessage = "Truncated line!";
inline constexpr std::string_view ImageInTextMessage = "Internal error: an image object cannot stand in the text here.";

// One walk over one text (a page's own, a header, a footer or an embedded
// page). Its output is kept until Finish hands it over, so that a form
// start can move before the paragraph that holds it without reaching back
// into what was written before this text.
class THtmlBodyWalk {
public:
    THtmlBodyWalk(TOKWtoHtml& converter, int& flags, THtmlContext& context, TOKWoggetto& page, bool ownText);

    // Walks the page's text to its end and returns the HTML.
    std::string Run();

    // One embedded object that is neither a link nor a table, at the
    // current place of the walk.
    void WriteObject(TOKWoggetto& object);

private:
    // ---- the walk ----
    void Walk(std::string_view text);
    void ParagraphStart(std::string_view head);
    void RunHead(std::string_view head);
    void ReadFontAttributes(class THeadReader& reader, TMyFont& font);
    void FontChange();
    // The run tags open now (see the .cpp), what a run font wants open, and
    // the steps between: OpenRuns writes the change, CloseRuns returns the
    // closing tags of everything open.
    struct TOpenRun {
        std::string font;  // the font tag, "" for none
        bool bold = false, italic = false;
        std::uint8_t position = 0;  // 1 sub, 2 sup
    };
    TOpenRun WantedRun(const TMyFont& font) const;
    void OpenRuns(const TMyFont& font);
    std::string CloseRuns();
    void LinkStart(TOKWoggetto& link);
    void TableStart(TOKWoggetto& table);
    void CellEnd();
    void CloseLink();
    void CloseAtEnd();
    std::string Background(std::uint32_t value);
    TOKWoggetto* Resolve(std::uint32_t id) const;
    TLinkLook StateLinkLook() const;
    std::string OpenLinkTag(TOKWoggetto& link);

    // ---- objects ----
    void WriteShortObject(TOKWoggetto& object);
    void WritePicture(TOKWoggetto& object);
    void WriteField(TOKWoggetto& object);
    void WriteButton(TOKWoggetto& object);
    void WriteFormStart(TOKWoggetto& object);
    void WriteMedia(TOKWoggetto& object);
    std::string FileHref(TOKWoggetto* object, bool collect);

    TOKWtoHtml& conv_;
    TOKWset* set_ = nullptr;
    int& flags_;
    THtmlContext& ctx_;
    TOKWoggetto& page_;
    TOKWtesto* text_ = nullptr;
    bool ownText_ = false;

    std::string out_;
    THt2StateList states_;
    TMyFont baseFont_;
    TMyFont runFont_;
    bool runPending_ = false;
    TOpenRun open_;
    bool reopen_ = false;  // the run in force opens again at the next text (after a link's tag)
    std::int32_t styleIndex_ = 0;
    TLinkLook paragraphLink_;
    bool paragraphOpen_ = false;
    bool cellEmpty_ = false;
    bool previousBlank_ = false;
    int counter_ = 1;
    TOKWoggetto* openLink_ = nullptr;
    int formsOpened_ = 0;
    struct TOpenTable {
        TOKWoggetto* table = nullptr;
        int cells = 0;
        bool paragraphWasOpen = false;  // the paragraph holding the table
    };
    std::vector<TOpenTable> tables_;
};

// A custom component's HTML: the definition's template with its resource,
// property and size placeholders filled in from the instance.
std::string CustomComponentHtml(TOKWtoHtml& converter, TOKWoggetto* instance, TOKWoggetto* definition, int& flags,
                                THtmlContext& context);
// The object's href (mode 0); the object joins the context's Files unless it
// is a page or listed already.
std::string AddFileName(TOKWtoHtml& converter, TOKWoggetto* object, THtmlContext& context);

// A text area's default text: "<" and ">" as entities, so that no "</textarea"
// (in any case) ends the element early and no parser that reads the element's
// content as markup finds tags in it; browsers show the same text. Line
// breaks and stored entities stay as they are; an "&" that starts no entity
// is written "&#38;".
std::string EscapeTextareaText(std::string_view text);

}  // namespace tavora
