// Putting a paste stream into a text box: the objects it carries join the
// hypertext (shared pictures and styles, found again when identical), the
// page text (links) and the page (inline objects with their visuals); the
// paragraphs go in at the caret, joined with the text before and after.
//
// ParsePasteStream has read and checked the whole stream before anything
// here runs, so a damaged stream never gets this far.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <QImage>

#include "document/uDocText.h"
#include "document/uOKWobjectTexts.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWpaste.h"
#include "editor/uOKWtagged.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// The control index that names nothing: references the stream does not
// account for are sent there.
constexpr std::int32_t NoControl = 0xFFFFFF;

class TLock {
public:
    explicit TLock(TOKWbox& box) : box_(box) { box_.BeginUpdate(); }
    ~TLock() { box_.EndUpdate(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TOKWbox& box_;
};

// Old ids to new ids (links and shared objects) and old control indices to
// new ones (inline objects). A lookup takes the first equal old value.
struct TPasteMaps {
    TIdMap oldIds, newIds, oldControls, newControls;

    void AddId(std::int32_t from, std::int32_t to) {
        oldIds.push_back(from);
        newIds.push_back(to);
    }
    void AddControl(std::int32_t from, std::int32_t to) {
        oldControls.push_back(from);
        newControls.push_back(to);
    }
    // The new id; a negative value or one not in the map stays as it is.
    std::int32_t Lookup(std::int32_t value) const {
        if (value < 0) return value;
        const auto it = std::find(oldIds.begin(), oldIds.end(), value);
        return it == oldIds.end() ? value : newIds[std::size_t(it - oldIds.begin())];
    }
    bool Has(std::int32_t value) const { return std::find(oldIds.begin(), oldIds.end(), value) != oldIds.end(); }
    // A link field: a local id of the source text that the stream did not
    // carry would name an unrelated local object here, so it names nothing.
    std::int32_t Link(std::int32_t value) const {
        if (value == -1) return -1;
        if (Has(value)) return Lookup(value);
        return IsLocalId(value) ? -1 : value;
    }
    // A picture named by its index: looked up as a picture id; the result's index.
    std::int32_t PictureIndex(std::int32_t index) const {
        if (index < 0) return index;
        return IdIndex(Lookup(MakeObjectId(immagine, IdIndex(index))));
    }
    // A picture named by its id, or by its bare index: kept in the form it has.
    std::int32_t PictureRef(std::int32_t ref) const {
        if (ref < 0) return ref;
        if (IdKind(ref) == immagine) return Lookup(ref);
        if ((static_cast<std::uint32_t>(ref) >> 24) == 0) return PictureIndex(ref);  // a bare index
        return ref;
    }
};

// An identical object the hypertext holds in use. Click maps have no
// content comparison of their own; they are compared like pictures.
TOKWoggetto* FindRegistered(TOKWset& set, TOKWoggetto& loaded) {
    const TOggettiHel kind = loaded.Kind();
    for (std::int32_t i = 0; i < set.Count(kind); ++i) {
        TOKWoggetto* held = set.GetObjectAt(kind, i);
        if (!held || held == &loaded || held->IsFree()) continue;
        if (kind == mappaClic) {
            if (loaded.IsFree() || held->Rec().Get<rec::image::MainSize>() != loaded.Rec().Get<rec::image::MainSize>())
                continue;
            const std::string* a = MainBytes(loaded);
            const std::string* b = MainBytes(*held);
            if (a && b && *a == *b) return held;
            continue;
        }
        if (loaded.SameContent(*held)) return held;
    }
    return nullptr;
}

// A picture file named by a pasted page image, when it qualifies (see
// ProbeExternalPicture); by its exact name or with "\" read as "/".
bool FindPictureFile(const std::string& name, std::string& path, int& width, int& height) {
    if (name.empty()) return false;
    path = name;
    if (ProbeExternalPicture(path, width, height)) return true;
    path = BackslashesToSlashes(name);
    return path != name && ProbeExternalPicture(path, width, height);
}

// A page image whose picture is held only as a file: the file its
// "externalfile" attribute names is loaded and the image takes its size.
// The file name its object stream carried is kept only when it names such a
// picture too: both came from outside, and a name kept here is a file the
// document would read and store when it is saved.
void LoadExternalPicture(TOKWoggetto& image) {
    std::string path;
    int width = 0, height = 0;
    if (FindPictureFile(image.GetAttribute("externalfile"), path, width, height)) {
        image.ExternalFileName = path;
        TObjectRecord& r = image.Rec();
        r.Set<rec::pimg::NaturalWidth>(std::int16_t(std::min(width, 32767)));
        r.Set<rec::pimg::NaturalHeight>(std::int16_t(std::min(height, 32767)));
        r.Set<rec::pimg::Width>(std::int16_t(std::min(width, 32767)));
        r.Set<rec::pimg::Height>(std::int16_t(std::min(height, 32767)));
    } else if (FindPictureFile(image.ExternalFileName, path, width, height)) {
        image.ExternalFileName = path;
    } else {
        image.ExternalFileName.clear();
    }
}

// The references an inline object's record holds, into this hypertext and
// this page text.
void TranslateRecord(TOKWoggetto& object, const TPasteMaps& maps) {
    TObjectRecord& r = object.Rec();
    switch (object.Kind()) {
        case tabellaHtml: {
            const auto translate = [&](std::int32_t code) {
                if (!rec::table::IsBackgroundPicture(code)) return code;
                return std::int32_t(rec::table::BackgroundPicture | (maps.PictureIndex(code & 0xFFFFFF) & 0xFFFFFF));
            };
            if (TMemoryStream* cells = object.MainBlock()) {
                std::string& bytes = cells->Bytes();
                for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
                    std::int32_t code = 0;
                    std::memcpy(&code, bytes.data() + at, 4);
                    code = translate(code);
                    std::memcpy(bytes.data() + at, &code, 4);
                }
            }
            r.Set<rec::table::Background>(translate(r.Get<rec::table::Background>()));
            break;
        }
        case shortObj:
            if (object.Status() == status::small::Reference)
                r.Set<rec::small::Reference>(maps.Link(r.Get<rec::small::Reference>()));
            break;
        case dbloc:
            for (int i = 0; i < 4; ++i) {
                const std::size_t at = rec::db::LinksOffset + std::size_t(i) * 4;
                r.SetAt<std::int32_t>(at, maps.Link(r.At<std::int32_t>(at)));
            }
            r.Set<rec::db::Image>(maps.PictureRef(r.Get<rec::db::Image>()));
            break;
        case immagineNew: {
            // A zone whose link is not in the paste stays, without link.
            for (int z = 0; z < rec::zone::Count; ++z) {
                const std::size_t entry = rec::pimg::ZonesOffset + std::size_t(z) * rec::zone::Bytes;
                const std::int32_t link = ZoneLinkAt(r, entry);
                if (IsLocalId(link)) SetZoneLinkAt(r, entry, maps.Link(link));
            }
            if (object.IsFloating() && IsLocalId(r.Get<rec::pimg::Link>()))
                r.Set<rec::pimg::Link>(maps.Link(r.Get<rec::pimg::Link>()));
            if (r.Get<rec::pimg::MainPicture>() == -1)
                LoadExternalPicture(object);
            else
                r.Set<rec::pimg::MainPicture>(maps.PictureIndex(r.Get<rec::pimg::MainPicture>()));
            r.Set<rec::pimg::LowResPicture>(maps.PictureIndex(r.Get<rec::pimg::LowResPicture>()));
            r.Set<rec::pimg::RolloverPicture>(maps.PictureIndex(r.Get<rec::pimg::RolloverPicture>()));
            break;
        }
        case bottoneCGI: {
            const std::int32_t picture = r.Get<rec::button::Image>();
            if (picture >= 0) r.Set<rec::button::Image>(maps.Lookup(MakeObjectId(immagine, IdIndex(picture))));
            r.Set<rec::button::Link>(maps.Link(r.Get<rec::button::Link>()));
            break;
        }
        default: break;
    }
}

// The objects standing in paragraphs, table cells included.
void CollectPlaced(const TOKWparag& para, std::unordered_set<const TOKWoggetto*>& placed, int depth) {
    for (std::size_t i = 0; i < para.Text.size(); ++i) {
        const TOKWoggetto* obj = para.ObjectAt(int(i));
        if (!obj || !placed.insert(obj).second) continue;
        ITableCells* cells = TableCellsOf(obj);
        if (!cells || depth > MaxTableNesting) continue;
        for (std::int32_t r = 0; r < cells->RowCount(); ++r)
            for (std::int32_t c = 0; c < cells->ColumnCount(); ++c)
                if (const TOKWbox* cell = cells->CellAt(r, c))
                    for (const auto& p : cell->Paragraphs) CollectPlaced(*p, placed, depth + 1);
    }
}

// The font in effect before a character (the paragraph's at its start).
TMyFont FontBefore(const TOKWparag& para, int index) {
    const std::int32_t run = index > 0 ? para.RunIndexAt(index - 1) : -1;
    return run >= 0 ? para.RunFont(*para.Runs[std::size_t(run)]) : para.ParagraphFont();
}

std::int32_t StyleIndexOf(const TOKWparag& para) { return para.Style.StyleObj ? para.Style.StyleObj->Index() : 0; }

std::int32_t TextLength(const TOKWbox& box, std::int32_t index) {
    return std::int32_t(box.Paragraphs[std::size_t(index)]->Text.size());
}

void ShowParseMessage(const std::string& message) {
    if (message == PasteInternalError)
        ShowInfo(message);
    else
        ShowError(message);
}

}  // namespace

