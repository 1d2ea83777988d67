#include "editor/uOKWTextAttributes.h"

#include <algorithm>
#include <optional>
#include <functional>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWcommandsKit.h"
#include "editor/uOKWpageSpell.h"
#include "editor/uOKWtagged.h"
#include "foundation/u3Units.h"
#include "foundation/uMsgDir.h"
#include "platform/Streams.h"

namespace tavora {

using cmdkit::TBoxLock;

std::string WithoutControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32) out.push_back(c);
    return out;
}

TOKWTextAttributes::TOKWTextAttributes(TOKWbox& box) : Box(box) {}

void TOKWTextAttributes::ClearPending() {
    HasPendingColor = HasPendingSize = HasPendingName = HasPendingPosition = HasPendingStyle = false;
}

bool TOKWTextAttributes::HasPending() const {
    return HasPendingColor || HasPendingSize || HasPendingName || HasPendingPosition || HasPendingStyle;
}

void TOKWTextAttributes::EndRuns() {
    Typing = false;
    Deleting = false;
    ClearPending();
}

void TOKWTextAttributes::NoteRunStep(const TOKWbackup* step) { runStep_ = BoxStepSerial(step); }

void TOKWTextAttributes::EndRunsOvertaken() {
    if (!Typing && !Deleting) return;
    if (Typing && !(TParaCharPos{Box.Caret.ParaIndex, Box.Caret.CharIndex} == runAt_)) Typing = false;
    TOKWset* set = Box.GetHypertext();
    if (!set) return;  // no undo list: no steps to keep apart
    const std::uint64_t newest = BoxStepSerial(set->UndoList().NewestUndo());
    if (newest != 0 && newest == runStep_) return;
    Typing = false;
    Deleting = false;
}

// ---- questions ----

TOKWparag* TOKWTextAttributes::GetFontAt(TMyFont& font, std::int32_t& linkId, TFontWhich which) {
    linkId = -1;
    if (Box.Paragraphs.empty()) return nullptr;
    TParaCharPos start, end;
    Box.GetSelStart(start);
    Box.GetSelEnd(end);
    const TParaCharPos caret{Box.Caret.ParaIndex, Box.Caret.CharIndex};
    TParaCharPos pos;
    switch (which) {
        case fwBeforeCaret: pos = {caret.Para, caret.Char - 1}; break;
        case fwAtCaret: pos = caret; break;
        case fwAfterCaret: pos = {caret.Para, caret.Char + 1}; break;
        case fwBeforeSelStart: pos = {start.Para, start.Char - 1}; break;
        case fwSelStart: pos = start; break;
        case fwSelEnd: pos = end; break;
        case fwBeforeSelEnd: pos = {end.Para, end.Char - 1}; break;
        default: pos = caret; break;
    }
    if (pos.Para < 0 || pos.Para >= std::int32_t(Box.Paragraphs.size())) pos.Para = 0;
    TOKWparag& p = *Box.Paragraphs[std::size_t(pos.Para)];
    font = p.ParagraphFont();
    if (pos.Char >= 0 && pos.Char < std::int32_t(p.Chars.size())) linkId = p.Chars.LinkIdAt(std::size_t(pos.Char));
    if (pos.Char >= 0 && !p.Chars.empty()) {
        const std::int32_t r = p.RunIndexAt(std::min<std::int32_t>(pos.Char, std::int32_t(p.Chars.size()) - 1));
        if (r >= 0) font = p.RunFont(*p.Runs[std::size_t(r)]);
    }
    return &p;
}

void TOKWTextAttributes::GetSelectedText(std::string& text) {
    text.clear();
    if (!cmdkit::HasRealSelection(Box)) return;
    TParaCharPos s, e;
    cmdkit::SelectionEnds(Box, s, e);
    for (std::int32_t k = s.Para; k <= e.Para; ++k) {
        const std::string& t = Box.Paragraphs[std::size_t(k)]->Text;
        const std::size_t from = k == s.Para ? std::size_t(s.Char) : 0;
        const std::size_t to = k == e.Para ? std::size_t(e.Char) : t.size();
        if (to > from) text.append(t, from, to - from);
    }
}

std::string TOKWTextAttributes::GetSelectedText() {
    std::string text;
    GetSelectedText(text);
    return text;
}

bool TOKWTextAttributes::NoFormStartBefore() {
    if (Box.Paragraphs.empty()) return true;
    TParaCharPos s, e;
    cmdkit::SelectionEnds(Box, s, e);
    for (std::int32_t k = s.Para; k >= Box.FirstBodyIndex(); --k) {
        const TOKWparag& p = *Box.Paragraphs[std::size_t(k)];
        for (int i = (k == s.Para ? s.Char : int(p.Text.size())) - 1; i >= 0; --i) {
            const TOKWoggetto* obj = p.ObjectAt(i);
            if (obj && obj->Kind() == inizioForm) return false;
        }
    }
    return true;
}

// ---- pieces shared with the paste ----

