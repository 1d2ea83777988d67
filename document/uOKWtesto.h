// The text object of a page: a document object of kind testoHtml whose main
// data block holds the page's tagged text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWoggetto.h"

namespace tavora {

// Which text a working copy is made of: the page itself, which takes copies
// of its header and footer along, or one of those parts, whose objects are
// locked in place.
enum class TWorkingCopyPart : std::uint8_t {
    Page = 0,
    HeaderOrFooter = 1,
};

// What the working copy is for; the header and footer copies follow the page.
enum class TWorkingCopyMode : std::uint8_t {
    Edit = 0,   // the page editor: its text box takes over the text
    Print = 1,  // printing a stored page: the copy keeps its text
};

class TOKWtesto : public TOKWoggetto {
public:
    // A page text: kind testoHtml, background mode 0, no working state.
    TOKWtesto();
    // Frees the header and footer copies and the objects the text owns;
    // registered special links and small objects left in the local list are
    // released. A working copy must go before its hypertext.
    ~TOKWtesto() override;
    const char* ClassName() const override { return "TOKWtesto"; }

    // Rewrites paragraph heads that name style `from` to name `to`.
    // Returns true when the text changed.
    virtual bool RenumberStyle(std::int32_t from, std::int32_t to);
    // Converts a text of the older tag set (version 1) to tagged text.
    virtual void ConvertOldTags();
    // Suggested export file name kept in the second data block.
    virtual std::string GetExportName();

    // The object a reference id of this text names: an object id of the
    // hypertext (any kind), or a local object id (top byte 0x6F); nullptr
    // for anything else.
    TOKWoggetto* GetObjectByRef(std::int32_t id) const;

    // ---- services on the stored text (no editor needed) ----
    // Flag of the text services: PlainKeepCase keeps capitals.
    static constexpr int PlainKeepCase = 2;
    // The text without tags, entities decoded, CR LF at each paragraph;
    // lower-cased unless PlainKeepCase.
    std::string GetPlainText(int flags);
    // The page criterion of the search: the first term of the first
    // alternative whose terms the plain text all contains; "" when none does.
    // Second terms may be empty. Terms are packed first (see the code); a
    // second term whose first one stays empty never matches.
    std::string MatchTerms(std::string first1, std::string second1, std::string first2, std::string second2, int flags);
    // Words of the plain text; lines and characters are added to.
    int CountWords(int flags, int& lines, int& characters);
    // A page still called "Untitled ..." takes its title from its first text.
    void TitleFromText();
    // Appends a paragraph of links to the neighbouring pages and the contents page.
    void AppendNavigation(std::int32_t contentsId);
    // Finds or makes a keyword for each name and links up to 20 of them to
    // the page. Keywords made new are added to `made` (name, 1).
    void SetKeywords(const std::vector<std::string>& names, std::vector<std::pair<std::string, int>>* made,
                     bool keepExisting);
    // Neighbours in the page's browse sequence; the page's own index when none.
    std::int32_t GetPrevPage() const;
    std::int32_t GetNextPage() const;
    // Replaces references to auto-import special links by the pages they name.
    void ResolveAutoImports();

    // Links, special links and small objects that belong to this text and are
    // not registered; index = low 24 bits of a local object id. Unregistered
    // entries are owned by the text.
    std::vector<TOKWoggetto*> LocalObjects;