bool ProbeExternalPicture(const std::string& path, int& width, int& height) {
    if (path.empty()) return false;
    // Opened first and checked on the open file: no FIFO or device is
    // waited on or read, and the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= MaxExternalPictureBytes;
    if (ok) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        bytes.resize(got);
        ok = got > 0;
    }
    ::close(fd);
    if (!ok) return false;
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    if (image.isNull()) return false;
    width = image.width();
    height = image.height();
    return true;
}

TPasteResult ReadPasteStream(TOKWbox& box, TMemoryStream& stream, const std::string& caption, bool takeStyle,
                             bool cellMode, int sourceCodePage) {
    TPasteResult result;
    TOKWset* set = box.GetHypertext();
    TPasteContent content;
    std::string message;
    switch (ParsePasteStream(stream, set, content, &message)) {
        case TPasteParse::OtherVersion: return result;
        case TPasteParse::Damaged:
            ShowParseMessage(message);
            result.Refused = true;
            return result;
        case TPasteParse::Ok: break;
    }
    if (box.Paragraphs.empty()) return result;
    box.KeepCaretInBody();

    // ---- text of another hypertext: its letters, in this one's code page ----
    // Single-byte pages on both sides: the text keeps its length, so the
    // offsets the parse found stay right.
    const int targetCodePage = box.TextCodePage();
    const bool recode = sourceCodePage != SameCodePage && sourceCodePage != targetCodePage;
    std::string pastedText =
        stream.Bytes().substr(std::size_t(content.TextStart), std::size_t(content.TextEnd - content.TextStart));
    if (recode) {
        pastedText = RecodeBytes(pastedText, sourceCodePage, targetCodePage, result.Unmapped);
        for (auto* entries : {&content.Links, &content.Shared, &content.Inline})
            for (TPasteEntry& entry : *entries)
                if (entry.Object)
                    RecodeObjectTexts(*entry.Object, [&](std::string_view text) {
                        return RecodeBytes(text, sourceCodePage, targetCodePage, result.Unmapped);
                    });
    }

    // ---- where the paste goes ----
    const TOKWbackup* deletion = nullptr;
    if (box.HasSelection) {
        if (TOKWTextAttributes* commands = box.GetTextAttributes()) deletion = commands->DeleteSelection();
    }
    TboBackup* backup = caption.empty() ? nullptr : TboBackup::Create(box, bmUndo, caption);
    JoinCommandSteps(deletion, backup);
    if (TOKWTextAttributes* commands = box.GetTextAttributes()) commands->EndRuns();
    TLock lock(box);

    const std::int32_t countBefore = std::int32_t(box.Paragraphs.size());
    const bool inHeader = box.Caret.ParaIndex >= 0 && box.Caret.ParaIndex < box.HeaderCount;
    const bool inFooter = box.Caret.ParaIndex >= countBefore - box.FooterCount && box.FooterCount > 0;
    std::int32_t k = box.Caret.ParaIndex < 0 ? box.FirstBodyIndex() : box.Caret.ParaIndex;
    k = std::clamp(k, 0, countBefore - 1);
    const std::int32_t c = std::clamp(box.Caret.ParaIndex < 0 ? 0 : box.Caret.CharIndex, 0, TextLength(box, k));
    TOKWparag& receiving = *box.Paragraphs[std::size_t(k)];
    const bool wasEmpty = receiving.Text.empty();
    const std::int32_t top = receiving.Top;
    const std::int32_t oldBottom = receiving.Bottom + 1;
    const std::uint8_t kind = receiving.Kind;
    TOKWTextAttributes::SplitParagraph(box, {k, c}, FontBefore(receiving, c));

    // ---- links: local objects of this page text ----
    TPasteMaps maps;
    TOKWtesto* text = box.WorkingText();
    std::vector<TOKWoggetto*> links;
    for (TPasteEntry& entry : content.Links) {
        // Without a page text there is nothing to keep them in; the text's
        // links then name nothing.
        if (!text) break;
        TOKWoggetto* link = entry.Object.release();
        maps.AddId(entry.Ref, link->IsContainedIn(text));
        links.push_back(link);
    }
    for (TOKWoggetto* link : links) {
        const std::int32_t target = link->Rec().Get<rec::slink::Target>();
        if (link->Kind() == speclink && IsLocalId(target)) link->Rec().Set<rec::slink::Target>(maps.Link(target));
    }

    // ---- shared objects: found in the hypertext, or registered once ----
    for (TPasteEntry& entry : content.Shared) {
        if (!set) break;
        // A free record is nothing to show or to register.
        if (entry.Object->IsFree()) continue;
        if (TOKWoggetto* same = FindRegistered(*set, *entry.Object)) {
            maps.AddId(entry.Ref, same->GetId());
            continue;
        }
        TOKWoggetto* object = entry.Object.get();
        object->Register(-1);
        if (!object->Registered()) continue;
        entry.Object.release();  // the hypertext's now
        maps.AddId(entry.Ref, object->GetId());
        ++result.Registered;
        if (object->Kind() == stileParagrafo) result.StylesAdded = true;
    }

    // ---- inline objects and their visuals on the page ----
    static TControlHost detached;
    TControlHost* host = box.Page ? dynamic_cast<TControlHost*>(box.Page) : nullptr;
    TOKWundoIndiciList* registry = box.UndoIndices();
    std::vector<std::unique_ptr<TOKWoggetto>> made;
    for (TPasteEntry& entry : content.Inline) {
        TOKWoggetto& object = *entry.Object;
        TranslateRecord(object, maps);
        std::int32_t index = -1;
        if (registry && object.CreateVisual(host ? host : &detached)) index = object.GetControlIndex();
        if (index < 0 || index > NoControl) {
            maps.AddControl(entry.Ref, NoControl);
            continue;
        }
        maps.AddControl(entry.Ref, index);
        made.push_back(std::move(entry.Object));
    }
    for (std::int32_t ref : content.UnknownRefs) maps.AddControl(ref, NoControl);

    // ---- the paragraphs ----
    // Read all in one go into a box of their own (so that an object named
    // twice stands once and no table ends up inside itself), then moved here.
    // Marked as a cell, the reading box lays nothing out.
    TOKWoggetto notATable;
    TOKWbox reading(&box.Measurer());
    reading.Page = box.Page;
    reading.Hypertext = box.Hypertext;
    reading.ReadOnly = box.ReadOnly;
    reading.TableObject = &notATable;
    TMemoryStream section(pastedText + '\0');
    reading.LoadParagraphs(kind, &section, nullptr, nullptr, &maps.oldControls, &maps.newControls, &maps.oldIds,
                           &maps.newIds);
    stream.SetPosition(content.TextEnd + 1);
    std::vector<std::unique_ptr<TOKWparag>> pasted;
    for (auto& para : reading.Paragraphs) {
        if (std::int32_t(pasted.size()) >= content.ParagraphCount) break;
        para->Box = &box;
        pasted.push_back(std::move(para));
    }
    reading.Paragraphs.clear();

    // Objects the text does not show are not kept.
    std::unordered_set<const TOKWoggetto*> placed;
    for (const auto& para : pasted) CollectPlaced(*para, placed, 0);
    for (auto& object : made) {
        if (placed.count(object.get())) continue;
        const std::int32_t index = object->GetControlIndex();
        if (registry && index >= 0 && registry->Get(index) == static_cast<void*>(object->Visual()))
            registry->Put(nullptr, index);
        object.reset();
    }
    for (auto& object : made) {
        if (!object) continue;
        if (text)
            text->AdoptObject(std::move(object));
        else if (box.Page)
            box.Page->keptObjects.push_back(std::move(object));
    }

    const std::int32_t n = std::int32_t(pasted.size());
    for (std::int32_t i = 0; i < n; ++i)
        box.Paragraphs.insert(box.Paragraphs.begin() + (k + 1 + i), std::move(pasted[std::size_t(i)]));
    std::int32_t first = k + 1, last = k + n, second = k + 1 + n;

    // ---- the style of the receiving paragraph ----
    bool follow = false;
    if (n > 0) {
        TOKWparag& head = *box.Paragraphs[std::size_t(first)];
        if (takeStyle || wasEmpty) {
            if (takeStyle || StyleIndexOf(head) > 1) {
                box.Paragraphs[std::size_t(k)]->Style.SetStyleObject(head.Style.StyleObj);
                box.RereadParagraphs(k, k);
            }
        } else {
            follow = true;
        }
    }

    // ---- joining at the front ----
    std::int32_t startPara = k, startChar = c;
    const auto erase = [&](std::int32_t index) {
        box.Paragraphs.erase(box.Paragraphs.begin() + index);
        --last;
        --second;
    };
    if (n > 0) {
        if (cellMode) {
            box.Paragraphs[std::size_t(k)]->Objects.clear();
            erase(k);
            --first;
            startChar = 0;
        } else if (box.IsTableParagraph(first)) {
            if (box.Paragraphs[std::size_t(k)]->Text.empty()) {
                erase(k);
                --first;
                startChar = 0;
            }
        } else if (!box.IsTableParagraph(k)) {
            if (follow) box.Paragraphs[std::size_t(first)]->Style.Assign(box.Paragraphs[std::size_t(second)]->Style);
            TOKWTextAttributes::JoinWithNext(box, k);
            --last;
            --second;
        }
    }

    // ---- joining at the end ----
    std::int32_t endPara = n > 0 ? last : startPara;
    std::int32_t endChar = n > 0 ? TextLength(box, last) : startChar;
    std::int32_t changedTo = second;  // the last paragraph the paste changed
    if (n > 0) {
        if (box.IsTableParagraph(second)) {
            if (last > startPara && box.Paragraphs[std::size_t(last)]->Text.empty()) {
                erase(last);
                endPara = last;
                endChar = TextLength(box, last);
            }
            changedTo = second;
        } else if (!box.IsTableParagraph(last)) {
            TOKWTextAttributes::JoinWithNext(box, last);
            changedTo = last;
        } else if (cellMode && second < std::int32_t(box.Paragraphs.size()) &&
                   box.Paragraphs[std::size_t(second)]->Text.empty() &&
                   box.Paragraphs[std::size_t(second)]->Objects.empty()) {
            // A cell whose text ends with a table gets its text back as it
            // was: the emptied cell's paragraph does not stay behind the table.
            box.Paragraphs.erase(box.Paragraphs.begin() + second);
            changedTo = last;
        }
    } else {
        // Nothing was read: the split closes again.
        TOKWTextAttributes::JoinWithNext(box, k);
        changedTo = k;
    }

    const std::int32_t added = std::int32_t(box.Paragraphs.size()) - countBefore;
    if (inHeader)
        box.HeaderCount += added;
    else if (inFooter)
        box.FooterCount += added;

    // ---- layout, selection, undo range ----
    box.LayoutRange({startPara, 0}, {changedTo, 0}, top, oldBottom, false);
    result.Start = {startPara, startChar};
    result.End = {endPara, endChar};
    box.SetSelection(result.Start, result.End);
    // The pasted text stays selected, with the caret at its end, where the
    // user goes on from.
    box.Caret = box.ResolvePos(result.End);
    if (backup) backup->SetNewRange(result.Start, {changedTo, TextLength(box, changedTo)});
    box.SetModified();
    result.Pasted = n > 0;
    return result;
}