namespace {

// Keeps only the run and object slots that the paragraph's records use.
void DropUnusedSlots(TOKWparag& p) {
    std::vector<bool> runUsed(p.Runs.size(), false), objUsed(p.Objects.size(), false);
    for (std::size_t i = 0; i < p.Chars.size(); ++i) {
        const TCharRec r = p.Chars[i];
        if (r.RunIndex >= 0 && std::size_t(r.RunIndex) < runUsed.size()) runUsed[std::size_t(r.RunIndex)] = true;
        if (r.ObjIndex >= 0 && std::size_t(r.ObjIndex) < objUsed.size()) objUsed[std::size_t(r.ObjIndex)] = true;
    }
    for (std::size_t i = 0; i < p.Runs.size(); ++i)
        if (!runUsed[i]) p.Runs[i].reset();
    for (std::size_t i = 0; i < p.Objects.size(); ++i)
        if (!objUsed[i]) p.Objects[i] = nullptr;
}

// Writes paragraphs [first, last] and reads them back: every record is
// measured again and the runs are normalised.
void Reread(TOKWbox& box, std::int32_t first, std::int32_t last) { box.RereadParagraphs(first, last); }

// Frees the runs and inline objects of records [from, to).
void FreeRecords(TOKWbox& box, TOKWparag& p, int from, int to) {
    to = std::min(to, int(p.Chars.size()));
    for (int i = std::max(from, 0); i < to; ++i) {
        TCharRec r = p.Chars[std::size_t(i)];
        if (r.RunIndex >= 0 && std::size_t(r.RunIndex) < p.Runs.size()) p.Runs[std::size_t(r.RunIndex)].reset();
        r.RunIndex = -1;
        if (r.ObjIndex >= 0 && std::size_t(r.ObjIndex) < p.Objects.size()) {
            FreeInlineObject(box, p.Objects[std::size_t(r.ObjIndex)]);
            p.Objects[std::size_t(r.ObjIndex)] = nullptr;
        }
        r.ObjIndex = -1;
        p.Chars.Set(std::size_t(i), r);
    }
}

void FreeParagraphObjects(TOKWbox& box, TOKWparag& p) { FreeRecords(box, p, 0, int(p.Chars.size())); }

// A paragraph without inline objects can be edited in place: measuring the
// changed characters again gives what a re-read would, without writing and
// reading the whole paragraph at every key.
bool EditableInPlace(const TOKWparag& p) {
    for (const TOKWoggetto* obj : p.Objects)
        if (obj) return false;
    return p.Chars.size() == p.Text.size() + 1;
}

void Erase(TOKWparag& p, int from, int to) {
    p.Text.erase(std::size_t(from), std::size_t(to - from));
    p.Chars.erase(std::size_t(from), std::size_t(to));
    p.SpellMarker.clear();
}

}  // namespace

void TOKWTextAttributes::SplitParagraph(TOKWbox& box, TParaCharPos at, const TMyFont& font) {
    if (box.Paragraphs.empty()) return;
    const std::int32_t k = std::clamp(at.Para, 0, std::int32_t(box.Paragraphs.size()) - 1);
    TOKWparag& p = *box.Paragraphs[std::size_t(k)];
    if (p.Chars.size() != p.Text.size() + 1) p.InitEmpty();
    const int c = std::clamp(at.Char, 0, int(p.Text.size()));

    auto q = std::make_unique<TOKWparag>(&box);
    q->Kind = p.Kind;
    q->Style.Assign(p.Style);
    q->Style.SetColor(font.Color);
    q->Style.SetName(font.Name);
    q->Style.SetSize(font.Size);
    q->Style.SetStyle(font.Style);
    q->Style.SetPosition(font.Position);
    q->Style.Font.Assign(q->Style);

    // The end record of the first half loses its run; the second half takes
    // over the records from c on with the runs and objects they use.
    p.Chars.SetRunIndex(p.Chars.size() - 1, -1);
    q->Text = p.Text.substr(std::size_t(c));
    q->Chars.assign(p.Chars, std::size_t(c), p.Chars.size());
    for (const auto& run : p.Runs) {
        if (!run) {
            q->Runs.emplace_back();
            continue;
        }
        auto copy = std::make_unique<TOKWFontStyle>(*run);
        q->Runs.push_back(std::move(copy));
    }
    q->Objects = p.Objects;
    TCharRec end = p.Chars.back();
    end.RunIndex = -1;
    end.ObjIndex = -1;
    p.Text.erase(std::size_t(c));
    p.Chars.erase(std::size_t(c), p.Chars.size());
    p.Chars.push_back(end);
    p.SpellMarker.clear();
    q->SpellMarker.clear();
    DropUnusedSlots(p);
    DropUnusedSlots(*q);
    q->Top = p.Bottom + 1;
    q->Bottom = p.Bottom;
    box.Paragraphs.insert(box.Paragraphs.begin() + (k + 1), std::move(q));
    Reread(box, k, k + 1);
}

void TOKWTextAttributes::JoinWithNext(TOKWbox& box, std::int32_t index) {
    const std::int32_t n = std::int32_t(box.Paragraphs.size());
    if (index < 0 || index + 1 >= n) return;
    TMemoryStream stream;
    box.Paragraphs[std::size_t(index)]->WriteTagged(stream, wmInEditor);
    box.Paragraphs[std::size_t(index + 1)]->WriteTagged(stream, wmContinuation);
    const char zero = 0;
    stream.Write(&zero, 1);
    const std::uint8_t kind = box.Paragraphs[std::size_t(index)]->Kind;
    const std::int32_t top = box.Paragraphs[std::size_t(index)]->Top;
    const std::int32_t bottom = box.Paragraphs[std::size_t(index + 1)]->Bottom;
    box.Paragraphs.erase(box.Paragraphs.begin() + index, box.Paragraphs.begin() + index + 2);
    auto joined = std::make_unique<TOKWparag>(&box);
    joined->Kind = kind;
    stream.SetPosition(0);
    box.BeginUpdate();
    joined->ReadTagged(stream, wmInEditor);
    box.EndUpdate();
    joined->Top = top;
    joined->Bottom = bottom;
    box.Paragraphs.insert(box.Paragraphs.begin() + index, std::move(joined));
}

