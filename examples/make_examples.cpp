// Writes the example hypertexts that the program ships: "index1.okw", the
// start document of the examples that the Help menu opens (read-only in a
// second window, or in the editor), and "demo1.okw", the presentation that
// the first run and "Show presentation..." show. Both are made with the
// document library, so they always match the file format this build reads.
//
//   tavora_make_examples <output folder>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

using namespace tavora;

namespace {

// Takes the place of a user at the screen: messages raised while the documents are built get the
// default answer for their kind, so the tool runs unattended, and their texts are kept for main to
// print at the end.
class Quiet : public IMessageResponder {
public:
    std::vector<std::string> messages;
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
};

// A page of the text: a heading, then one paragraph per entry. "{n}" in a
// paragraph names page n of the same hypertext: the words after it up to
// "{}" become a link to that page.
struct PageText {
    std::string name;
    std::string heading;
    // In "{1}Tutorials{}: a first hypertext" the word "Tutorials" becomes the link and the rest
    // stays plain text. The number is a position in the list handed to Write, counted from 0.
    std::vector<std::string> paragraphs;
};

// Works on one character at a time, so the "&" of an inserted entity is not escaped again: "File >
// New" gives "File &gt; New".
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&#38;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Eight digits plus the closing zero fill the buffer exactly; 26 gives "0000001a".
std::string Hex8(std::uint32_t value) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

// Builds the main block of one page. Links carry page ids, not list positions, so the pages in the
// list must have been created and registered before the first call.
std::string Tagged(const PageText& page, const std::vector<TOKWtesto*>& pages) {
    std::string out = "<Z S0 s16 y1 >" + Escape(page.heading);
    for (const std::string& paragraph : page.paragraphs) {
        out += "<Z S0 >";
        std::size_t at = 0;
        while (at < paragraph.size()) {
            // Each round copies the plain text before a link, then the link itself. In "Back to
            // the {0}contents{}." open is 12, close 14 and end 23, so the link text is the 8
            // characters from 15 and the next round starts at 25 with the full stop.
            const std::size_t open = paragraph.find('{', at);
            if (open == std::string::npos) {
                out += Escape(paragraph.substr(at));
                break;
            }
            out += Escape(paragraph.substr(at, open - at));
            const std::size_t close = paragraph.find('}', open);
            const std::size_t end = paragraph.find("{}", close);
            // Every "{" has to open a complete link, with a number, "}" and a closing "{}". There
            // is no way to write a literal brace, and stoul throws when no number follows.
            const std::size_t target = std::stoul(paragraph.substr(open + 1, close - open - 1));
            // at() throws for a page number beyond the list, so a wrong number in the texts stops
            // the tool.
            out += "<$" + Hex8(std::uint32_t(pages.at(target)->GetId())) + ">";
            out += Escape(paragraph.substr(close + 1, end - close - 1)) + "<%>";
            at = end + 2;
        }
    }
    // The block ends with a zero byte. It is built with a count because appending the literal "\0"
    // would add nothing.
    return out + std::string(1, '\0');
}

bool Write(const std::string& file, const std::string& title, const std::vector<PageText>& texts) {
    // The set gets the address of this environment, so it is declared first and outlives the set.
    Environment environment;
    environment.userName = "Tavora";
    environment.tempRoot = std::filesystem::temp_directory_path().string() + "/";
    TOKWset set(&environment);
    set.NewDocument();
    set.Header().SetStr(hdr::Title, 79, title);
    std::vector<TOKWtesto*> pages;
    // First pass: creates the pages in list order, so that pages[n] belongs to texts[n] and "{n}"
    // can be looked up by position.
    for (const PageText& text : texts) {
        auto* page = new TOKWtesto;
        page->SetKind(testoHtml);
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->SetName(text.name);
        page->Register(-1);
        pages.push_back(page);
    }
    // Second pass: the texts are filled in only now because links also point forward. The cover
    // links to pages 1 to 4, whose ids do not exist while page 0 is being made.
    for (std::size_t i = 0; i < texts.size(); ++i)
        pages[i]->SetMainBlock(std::make_unique<TMemoryStream>(Tagged(texts[i], pages)));
    // The first entry of the list becomes the cover, so the list must not be empty.
    set.Header().SetI32(hdr::CoverPage, pages.front()->Index());
    // With an error code, remove does not throw; a file that is not there yet is no failure.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (!set.SaveToFile(file)) return false;
    // Saving over nothing leaves no backup; any from an earlier run goes.
    std::filesystem::remove(std::filesystem::path(file).replace_extension(".bak"), ec);
    return true;
}

// The order of the entries is their numbering: 0 is the cover and 4 "Pages and saving". Inserting
// or moving an entry means renumbering the links in the texts.
const std::vector<PageText> Examples = {
    {"Cover",
     "Tavora: help and examples",
     {"This hypertext is the start of Tavora's help. It opens read-only with F1 (\"Help - Examples...\") and in the "
      "editor with \"Examples (in editor)...\" of the Help menu.",
      "Follow the links below; \"Cover\" on the tool bar comes back to this page.",
      "Contents:", "{1}Tutorials{}: a first hypertext in five steps.",
      "{2}Editing text{}: typing, selecting, the clipboard and undo.", "{3}Keys{}: the keys of the editor.",
      "{4}Pages and saving{}: pages, files and backups."}},
    {"Tutorials",
     "Tutorials",
     {"1. \"File > New\" makes a hypertext with one blank page, its cover.",
      "2. Type the text of the page. Enter ends a paragraph; use it only at the end of a paragraph.",
      "3. Select words with the mouse or with Shift and the arrow keys, then choose a font, size, colour or "
      "paragraph style on the format tool bars.",
      "4. Add pages with the page commands and move between them with the page-number box.",
      "5. \"File > Save as...\" stores the hypertext in one .okw file; the previous version is kept as .bak.",
      "Back to the {0}contents{}."}},
    {"Editing text",
     "Editing text",
     {"Text is kept in the document's 8-bit character set (code page 1252 unless the system says otherwise). A "
      "character the character set cannot hold is refused when typed, with a beep and a note in the status bar; "
      "pasted text keeps the others, marks each such character with \"?\" and says how many there were.",
      "A tab in pasted text becomes eight blanks.",
      "After a paste the pasted text is selected: the next arrow key puts the caret after it, and one undo takes the "
      "whole paste back.",
      "Back to the {0}contents{}."}},
    {"Keys",
     "Keys",
     {"Arrows, Home, End, Page Up and Page Down move the caret; with Shift they select; Ctrl with the arrows moves "
      "word by word.",
      "Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste; Shift+Delete cuts.",
      "F1 opens this help. F2 follows the link at the caret.", "Back to the {0}contents{}."}},
    {"Pages and saving",
     "Pages and saving",
     {"A hypertext keeps all its pages, styles and pictures in one .okw file. Saving writes a complete new file and "
      "replaces the old one only when it is whole.",
      "The examples folder is read-only for the program: save a changed example under another name.",
      "Back to the {0}contents{}."}},
};

// The links form a ring: pages 0 to 2 lead to the next one and page 3 back to 0.
const std::vector<PageText> Presentation = {
    {"Welcome",
     "Welcome to Tavora",
     {"Tavora writes web sites as hypertexts: pages of rich text with pictures, tables, forms and links, kept "
      "together in one file.",
      "{1}Next{}"}},
    {"Pages",
     "Pages",
     {"Each page is a free canvas: type text, place objects, and link pages to each other. The page-number box and "
      "the \"Page +1\" and \"Page -1\" commands move between pages.",
      "{2}Next{}"}},
    {"Publishing",
     "From hypertext to web site",
     {"A hypertext becomes a set of HTML pages with their pictures and style sheet. This version edits and stores "
      "hypertexts; see README for what is available yet.",
      "{3}Next{}"}},
    {"Start",
     "Getting started",
     {"Press F1 and choose \"Tutorials\" for a quick start, or open \"Examples (in editor)...\" from the Help menu.",
      "Back to the {0}start{}."}},
};

}  // namespace

// Exit codes: 0 when both files were written, 1 when one of them was not, 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // Must be in place before the first Write, or messages raised there would go to another
    // responder.
    Quiet quiet;
    SetMessageResponder(&quiet);
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    // When the first file fails, the second is not tried.
    const bool ok = Write(folder + "/index1.okw", "Tavora: help and examples", Examples) &&
                    Write(folder + "/demo1.okw", "Tavora presentation", Presentation);
    // Printed after success as well, since a collected message need not mean that saving failed.
    for (const std::string& message : quiet.messages) std::fprintf(stderr, "%s\n", message.c_str());
    if (!ok) std::fprintf(stderr, "could not write the example hypertexts into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