TPasteResult PasteFromStream(TOKWbox& box, TMemoryStream& stream, const std::string& caption, bool takeStyle,
                             int sourceCodePage) {
    return ReadPasteStream(box, stream, caption, takeStyle, false, sourceCodePage);
}

// ---------------------------------------------------------------- converters

void WriteSelection(TOKWbox& box, TStream& stream, std::unique_ptr<IPasteConverter> converter) {
    if (!converter) return;
    TParaCharPos start, end;
    box.GetSelStart(start);
    box.GetSelEnd(end);
    const std::int32_t count = std::int32_t(box.Paragraphs.size());
    if (!box.HasSelection || start.Para < 0 || end.Para < 0 || start.Para >= count || end.Para >= count) return;
    TMemoryStream tagged;
    for (std::int32_t p = start.Para; p <= end.Para; ++p) {
        TOKWparag& para = *box.Paragraphs[std::size_t(p)];
        const int from = p == start.Para ? start.Char : 0;
        const int to = p == end.Para ? end.Char : int(para.Text.size());
        para.WriteTaggedRange(tagged, wmText, from, to);
    }
    const char zero = '\0';
    tagged.Write(&zero, 1);
    tagged.SetPosition(0);
    converter->ConvertStream(tagged, stream);
}

TPasteResult PasteThroughConverter(TOKWbox& box, TStream& source, std::unique_ptr<IPasteConverter> converter,
                                   const std::string& caption, bool wrapper) {
    TPasteResult result;
    if (!converter || box.Paragraphs.empty()) return result;
    TParaCharPos start, end;
    box.GetSelStart(start);
    box.GetSelEnd(end);
    if (start.Para < 0 || start.Char < 0 || end.Para < 0 || end.Char < 0) return result;
    const std::int32_t k = std::clamp(start.Para, 0, std::int32_t(box.Paragraphs.size()) - 1);
    TOKWset* set = box.GetHypertext();
    const std::int32_t styles = set ? set->Count(stileParagrafo) : 0;
    TMemoryStream pasteStream;
    converter->ImportStream(source, pasteStream, wrapper, StyleIndexOf(*box.Paragraphs[std::size_t(k)]));
    converter.reset();
    pasteStream.SetPosition(0);
    result = PasteFromStream(box, pasteStream, caption, false);
    // A converter may register styles of its own.
    if (set && set->Count(stileParagrafo) > styles) result.StylesAdded = true;
    return result;
}

}  // namespace tavora