// ---- deleting ----

void TOKWTextAttributes::DeleteSelectionRange(TParaCharPos s, TParaCharPos e) {
    TMyFont endFont;
    std::int32_t link = -1;
    GetFontAt(endFont, link, fwSelEnd);
    const auto giveEndRun = [&](TOKWparag& p, int index) {
        if (index < int(p.Chars.size()) && p.Chars.RunIndexAt(std::size_t(index)) < 0)
            p.Chars.SetRunIndex(std::size_t(index), cmdkit::NewRun(p, endFont));
    };

    const std::int32_t top = Box.Paragraphs[std::size_t(s.Para)]->Top;
    const std::int32_t oldBottom = Box.Paragraphs[std::size_t(e.Para)]->Bottom + 1;
    std::int32_t lastLaid = s.Para;

    if (s.Para == e.Para) {
        TOKWparag& p = *Box.Paragraphs[std::size_t(s.Para)];
        // In place when the text after the deletion keeps its font by itself
        // (a run of its own starts there, or nothing follows).
        const bool inPlace = EditableInPlace(p) && e.Char <= int(p.Text.size()) &&
                             (e.Char == int(p.Text.size()) || p.Chars.RunIndexAt(std::size_t(e.Char)) >= 0);
        const bool hadMarks = !p.SpellMarker.empty();
        FreeRecords(Box, p, s.Char, e.Char);
        if (inPlace) {
            Erase(p, s.Char, e.Char);
            p.MeasureAgain(s.Char, s.Char + 1);
            const TParaEdit edit{s.Char, std::min(s.Char + 1, int(p.Text.size())), s.Char - e.Char, !hadMarks};
            Box.LayoutRange({s.Para, 0}, {s.Para, 0}, top, oldBottom, false, &edit);
            Box.SetSelectionInRun(s, s);
            Box.SelectionShown = false;
            Box.CaretShown = true;
            return;
        }
        giveEndRun(p, e.Char);
        Erase(p, s.Char, e.Char);
    } else {
        TOKWparag& first = *Box.Paragraphs[std::size_t(s.Para)];
        TOKWparag& last = *Box.Paragraphs[std::size_t(e.Para)];
        FreeRecords(Box, first, s.Char, int(first.Text.size()));
        Erase(first, s.Char, int(first.Text.size()));
        first.Chars.SetRunIndex(first.Chars.size() - 1, -1);
        FreeRecords(Box, last, 0, e.Char);
        Erase(last, 0, e.Char);
        giveEndRun(last, 0);
        for (std::int32_t k = e.Para - 1; k > s.Para; --k) {
            FreeParagraphObjects(Box, *Box.Paragraphs[std::size_t(k)]);
            Box.Paragraphs.erase(Box.Paragraphs.begin() + k);
        }
        const std::int32_t next = s.Para + 1;
        TOKWparag& firstNow = *Box.Paragraphs[std::size_t(s.Para)];
        if (Box.IsTableParagraph(next) && e.Char == 0 && !firstNow.Text.empty()) {
            // A table stays in a paragraph of its own.
            lastLaid = next;
        } else if (firstNow.Text.empty()) {
            Box.Paragraphs[std::size_t(next)]->Top = firstNow.Top;
            Box.Paragraphs.erase(Box.Paragraphs.begin() + s.Para);
        } else {
            JoinWithNext(Box, s.Para);
        }
    }
    Reread(Box, s.Para, lastLaid);
    Box.LayoutRange({s.Para, 0}, {lastLaid, 0}, top, oldBottom, false);
    Box.SetSelectionInRun(s, s);
    Box.SelectionShown = false;
    Box.CaretShown = true;
}

const TOKWbackup* TOKWTextAttributes::DeleteSelection() {
    Typing = false;
    ClearPending();
    EndRunsOvertaken();
    TBoxLock lock(Box);
    // Nothing selected: nothing to delete, and nothing worth a message.
    if (!cmdkit::HasRealSelection(Box)) return nullptr;
    TParaCharPos s, e;
    cmdkit::SelectionEnds(Box, s, e);
    const bool onObject = Box.Paragraphs[std::size_t(s.Para)]->HasObjectAt(s.Char);
    // A deletion that joins paragraphs is a step of its own: the run's step
    // keeps only the paragraph where the run began.
    const bool joins = s.Para != e.Para;
    // A deletion goes on with the run only where the last one left the
    // caret: Delete takes the character after it, BackSpace the one before.
    if (Deleting && !(s == runAt_ || e == runAt_)) Deleting = false;
    if (!Deleting || onObject || joins) {
        Box.SetSelection(s, e);
        NoteRunStep(
            TcancelBackup::Create(Box, bmUndo, onObject ? caption::ObjectDeletion : caption::SelectionDeletion));
    }
    Deleting = !onObject;
    const std::size_t before = Box.Paragraphs.size();
    DeleteSelectionRange(s, e);
    runAt_ = s;
    // How many paragraphs stand where the selection was: one, or two when a
    // table paragraph stayed apart from the text before it.
    auto* step =
        dynamic_cast<TcancelBackup*>(Box.GetHypertext() ? Box.GetHypertext()->UndoList().NewestUndo() : nullptr);
    if (step && step->SavedStart == s && step->RemainingCount == 1)
        step->RemainingCount = std::max<std::int32_t>(
            1, std::int32_t(Box.Paragraphs.size()) - std::int32_t(before) + (e.Para - s.Para + 1));
    // The newest step holds the deletion when it is this run's (just made or
    // gone on with); with no chain nothing was recorded.
    return step && runStep_ != 0 && step->Serial == runStep_ ? step : nullptr;
}

