/*
 * Finds or builds the paragraph style an imported heading takes, and words the messages an import
 * gives about characters it could not carry over. ImportHeadingStyle looks the name up first, so a
 * second import meets the style that the first one registered. The message functions build their
 * text from the arguments alone and touch no shared state.
 */
#include "convert/uOKWimportStyles.h"

#include <algorithm>
#include <memory>
#include <string>

#include "convert/uOKWht2State.h"
#include "document/uOKWset.h"
#include "foundation/uMessageText.h"

namespace tavora {

TOKWoggetto* ImportHeadingStyle(TOKWset& set, int level) {
    if (level < 1 || level > 6) return nullptr;
    const std::string name = "heading " + std::to_string(level);
    if (TOKWoggetto* found = set.GetStyleByName(name)) return found;
    // The pointer owns the new style until Register has taken it in: when registration fails,
    // leaving the function frees the style and the caller gets nullptr.
    auto made = std::make_unique<TOKWoggetto>();
    made->SetKind(stileParagrafo);
    made->SetHypertext(&set);
    made->Release();
    made->InitNew();
    TObjectRecord& r = made->Rec();
    std::string face;
    if (TOKWoggetto* base = set.GetObjectAt(stileParagrafo, 0)) {
        std::copy_n(base->Rec().data() + rec::style::AttributesOffset, rec::style::AttributesBytes,
                    r.data() + rec::style::AttributesOffset);
        face = base->Rec().GetStr<rec::style::FontName>();
    }
    r.SetStr<rec::style::FontName>(face.empty() ? std::string("Arial") : face);
    r.Set<rec::style::Size>(static_cast<std::int16_t>(HeadingFontSize(static_cast<char>('0' + level))));
    r.Set<rec::style::StyleBits>(static_cast<std::uint8_t>(r.Get<rec::style::StyleBits>() | 1));
    // Set after the copy above, so a numbered default style does not put numbers before the
    // headings. In the same way bit 1 was added to the style bits in place, not written over them.
    r.Set<rec::style::Numbering>(0);
    made->SetName(name);
    made->Register(-1);
    return made->Registered() ? made.release() : nullptr;
}

std::string UnmappedImportMessage(int count, int codePage) {
    const std::string cp = std::to_string(codePage);
    if (count == 1)
        return "1 character of the imported text is not in the document's character set (code page " + cp +
               ") and was replaced by \"?\".";
    return std::to_string(count) +
           " characters of the imported text are not in the document's character set (code page " + cp +
           ") and were replaced by \"?\".";
}

std::string UnknownCharsetMessage(const std::string& charset, const std::string& file, int codePage) {
    return "The character set \"" + charset + "\" of " + FileNameUnicode(file) +
           " cannot be converted: its text was read as bytes of the document's code page " + std::to_string(codePage) +
           " and may be wrong.";
}

std::string GuessedCharsetMessage(const std::string& file, int codePage) {
    return FileNameUnicode(file) + " does not name its character set: its text was read as " +
           (codePage == 0 ? std::string("UTF-8") : "the document's code page " + std::to_string(codePage)) +
           " and may be wrong.";
}

}  // namespace tavora
