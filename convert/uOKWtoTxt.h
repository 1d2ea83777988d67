// The plain-text member of the converter family: tagged text and pages to
// plain text, text files and structured text files into pages, plain text
// into paste streams (ordinary paragraphs, or code whose "!Ref..." codes
// stand for small objects).
//
// Text files are written in UTF-8 (the desktop's text encoding); imported
// files are taken as UTF-16 when their byte order mark says so, as UTF-8 when
// they say so or are valid UTF-8, otherwise as bytes in the document's code
// page. A text file written back keeps the form it was read in.
#pragma once

#include <string>
#include <string_view>

#include "convert/uOKWconv.h"
#include "document/uOKWset.h"

namespace tavora {

class TOKWtoTxt : public TOKWconv {
public:
    // Tagged text to plain text and one zero byte.
    void ConvertStream(TStream& source, TStream& dest) override;
    // The pages' plain text, one after the other (a line end between pages),
    // into ExportFileName in the form of WriteForm. The file is written
    // whole and then put in place: a failure shows "Error writing file " +
    // name, sets WriteFailed and leaves an earlier file.
    void ExportPages(const std::vector<std::int32_t>& pages) override;
    // How ExportPages writes: by default CR LF between lines, none after the
    // last, UTF-8; a text file written back gets the form it was read in.
    TTextFileForm WriteForm;
    // The form of the last file ImportFiles read (its characters that could
    // not be kept counted); the import tells the user of those.
    TTextFileForm LastImport;
    void ExportPage(TObjectList& files, TObjectList& written, std::int32_t pageIndex) override;
    // One new page per text file (split has no effect); the first new index, 0 when none.
    std::int32_t ImportFiles(const std::vector<std::string>& files, bool split) override;
    // Pages from structured text files: ".N title" (the hypertext), ".P title"
    // (a page), ".O ..." (dropped), '~title~' links. The first new index, 0 when none.
    std::int32_t ImportStructuredText(const std::vector<std::string>& files);
    // A zero-terminated 8-bit text into a paste stream; asCode: paragraphs
    // of the style "Code" with the RefCode placeholders made objects again.
    void ImportStream(TStream& source, TStream& dest, bool asCode, std::int32_t style) override;

    // Tagged text (source must be a memory stream, else nothing is written)
    // to plain text without a trailing line break.
    void MarkupToText(TStream& source, TStream& dest);

    // The lines of a text file's bytes in the document's code page: UTF-16
    // with its byte order mark and UTF-8 (with a byte order mark, or valid
    // UTF-8 holding bytes above 127) are converted, anything else kept as it
    // is; zero characters are left out.
    static std::string FileTextToCodePage(std::string_view bytes, int codePage);
    // The document's text as a text file holds it (UTF-8).
    static std::string CodePageToFileText(std::string_view bytes, int codePage);

private:
    int CodePage();
    TOKWoggetto* ResolveRef(std::uint32_t id);
};

// The RefCode placeholder of a small object of status ImageRef..FileRef (status::small), "" for others.
std::string RefCodePlaceholder(TOKWoggetto& object);

}  // namespace tavora