bool TOKWTextAttributes::ReplaceSelection(const std::string& text) {
    Typing = false;
    ClearPending();
    TBoxLock lock(Box);
    if (!cmdkit::HasRealSelection(Box)) return false;
    const std::string t = WithoutControlBytes(text);
    TParaCharPos s, e;
    cmdkit::SelectionEnds(Box, s, e);
    if (s.Para != e.Para) {
        // Refused before a step is recorded: an undo step that changes
        // nothing would only confuse.
        ShowInfo("This command is not available for words that do not lie wholly within one paragraph.");
        return false;
    }
    CoverReplacement(s, t);
    TOKWparag& p = *Box.Paragraphs[std::size_t(s.Para)];
    const int oldLen = e.Char - s.Char;
    const int newLen = int(t.size());
    // In place when no run of its own begins inside what goes (nor at its
    // start, when nothing takes its place): the new characters take the
    // format of the old ones and the text after keeps its own, so measuring
    // them again gives what a re-read would. A Replace all over a long
    // paragraph then costs each place its own characters, not the whole
    // paragraph written, read back and laid out again.
    bool inPlace = EditableInPlace(p) && e.Char <= int(p.Text.size());
    for (int i = newLen > 0 ? s.Char + 1 : s.Char; inPlace && i < e.Char; ++i)
        inPlace = p.Chars.RunIndexAt(std::size_t(i)) < 0;
    if (inPlace) {
        const bool hadMarks = !p.SpellMarker.empty();
        if (newLen < oldLen) {
            p.Chars.erase(std::size_t(s.Char + newLen), std::size_t(e.Char));
        } else if (newLen > oldLen) {
            TCharRec rec;
            rec.LinkId = e.Char > 0 ? p.Chars.LinkIdAt(std::size_t(e.Char - 1)) : -1;
            p.Chars.insert(std::size_t(e.Char), std::size_t(newLen - oldLen), rec);
        }
        p.Text.replace(std::size_t(s.Char), std::size_t(oldLen), t);
        p.SpellMarker.clear();
        const int end = std::min(s.Char + newLen + 1, int(p.Text.size()));
        p.MeasureAgain(s.Char, end);
        Box.LayoutEditedParagraph(s.Para, TParaEdit{s.Char, end, newLen - oldLen, !hadMarks});
        Box.SetSelection(s, {s.Para, s.Char + newLen});
        return true;
    }
    if (newLen < oldLen) {
        TMyFont endFont;
        std::int32_t link = -1;
        GetFontAt(endFont, link, fwSelEnd);
        FreeRecords(Box, p, s.Char + newLen, e.Char);
        if (p.Chars.RunIndexAt(std::size_t(e.Char)) < 0)
            p.Chars.SetRunIndex(std::size_t(e.Char), cmdkit::NewRun(p, endFont));
        p.Chars.erase(std::size_t(s.Char + newLen), std::size_t(e.Char));
    } else if (newLen > oldLen) {
        TCharRec rec;
        rec.LinkId = e.Char > 0 ? p.Chars.LinkIdAt(std::size_t(e.Char - 1)) : -1;
        p.Chars.insert(std::size_t(e.Char), std::size_t(newLen - oldLen), rec);
    }
    p.Text = p.Text.substr(0, std::size_t(s.Char)) + t + p.Text.substr(std::size_t(e.Char));
    p.SpellMarker.clear();
    Reread(Box, s.Para, s.Para);
    Box.LayoutParagraphs(s.Para, s.Para);
    Box.SetSelection(s, {s.Para, s.Char + newLen});
    return true;
}

void TOKWTextAttributes::CoverReplacement(const TParaCharPos& s, const std::string& text) {
    TOKWset* set = Box.GetHypertext();
    const bool covered = set && replaceStep_ != 0 && set->UndoList().NewestInOpenCommand() &&
                         BoxStepSerial(set->UndoList().NewestUndo()) == replaceStep_ && replacePara_ == s.Para &&
                         replaceCount_ == Box.Paragraphs.size();
    if (!covered) {
        replaceStep_ = BoxStepSerial(TboBackup::Create(Box, bmUndo, caption::ReplaceSelection + text));
        replacePara_ = s.Para;
        replaceCount_ = Box.Paragraphs.size();
    }
}