    // ---- editing: working copy, visuals, commit ----
    // A page is never edited in place. Called on the registered page, this
    // makes the copy the editor works on: the text with a closing zero byte,
    // every embedded object copied (links and special links as local objects
    // of `owner`, the others as its working objects with working ids in
    // their tags), and for a page the header and footer copies. `owner` is
    // the text whose lists take those copies; nullptr: the copy itself.
    // A header or footer part locks the copies. nullptr when the text
    // cannot be read from the document file.
    std::unique_ptr<TOKWtesto> MakeWorkingCopy(TWorkingCopyPart part, TWorkingCopyMode mode, TOKWtesto* owner,
                                               void* callerData);
    // True for the copy a page editor opens (a page, to edit) until it is
    // committed. Once its text box has read the text the box is what holds
    // it: the copy's bytes are let go and written again at commit, so a long
    // page is not held twice while it is shown.
    bool GivesTextToBox() const { return givesTextToBox_; }
    // The page's text box, made by the page view (an ITextHost, see
    // uOKWtextHost.h). The working objects make their visuals and their tags
    // take the visuals' control indices; the objects stay owned by this text
    // while the editor shows them.
    TObjectControl* CreateVisual(TControlHost* page) override;
    // The print box, made by the factory of uOKWtextHost.h; the working
    // objects make their print controls and go into the print object list.
    TObjectControl* CreatePrintual(void* owner) override;
    // Puts an edited working copy back at `index`: the box saves the text,
    // the embedded objects are registered and their ids written into the
    // tags, the title is taken from the text. With `touch` the change stamp
    // becomes the save counter. Answers the registered page that holds the
    // text now: the page object already in that slot, which keeps its
    // identity and takes the text (this copy stays the caller's, with the
    // content the page had), or this copy itself for a new page (the
    // hypertext owns it then and the caller lets go of it). Without a text
    // box nothing changes: an error is shown and the result is nullptr.
    // `replacing`, the page stored before, lets go of what its text named
    // once the box has saved this one: what both name stays.
    TOKWtesto* Commit(std::int32_t index, bool touch, TOKWtesto* replacing = nullptr);
    // The text as its box shows it now, made into a copy that Commit-like
    // registration can take at `index` (see CommitStoredCopy), while this
    // working copy, its box and the objects the box shows stay as they are:
    // the page goes on being edited, its controls and undo steps intact.
    // The embedded objects and links of the copy are copies too. nullptr
    // without a text box (an error is shown).
    std::unique_ptr<TOKWtesto> StoredCopy();
    // Registers a copy made by StoredCopy at `index` (its objects and links
    // registered, their ids written into the tags, the title taken from the
    // text); `touch` and the answer as for Commit.
    TOKWtesto* CommitStoredCopy(std::int32_t index, bool touch);
    // What a save would store of this registered page with the objects its
    // text names; empty when the text is not at hand. Equal images of the
    // page before and after a commit mean the commit changed nothing.
    std::string StoredImage() const;
    // A registered page with text releases the objects embedded in it, then
    // becomes free.
    void Release() override;
    void FreeHeaderFooter();
    TOKWtesto* HeaderCopy() const { return headerCopy_.get(); }
    TOKWtesto* FooterCopy() const { return footerCopy_.get(); }
    // The object at that place of the print object list; nullptr outside it.
    TOKWoggetto* GetPrintObject(std::int32_t index) const;
    // Copies of embedded objects waiting for their visuals, in the order of
    // their working ids.
    const std::vector<TOKWoggetto*>& WorkingObjects() const { return workingObjects_; }
    // An unregistered object the editor made for this text (an inserted
    // image, table, field): the text owns it from now on; the commit
    // registers it when the text still shows it. Returns the object.
    TOKWoggetto* AdoptObject(std::unique_ptr<TOKWoggetto> object);
    // True when the text owns the object (adopted or a copy it made).
    bool Holds(const TOKWoggetto* object) const;

protected:
    friend void CommitTextRefs(TOKWtesto& text);
    // Where a working object's reference tag lies: the text whose main block
    // holds it (this text, or its header or footer copy) and the offset.
    struct TWorkingTag {
        TOKWtesto* text = nullptr;
        std::size_t offset = 0;
    };
    void RewriteLinkFields(TOKWoggetto& object, int depth);
    void PatchWorkingTag(const TWorkingTag& where, std::uint32_t id);
    // Commits one embedded object: an internet link equal to a registered
    // one becomes that one, any other is registered; the text lets go of it.
    TOKWoggetto* CommitObject(TOKWoggetto& object);
    void CommitLinkFields(TOKWoggetto& object, int depth);
    // Takes the object out of the local list, freeing it when it is owned
    // and unregistered.
    void DropLocal(TOKWoggetto* object);
    void DisposeLocals();
    // Registers this committed text at `index` and answers the page that
    // holds it afterwards (this one, or the page object already there).
    TOKWtesto* RegisteredAfterCommit(std::int32_t index);

    std::unique_ptr<TOKWtesto> headerCopy_;
    std::unique_ptr<TOKWtesto> footerCopy_;
    std::vector<TOKWoggetto*> printObjects_;
    std::vector<TOKWoggetto*> workingObjects_;
    std::vector<TWorkingTag> workingTags_;
    // Owns the working objects and adopted objects (working objects stay
    // here after their visuals are made and the working list is emptied).
    std::vector<std::unique_ptr<TOKWoggetto>> held_;
    // The text whose lists take this copy's embedded objects.
    TOKWtesto* workOwner_ = nullptr;
    bool givesTextToBox_ = false;
};

// Kinds of the objects a page's text embeds, which go when the page goes.
bool ReleasedWithPage(std::uint8_t kind);

// The reference part of a commit: walks the saved text, commits the objects
// of local and working tags and writes their ids, blanks repeated run heads
// with byte 3, then disposes of the local objects left. Pages only.
void CommitTextRefs(TOKWtesto& text);

}  // namespace tavora