int TOKWTextAttributes::ReplaceSelectionAndFollowing(const std::string& word, const std::string& text,
                                                     TRvSearchTypes options) {
    Typing = false;
    ClearPending();
    TBoxLock lock(Box);
    if (word.empty() || !cmdkit::HasRealSelection(Box)) return 0;
    const std::string t = WithoutControlBytes(text);
    TParaCharPos s, e;
    cmdkit::SelectionEnds(Box, s, e);
    if (s.Para != e.Para || s.Para < 0 || s.Para >= std::int32_t(Box.Paragraphs.size())) return 0;
    TOKWparag& p = *Box.Paragraphs[std::size_t(s.Para)];
    const int oldLen = int(word.size());
    const int newLen = int(t.size());
    if (e.Char - s.Char != oldLen || !EditableInPlace(p) || e.Char > int(p.Text.size())) return 0;
    // Only a place the search finds there: any other selection is replaced alone.
    if (FindInText(p.Text, word, s.Char + 1, options) != s.Char + 1) return 0;
    // As ReplaceSelection decides for each place: no run of its own begins
    // inside what goes (nor at its start, when nothing takes its place).
    const auto inPlace = [&](int start) {
        for (int i = newLen > 0 ? start + 1 : start; i < start + oldLen; ++i)
            if (p.Chars.RunIndexAt(std::size_t(i)) >= 0) return false;
        return true;
    };
    std::vector<int> places = PlacesReplacedInTurn(p.Text, word, t, s.Char, options);
    const auto stop = std::find_if_not(places.begin(), places.end(), inPlace);
    places.erase(stop, places.end());
    if (places.empty()) return 0;
    CoverReplacement(s, t);

    // The paragraph is written once: what lies between the places is copied,
    // each place takes the new characters with the records of the old ones
    // (a longer replacement continues the link of the last one), and only
    // the new characters are measured again.
    const std::size_t newSize =
        p.Text.size() + places.size() * std::size_t(newLen) - places.size() * std::size_t(oldLen);
    std::string out;
    out.reserve(newSize);
    TCharRecs recs;
    recs.reserve(newSize + 1);
    std::vector<int> starts;
    starts.reserve(places.size());
    const int kept = std::min(oldLen, newLen);
    std::size_t cursor = 0;
    for (const int place : places) {
        const auto at = std::size_t(place);
        out.append(p.Text, cursor, at - cursor);
        for (std::size_t i = cursor; i < at; ++i) recs.push_back(p.Chars[i]);
        starts.push_back(int(out.size()));
        out += t;
        for (std::size_t i = at; i < at + std::size_t(kept); ++i) recs.push_back(p.Chars[i]);
        if (newLen > oldLen) {
            TCharRec rec;
            rec.LinkId = p.Chars.LinkIdAt(at + std::size_t(oldLen) - 1);
            recs.insert(recs.size(), std::size_t(newLen - oldLen), rec);
        }
        cursor = at + std::size_t(oldLen);
    }
    out.append(p.Text, cursor, std::string::npos);
    for (std::size_t i = cursor; i < p.Chars.size(); ++i) recs.push_back(p.Chars[i]);
    const bool hadMarks = !p.SpellMarker.empty();
    p.Text = std::move(out);
    p.Chars = std::move(recs);
    p.SpellMarker.clear();
    const int size = int(p.Text.size());
    for (const int start : starts) p.MeasureAgain(start, std::min(start + newLen + 1, size));
    const int end = std::min(starts.back() + newLen + 1, size);
    const int delta = (newLen - oldLen) * int(places.size());
    Box.LayoutEditedParagraph(s.Para, TParaEdit{starts.front(), end, delta, !hadMarks});
    Box.SetSelection({s.Para, starts.back()}, {s.Para, starts.back() + newLen});
    return int(places.size());
}

// ---- inserting ----

const TOKWbackup* TOKWTextAttributes::InsertParagraphBreak() {
    const TOKWbackup* deletion = cmdkit::HasRealSelection(Box) ? DeleteSelection() : nullptr;
    if (Box.Paragraphs.empty()) {
        auto p = std::make_unique<TOKWparag>(&Box);
        p->InitEmpty();
        Box.Paragraphs.push_back(std::move(p));
    }
    TboBackup* step = TboBackup::Create(Box, bmUndo, caption::ParagraphInsertion);
    JoinCommandSteps(deletion, step);
    // A format chosen for the next character (italic switched off after the
    // last word) outlives the break: it is the format of the paragraph the
    // break opens at the end of the text, and elsewhere still waits for the
    // next character.
    const struct {
        bool color, size, name, style, position;
    } pending{HasPendingColor, HasPendingSize, HasPendingName, HasPendingStyle, HasPendingPosition};
    EndRuns();
    TBoxLock lock(Box);
    TParaCharPos c{std::max(Box.Caret.ParaIndex, 0), std::max(Box.Caret.CharIndex, 0)};
    c.Para = std::min<std::int32_t>(c.Para, std::int32_t(Box.Paragraphs.size()) - 1);
    c.Char = std::min<std::int32_t>(c.Char, std::int32_t(Box.Paragraphs[std::size_t(c.Para)]->Text.size()));
    std::int32_t link = -1;
    GetFontAt(WorkFont, link, fwBeforeCaret);
    if (c.Char == std::int32_t(Box.Paragraphs[std::size_t(c.Para)]->Text.size())) {
        // The values stay as they were; only their flags were cleared.
        if (pending.color) WorkFont.Color = PendingColor;
        if (pending.size) WorkFont.Size = PendingSize;
        if (pending.name) WorkFont.Name = PendingName;
        if (pending.style) WorkFont.Style = PendingStyle;
        if (pending.position) WorkFont.Position = PendingPosition;
    } else {
        HasPendingColor = pending.color;
        HasPendingSize = pending.size;
        HasPendingName = pending.name;
        HasPendingStyle = pending.style;
        HasPendingPosition = pending.position;
    }
    const std::int32_t top = Box.Paragraphs[std::size_t(c.Para)]->Top;
    const std::int32_t bottom = Box.Paragraphs[std::size_t(c.Para)]->Bottom + 1;
    SplitParagraph(Box, c, WorkFont);
    Box.LayoutRange(c, {c.Para + 1, 0}, top, bottom, false);
    Box.SetSelection({c.Para + 1, 0}, {c.Para + 1, 0});
    Box.SelectionShown = false;
    Box.CaretShown = true;
    if (step) step->SetNewRange(c, {c.Para + 1, 0});
    return step ? step : deletion;
}

bool TOKWTextAttributes::InsertChar(unsigned char ch) {
    if (ch < 32) return true;  // control bytes are no characters of the text
    if (Box.KeepCaretInBody()) Typing = false;
    EndRunsOvertaken();
    Deleting = false;
    bool started = false;
    // A selection made while the run went on, by code that placed it without
    // ending the run, ends it too: the character replaces the selection in a
    // step of its own.
    if (Typing && cmdkit::HasRealSelection(Box)) Typing = false;
    // The step this key recorded last: the deleted selection, the paragraph
    // break before a table. The typing step finishes the same command.
    const TOKWbackup* previous = nullptr;
    if (!Typing) {
        if (cmdkit::HasRealSelection(Box)) previous = DeleteSelection();
        started = true;
    }
    if (Box.Paragraphs.empty()) {
        auto p = std::make_unique<TOKWparag>(&Box);
        p->InitEmpty();
        Box.Paragraphs.push_back(std::move(p));
        Box.SetSelectionInRun({0, 0}, {0, 0});
    }
    if (Box.IsTableParagraph(std::max(Box.Caret.ParaIndex, 0))) {
        const bool atStart = Box.Caret.CharIndex <= 0;
        const TOKWbackup* paragraphBreak = InsertParagraphBreak();
        JoinCommandSteps(previous, paragraphBreak);
        previous = paragraphBreak;
        if (atStart) Box.CaretLeft();
    }
    // The run begins only now: the paragraph break above ends every run, and
    // the word typed after it must go on in this key's step.
    if (started) {
        Typing = true;
        const TboBackup* step = TboBackup::Create(Box, bmUndo, caption::TextInsertion);
        JoinCommandSteps(previous, step);
        NoteRunStep(step);
    }

    TBoxLock lock(Box);
    const std::int32_t k = std::clamp(Box.Caret.ParaIndex, 0, std::int32_t(Box.Paragraphs.size()) - 1);
    TOKWparag& p = *Box.Paragraphs[std::size_t(k)];
    if (p.Chars.size() != p.Text.size() + 1) p.InitEmpty();
    const int c = std::clamp(Box.Caret.CharIndex, 0, int(p.Text.size()));
    std::int32_t link = -1;
    GetFontAt(WorkFont, link, fwBeforeCaret);

    TCharRec rec;
    rec.LinkId = c > 0 ? p.Chars.LinkIdAt(std::size_t(c - 1)) : -1;
    if (HasPending()) {
        TMyFont changed = WorkFont;
        if (HasPendingColor) changed.Color = PendingColor;
        if (HasPendingSize) changed.Size = PendingSize;
        if (HasPendingName) changed.Name = PendingName;
        if (HasPendingStyle) changed.Style = PendingStyle;
        if (HasPendingPosition) changed.Position = PendingPosition;
        rec.RunIndex = cmdkit::NewRun(p, changed);
        // The text after the new character keeps its format.
        if (p.Chars.RunIndexAt(std::size_t(c)) < 0) p.Chars.SetRunIndex(std::size_t(c), cmdkit::NewRun(p, WorkFont));
        ClearPending();
    }

    if (AutoEngQuote && (ch == '"' || ch == '\'')) {
        const unsigned char before = c > 0 ? static_cast<unsigned char>(p.Text[std::size_t(c - 1)]) : 0;
        const bool opening = c == 0 || before == ' ' || before == 0x92 || before == 0x94;
        if (ch == '"')
            ch = opening ? 0x93 : 0x94;
        else
            ch = opening ? 0x91 : 0x92;
    }
    const bool inPlace = rec.RunIndex < 0 && EditableInPlace(p);
    const bool hadMarks = !p.SpellMarker.empty();
    p.Text.insert(std::size_t(c), 1, static_cast<char>(ch));
    p.Chars.insert(std::size_t(c), rec);
    p.SpellMarker.clear();
    const TParaCharPos caret{k, c};
    if (inPlace) {
        // The new character and the one after it (its kerning changed).
        p.MeasureAgain(c, c + 2);
        Box.LayoutEditedParagraph(k, TParaEdit{c, std::min(c + 2, int(p.Text.size())), 1, !hadMarks});
    } else {
        Reread(Box, k, k);
        Box.LayoutParagraphs(k, k);
    }
    Box.SetSelectionInRun(caret, caret);
    Box.SelectionShown = false;
    Box.CaretShown = true;
    // The caller moves the caret past the character.
    runAt_ = {k, c + 1};
    return true;
}

bool TOKWTextAttributes::InsertObject(TOKWoggetto* obj, bool focusWhenPlaced) {
    EndRuns();
    if (!obj) return true;
    Box.KeepCaretInBody();
    // The paragraph breaks made room for a table are part of the insertion:
    // one undo step takes them away with the object.
    std::optional<TUndoGroup> oneStep;
    if (TOKWset* set = Box.GetHypertext()) oneStep.emplace(set->UndoList(), caption::ObjectInsertion);
    if (cmdkit::HasRealSelection(Box)) DeleteSelection();
    if (obj->Kind() == tabellaHtml) {
        Box.SetModified();
        if (Box.Paragraphs.empty() || Box.Caret.ParaIndex < 0 ||
            Box.Caret.ParaIndex >= std::int32_t(Box.Paragraphs.size())) {
            ShowError("err");
            // The object was handed over to be placed: one nobody keeps
            // goes, rather than being lost.
            TOKWtesto* text = Box.WorkingText();
            const bool kept = obj->Registered() || (text && text->Holds(obj)) ||
                              (Box.Page && std::any_of(Box.Page->keptObjects.begin(), Box.Page->keptObjects.end(),
                                                       [obj](const auto& o) { return o.get() == obj; }));
            if (!kept) delete obj;
            return true;
        }
        if (Box.Caret.CharIndex > 0) InsertParagraphBreak();
        if (!Box.Paragraphs[std::size_t(Box.Caret.ParaIndex)]->Text.empty()) {
            InsertParagraphBreak();
            Box.CaretLeft();
        }
    }
    if (Box.Paragraphs.empty()) {
        auto p = std::make_unique<TOKWparag>(&Box);
        p->InitEmpty();
        Box.Paragraphs.push_back(std::move(p));
        Box.SetSelection({0, 0}, {0, 0});
    }
    TboBackup::Create(Box, bmUndo, caption::ObjectInsertion);
    {
        TBoxLock lock(Box);
        if (Box.IsTableParagraph(std::max(Box.Caret.ParaIndex, 0))) {
            const bool atStart = Box.Caret.CharIndex <= 0;
            InsertParagraphBreak();
            if (atStart) Box.CaretLeft();
        }
        const std::int32_t k = std::clamp(Box.Caret.ParaIndex, 0, std::int32_t(Box.Paragraphs.size()) - 1);
        TOKWparag& p = *Box.Paragraphs[std::size_t(k)];
        if (p.Chars.size() != p.Text.size() + 1) p.InitEmpty();
        const int c = std::clamp(Box.Caret.CharIndex, 0, int(p.Text.size()));

        // The page keeps the object; its visual goes into the page's registry.
        if (!obj->Hypertext()) obj->SetHypertext(Box.GetHypertext());
        if (Box.Page && !obj->Registered()) {
            if (TOKWtesto* text = Box.WorkingText())
                text->AdoptObject(std::unique_ptr<TOKWoggetto>(obj));
            else if (std::none_of(Box.Page->keptObjects.begin(), Box.Page->keptObjects.end(),
                                  [obj](const auto& o) { return o.get() == obj; }))
                Box.Page->keptObjects.emplace_back(obj);
        }
        if (!obj->Visual()) {
            static TControlHost detached;
            auto* host = dynamic_cast<TControlHost*>(Box.Page);
            obj->CreateVisual(host ? host : &detached);
        }
        if (TObjectControl* visual = obj->Visual()) {
            TOKWundoIndiciList* registry = Box.UndoIndices();
            if (registry && (visual->ControlIndex() < 0 || registry->Get(visual->ControlIndex()) != visual)) {
                const std::int32_t index = registry->Add(visual);
                visual->SetControlIndex(index);
            }
        }
        if (IInlineControl* inl = InlineControlOf(obj)) inl->AttachTo(Box);

        TCharRec rec;
        rec.LinkId = c > 0 ? p.Chars.LinkIdAt(std::size_t(c - 1)) : -1;
        rec.ObjIndex = std::int32_t(p.Objects.size());
        p.Objects.push_back(obj);
        p.Text.insert(std::size_t(c), 1, ' ');
        p.Chars.insert(std::size_t(c), rec);
        p.SpellMarker.clear();
        const TParaCharPos caret{k, c};
        Reread(Box, k, k);
        Box.LayoutParagraphs(k, k);
        Box.SetSelection(caret, caret);
        Box.SelectionShown = false;
    }
    obj->FocusWhenPlaced = focusWhenPlaced;
    return true;
}

namespace {

// A new paragraph at k with the style of the paragraph there and the font
// given, holding text whose every character carries the link.
void InsertLinkedParagraph(TOKWbox& box, std::int32_t k, const TMyFont& font, const std::string& text,
                           std::int32_t linkId, float extraIndentMm) {
    const TOKWparag& model = *box.Paragraphs[std::size_t(k)];
    auto q = std::make_unique<TOKWparag>(&box);
    q->Kind = model.Kind;
    q->Style.Assign(model.Style);
    q->Style.SetColor(font.Color);
    q->Style.SetName(font.Name);
    q->Style.SetSize(font.Size);
    q->Style.SetStyle(font.Style);
    q->Style.SetPosition(font.Position);
    q->Style.Font.Assign(q->Style);
    if (extraIndentMm > 0) {
        const TUnitOfMeasure unit = q->Style.GetUnit();
        q->Style.SetLeftIndent(q->Style.GetLeftIndent() + ConvertUnit(umMillimeters, unit, extraIndentMm));
    }
    q->Text = WithoutControlBytes(text);
    TCharRec rec;
    rec.LinkId = linkId;
    q->Chars.assign(q->Text.size() + 1, rec);
    q->Top = model.Top;
    q->Bottom = model.Top - 1;
    box.Paragraphs.insert(box.Paragraphs.begin() + k, std::move(q));
}

// The link id of a list item's object: for the whole page the object's own
// id; otherwise a new special link of the page text that jumps to the object
// (for a named frame in the target window, "ondix_default" when none is named).
std::int32_t LinkToObject(TOKWbox& box, TOKWoggetto& object, TLinkListTarget mode, const std::string& target) {
    if (mode == TLinkListTarget::WholePage) return object.GetId();
    TOKWset* set = box.GetHypertext();
    TOKWtesto* pageText = box.WorkingText();
    // Without a page text there is nothing to hold the special link.
    if (!set || !pageText) return -1;
    auto special = std::make_unique<TOKWoggetto>();
    special->SetHypertext(set);
    special->SetKind(speclink);
    special->Release();
    special->InitNew();
    auto& r = special->Rec();
    r.Set<rec::slink::Action>(status::slink::ShowPage);
    r.Set<rec::slink::Target>(object.IsContainedIn(pageText));
    // The page alone, in the frame that shows the list or in the named one;
    // a released record leaves the jump kind unset, and such a link leads
    // nowhere.
    r.Set<rec::slink::Anchor>(-1);
    r.Set<rec::slink::TargetKind>(0);
    r.Set<rec::slink::OpenMode>(0);
    r.SetStr<rec::slink::WindowName>("");
    if (mode == TLinkListTarget::NamedFrame) {
        r.SetStr<rec::slink::WindowName>((target.empty() ? std::string("ondix_default") : target).substr(0, 19));
        r.Set<rec::slink::OpenMode>(1);
    }
    // The page text lists it as a local object and owns it from here on.
    return special.release()->IsContainedIn(pageText);
}

}  // namespace

namespace {

// One paragraph of InsertTextParagraph or InsertLinkList.
struct TNewParagraph {
    std::string text;
    std::int32_t linkId = -1;
    float extraIndentMm = 0;
};

// The frame of both: a paragraph break (its own step), the step "Paragraph
// insertion", then the paragraphs `make` answers inserted before the caret
// paragraph, selected with their ends.
void InsertParagraphs(TOKWTextAttributes& t, const std::function<std::vector<TNewParagraph>()>& make) {
    TOKWbox& box = t.Box;
    const TOKWbackup* paragraphBreak = t.InsertParagraphBreak();
    TboBackup* step = TboBackup::Create(box, bmUndo, caption::ParagraphInsertion);
    JoinCommandSteps(paragraphBreak, step);
    t.EndRuns();
    TBoxLock lock(box);
    const std::int32_t k = std::clamp(box.Caret.ParaIndex, 0, std::int32_t(box.Paragraphs.size()) - 1);
    std::int32_t link = -1;
    t.GetFontAt(t.WorkFont, link, fwBeforeCaret);
    const std::int32_t top = box.Paragraphs[std::size_t(k)]->Top;
    const std::int32_t bottom = box.Paragraphs[std::size_t(k)]->Bottom + 1;
    std::int32_t count = 0;
    for (const TNewParagraph& item : make()) {
        InsertLinkedParagraph(box, k + count, t.WorkFont, item.text, item.linkId, item.extraIndentMm);
        ++count;
    }
    if (count > 0) box.RereadParagraphs(k, k + count - 1);
    box.LayoutRange({k, 0}, {k + count, 0}, top, bottom, false);
    box.SetSelection({k, 0}, {k + count, 0});
    if (step) step->SetNewRange({k, 0}, {k + count, 0});
}

}  // namespace

void TOKWTextAttributes::InsertTextParagraph(const std::string& text, std::int32_t linkId) {
    InsertParagraphs(*this, [&] { return std::vector<TNewParagraph>{{text, linkId, 0}}; });
}

void TOKWTextAttributes::InsertLinkList(const std::vector<std::pair<std::string, TOKWoggetto*>>& list,
                                        TLinkListTarget mode, const std::string& target) {
    InsertParagraphs(*this, [&] {
        std::vector<TNewParagraph> items;
        for (const auto& [entry, object] : list) {
            TNewParagraph item;
            int level = 0;
            item.text = entry;
            const std::size_t dot = entry.find('.');
            if (dot != std::string::npos) {
                const std::string number = entry.substr(0, dot);
                if (!number.empty() && number.size() < 6 &&
                    std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    level = std::stoi(number);
                item.text = entry.substr(dot + 1);
            }
            if (level > 1) item.extraIndentMm = float(level - 1) * 10.0f;
            if (object) {
                item.text = object->GetName();
                item.linkId = LinkToObject(Box, *object, mode, target);
            }
            items.push_back(std::move(item));
        }
        return items;
    });
}

}  // namespace tavora
