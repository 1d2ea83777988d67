// Painting a text box onto any QPainter: background, table and cell borders,
// numbering, text in groups, selection highlight, inline objects and the
// marks of misspelt words. Painting reads the layout; it never changes the
// widths layout computed, so what is hit-tested is what was laid out.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QBrush>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include "editor/uOKWbox.h"
#include "foundation/CodePage.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

QColor ToQColor(TColor c) {
    // System colours (high byte set) stand for the window text colour here.
    if (c & 0xFF000000u) return QColor(0, 0, 0);
    // The low byte is red, the next green, the third blue: 0x00FF8000 gives red 0, green 128, blue
    // 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A box without a Hypertext takes its colours from the current environment, so callers need no
// null check.
const Environment& EnvOf(const TOKWbox& box) { return box.Hypertext ? box.Hypertext->Env() : CurrentEnvironment(); }

// Two passes of opposite diagonals make a cross-hatch. The pattern brushes fill only their lines,
// so whatever was painted before shows through the gaps, and NoPen keeps an outline off the
// rectangle.
void Hatch(QPainter& painter, const QRect& r, const Environment& env) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(ToQColor(env.buttonHighlight), Qt::FDiagPattern));
    painter.drawRect(r);
    painter.setBrush(QBrush(ToQColor(env.buttonShadow), Qt::BDiagPattern));
    painter.drawRect(r);
    painter.restore();
}

// Strict order by paragraph, then character. Equal positions give false, and the half-open
// selection test in Paint relies on that.
bool Before(std::int32_t pa, std::int32_t ca, std::int32_t pb, std::int32_t cb) {
    return pa < pb || (pa == pb && ca < cb);
}

QString Unicode(std::string_view bytes, int codePage) { return ToUnicode(bytes, codePage); }

}  // namespace

// What painting learnt of the box's fonts and words: the Qt font of each
// font id, and per font and word its width as the measurer gives it and its
// shaped glyphs. Shaping is most of the cost of drawing text; a keystroke
// repaints lines whose words were shaped for the paint before.
class TPaintCache {
public:
    // An entry is filled in two steps: Of() sets the width, Shaped() the rest. Empty runs with
    // shaped set are normal for a word that has drawAsText.
    struct Word {
        std::int32_t width = 0;
        bool shaped = false;
        bool drawAsText = false;  // underlined or struck out: the painter draws those lines itself
        double ascent = 0;
        QList<QGlyphRun> runs;
    };

    // Forgets everything when the box measures with another measurer.
    void Use(ITextMeasurer& measurer) {
        // Font ids and widths mean something only to the measurer that gave them, so a change of
        // its address drops both maps and the count together.
        if (measurer_ == &measurer) return;
        fonts_.clear();
        words_.clear();
        wordCount_ = 0;
        measurer_ = &measurer;
    }
    const QFont& Font(TFontId id) {
        auto it = fonts_.find(id);
        if (it == fonts_.end()) it = fonts_.emplace(id, ToQFont(measurer_->KeyOf(id))).first;
        return it->second;
    }
    // The word's entry with its width; shaped on first use through Shaped().
    Word& Of(TFontId id, int codePage, std::string_view bytes) {
        // The font id fills the upper 32 bits and the code page the lower: font 3 with code page
        // 1252 is (3 << 32) | 1252. The casts to 32 unsigned bits keep a negative code page from
        // spreading its sign into the font's half.
        auto& words = words_[(std::uint64_t(std::uint32_t(id)) << 32) | std::uint32_t(codePage)];
        auto it = words.find(bytes);
        if (it != words.end()) return it->second;
        // The count runs over all fonts together. Clearing destroys the inner map that words
        // refers to, so the lookup starts again from the top instead of going on with it. It also
        // ends the life of Word references given out earlier: a caller must finish with one word
        // before it asks for the next.
        if (++wordCount_ > kMaxWords) {
            // A bound, not a policy: a box of very many distinct words starts afresh.
            words_.clear();
            wordCount_ = 1;
            return Of(id, codePage, bytes);
        }
        Word word;
        word.width = measurer_->TextWidth(id, bytes);
        // The key is a copy, because bytes points into the paragraph's text, which may change
        // while the entry lives on.
        return words.emplace(std::string(bytes), std::move(word)).first->second;
    }
    // The font, code page and bytes must be those the entry was fetched with by Of(), since the
    // entry itself does not hold them and a mismatch would store the wrong glyphs for good.
    const Word& Shaped(Word& word, TFontId id, int codePage, std::string_view bytes) {
        if (word.shaped) return word;
        // Set before the work, so that a word with drawAsText, which leaves just below without
        // glyphs, is not examined again at the next paint.
        word.shaped = true;
        const QFont& font = Font(id);
        word.drawAsText = font.underline() || font.strikeOut() || font.overline();
        if (word.drawAsText) return word;
        QTextLayout layout(Unicode(bytes, codePage), font);
        QTextOption option;
        // Only one line is created, so wrapping must be off for that line to take the whole word,
        // blanks or no.
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // Glyph positions count from the top of the layout, not from the baseline. Paint subtracts
        // this ascent: with a baseline at 100 and an ascent of 12 the runs are drawn from y 88.
        word.ascent = line.isValid() ? line.ascent() : 0;
        word.runs = layout.glyphRuns();
        return word;
    }

private:
    static constexpr std::size_t kMaxWords = 50000;
    struct Hash {
        using is_transparent = void;
        // Together with is_transparent and std::equal_to<> this lets find() take a string_view, so
        // a word already known is found without building a std::string.
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    ITextMeasurer* measurer_ = nullptr;
    std::unordered_map<TFontId, QFont> fonts_;
    std::unordered_map<std::uint64_t, std::unordered_map<std::string, Word, Hash, std::equal_to<>>> words_;
    std::size_t wordCount_ = 0;
};

TPaintCache& TOKWbox::PaintCache() const {
    if (!paintCache_) paintCache_ = std::make_shared<TPaintCache>();
    // Checked at each call, not only on creation, since the box may have been given another
    // measurer since the last paint.
    paintCache_->Use(Measurer());
    return *paintCache_;
}

// Counts unbroken stretches of numbering 6. Styles 6, 6, 0, 6 give 1, 2, none, 1; a paragraph with
// the bullet style 10 also restarts the count.
void TOKWbox::Renumber() {
    std::int32_t count = 1;
    for (auto& p : Paragraphs) {
        if (p->Style.GetNumbering() == 6) {
            p->ListNumber = count++;
        } else {
            count = 1;
        }
    }
}

void TOKWbox::PaintBackground(QPainter& painter, const QRect& clip) {
    const QColor back = ToQColor(BackgroundColor);
    const QImage* image = BackgroundPicture ? BackgroundImage() : nullptr;
    // A null image has no size, so this test also protects the divisions by tw and th below.
    if (image && !image->isNull()) {
        // A picture with see-through parts needs the background colour beneath it. A table cell
        // gets no such fill here.
        if (!IsTableCell() && !BackgroundImageOpaque()) painter.fillRect(clip, back);
        const int tw = image->width(), th = image->height();
        QPoint origin(0, 0);
        if (IsTableCell()) {
            // The tile seams are shifted by the cell's own offset. With clip.left() 250, tw 100
            // and left_ 30 the origin is 200 - 30 = 170, so drawing starts at image column 250 -
            // 170 = 80, which is table position 280 modulo 100. With CellImagesAtOrigin each cell
            // starts its picture at its own corner instead.
            if (!CellImagesAtOrigin) {
                // Cells of one table tile continuously across the table.
                origin = QPoint(clip.left() / tw * tw - left_ % tw, clip.top() / th * th - top_ % th);
            }
        } else if ((BackgroundMode & 1) && Page) {
            // The origin follows the scroll position, so the picture keeps its place in the view
            // while the text moves.
            origin = QPoint(Page->HScrollPos(), Page->VScrollPos());
        } else {
            // Rounding down to a whole tile keeps the seams in place whichever part is repainted:
            // for clip.left() 250 and tw 100 the origin is 200, and drawing starts at image column
            // 50.
            origin = QPoint(clip.left() / tw * tw, clip.top() / th * th);
        }
        // One copy instead of tiles. When the picture does not follow the scroll position, a
        // rounded origin other than (0, 0) means that the clip begins beyond the first tile, where
        // the single copy has nothing to show.
        if (BackgroundMode & 2) {
            painter.fillRect(clip, back);
            if ((BackgroundMode & 1) || origin == QPoint(0, 0)) painter.drawImage(origin, *image);
        } else {
            painter.save();
            painter.setClipRect(clip);
            painter.drawTiledPixmap(clip, QPixmap::fromImage(*image), clip.topLeft() - origin);
            painter.restore();
        }
    } else if (BackgroundPicture || !Transparent) {
        // A box with a picture set but no usable image falls back to the plain colour, even when
        // it is Transparent.
        painter.fillRect(clip, back);
    }
    // Comes after the background, which would otherwise cover it, and before the text, which
    // render() draws later.
    if (Locked && !ReadOnly) Hatch(painter, clip, EnvOf(*this));
}

void TOKWbox::PaintBorder(QPainter& painter) {
    if (!(IsTable || IsTableCell()) || Locked || !ShowBoundaries) return;
    // Without a border width the outline is only an aid to editing, so a read-only box shows none.
    if (BorderWidth == 0 && ReadOnly) return;
    const Environment& env = EnvOf(*this);
    const QColor light = ToQColor(env.buttonHighlight), dark = ToQColor(env.buttonShadow);
    const int w = width_, h = height_;
    painter.save();
    // Each pass draws a ring one pixel further in: for w 100 and BorderWidth 2 the top lines run
    // from 0 to 99 and from 1 to 98. The highlight comes second and so wins the corner pixels it
    // shares with the shadow.
    if (IsTableCell() && BorderWidth > 0) {
        // Sunken: shadow on the left and top, highlight on the right and bottom.
        for (int i = 0; i < BorderWidth; ++i) {
            painter.setPen(dark);
            painter.drawLine(i, i, w - 1 - i, i);
            painter.drawLine(i, i, i, h - 1 - i);
            painter.setPen(light);
            painter.drawLine(w - 1 - i, i, w - 1 - i, h - 1 - i);
            painter.drawLine(i, h - 1 - i, w - 1 - i, h - 1 - i);
        }
    } else if (IsTableCell()) {
        // A pen of width 0 is cosmetic: it stays one device pixel wide under any scaling of the
        // painter.
        painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, w - 1, h - 1);
    } else if (BorderWidth > 0) {
        // The table itself is raised, the reverse of its cells, and its edge is one pixel wide
        // whatever BorderWidth says.
        painter.setPen(light);
        painter.drawLine(0, 0, w - 1, 0);
        painter.drawLine(0, 0, 0, h - 1);
        painter.setPen(dark);
        painter.drawLine(w - 1, 0, w - 1, h - 1);
        painter.drawLine(0, h - 1, w - 1, h - 1);
    }
    painter.restore();
}

void TOKWbox::render(QPainter& painter, const QRect& clip) {
    if (IsUpdateLocked()) return;
    painter.save();
    PaintBackground(painter, clip);
    PaintBorder(painter);
    // Goes over all paragraphs before the loop skips those outside the clip, because a visible
    // label depends on the numbered paragraphs above it.
    Renumber();
    for (std::size_t i = 0; i < Paragraphs.size(); ++i) {
        TOKWparag& p = *Paragraphs[i];
        // Stopping here relies on the paragraphs lying in order from top to bottom; one further
        // down the list but higher up would be lost.
        if (p.Top > clip.bottom()) break;
        if (p.Bottom < clip.top()) continue;
        painter.save();
        p.Paint(painter, int(i), clip);
        painter.restore();
    }
    painter.restore();
}

void TOKWparag::Paint(QPainter& painter, int index) {
    // The painting below reads only the clip's top and bottom, so a rectangle this large lets
    // every line through.
    Paint(painter, index, QRect(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2)));
}

void TOKWparag::Paint(QPainter& painter, int index, const QRect& clip) {
    // Chars must hold at least one record more than the text has bytes. That is why Chars[0] can
    // be read for the label even in an empty paragraph.
    if (!Box || Lines.empty() || Chars.size() < Text.size() + 1) return;
    TOKWbox& box = *Box;
    ITextMeasurer& ms = box.Measurer();
    TPaintCache& cache = box.PaintCache();
    // One code page, that of the paragraph's font, serves to decode all of its text, whatever
    // fonts its runs use.
    const int codePage = box.FontKeyOf(ParagraphFont()).CodePage;
    const std::int32_t contentTop = ContentTop();
    const std::int32_t boxWidth = std::max(box.Width(), LayoutWidth);

    if (!box.ReadOnly && (Kind == pkHeader || Kind == pkFooter) && !box.IsTableCell())
        Hatch(painter, QRect(0, Top - 2, boxWidth, Bottom + 1 - (Top - 2)), EnvOf(box));

    // Selection bounds in (paragraph, character) order; empty = none.
    bool selecting = false;
    std::int32_t sp = 0, sc = 0, ep = 0, ec = 0;
    if (box.SelectionShown && box.HasSelection) {
        const TTextPos& s = box.SelStartPos();
        const TTextPos& e = box.SelEndPos();
        sp = s.ParaIndex;
        sc = s.CharIndex;
        ep = e.ParaIndex;
        ec = e.CharIndex;
        selecting = Before(sp, sc, ep, ec);
    }
    // The end is exclusive. A selection from (2, 5) to (3, 1) takes paragraph 2 from character 5
    // on and only character 0 of paragraph 3.
    auto selected = [&](std::int32_t k) { return selecting && !Before(index, k, sp, sc) && Before(index, k, ep, ec); };

    // Numbering label.
    const std::uint8_t numbering = Style.GetNumbering();
    if (numbering == 6 || numbering == 10) {
        const TMyFont pf = ParagraphFont();
        const TFontId id = box.FontIdOf(pf);
        QFont qf = cache.Font(id);
        QString label;
        if (numbering == 6) {
            label = QString::number(ListNumber) + QStringLiteral(". ");
        } else {
            label = QString(QChar(0x25C6));  // the bullet of list paragraphs: a small black diamond
        }
        const std::int32_t labelWidth = numbering == 6 ? ms.TextWidth(id, ToUtf8(label)) : 10;
        // A negative first indent hangs the label at li + fi. Otherwise a number stands at the
        // indent if the first line leaves room for it, else to its left: with li 40 and a label 15
        // wide, fi 20 gives 40 and fi 10 gives 25. A bullet does the same with a fixed width of
        // 10.
        const std::int32_t fi = Style.GetFirstIndentPx(), li = LeftIndent();
        std::int32_t lx;
        if (fi < 0) {
            lx = li + fi;
        } else if (numbering == 6) {
            lx = fi < labelWidth ? li - labelWidth : li;
        } else {
            lx = fi > 9 ? li : li - 10;
        }
        const TOKWline& first = Lines.front();
        // This is the top of the first character, not of the line. Adding the label font's ascent
        // below puts both on one baseline when they share a font, even if something taller raises
        // the line.
        const std::int32_t labelTop = contentTop + first.Top + first.Ascent - Chars[0].Ascent;
        painter.setFont(qf);
        painter.setPen(ToQColor(pf.Color));
        const std::int32_t fontAscent = ms.Metrics(id).Ascent;
        if (numbering == 10) {
            QFont small = qf;
            // The bullet is drawn at two thirds of the font size, 15 pixels becoming 10, but never
            // below 4. Its baseline still comes from the full-size font.
            small.setPixelSize(std::max(qf.pixelSize() * 2 / 3, 4));
            painter.setFont(small);
        }
        painter.drawText(QPointF(lx, labelTop + fontAscent), label);
    }

    const bool marks = !SpellMarker.empty();
    // The run in effect at the last painted line's start: the next line
    // looks back only as far as that line.
    int knownFirst = -1;
    std::int32_t knownRun = -1;
    for (const TOKWline& line : Lines) {
        const std::int32_t lineTop = contentTop + line.Top;
        // As with paragraphs, the lines must be in order from top to bottom for this early end.
        if (lineTop > clip.bottom()) break;
        if (lineTop + line.Height < clip.top()) continue;
        const std::int32_t baseline = lineTop + line.Ascent;
        std::int32_t x = line.StartX + line.AlignOffset;
        const std::int32_t end = line.First + line.Count;

        // Run and link in effect at the line's start.
        std::int32_t run = -1;
        // The first painted line needs the full lookup. Later ones walk back from their start to
        // just after the known line's start and keep knownRun if no run begins between: with lines
        // at 40 and 80 and a run starting at 65, the walk stops at 65.
        if (knownFirst < 0 || line.First < knownFirst) {
            run = RunIndexAt(line.First);
        } else {
            run = knownRun;
            for (int i = std::min<int>(line.First, int(Chars.size()) - 1); i > knownFirst; --i) {
                const std::int32_t r = Chars.RunIndexAt(std::size_t(i));
                if (r >= 0 && r < std::int32_t(Runs.size()) && Runs[std::size_t(r)]) {
                    run = r;
                    break;
                }
            }
        }
        knownFirst = line.First;
        knownRun = run;
        TMyFont base = run >= 0 ? RunFont(*Runs[std::size_t(run)]) : ParagraphFont();

        std::int32_t k = line.First;
        while (k < end) {
            const TCharRec& rec = Chars[std::size_t(k)];
            // Only the character that starts a run carries its index, so base stays in force until
            // the next such character.
            if (rec.RunIndex >= 0 && rec.RunIndex < std::int32_t(Runs.size()) && Runs[std::size_t(rec.RunIndex)])
                base = RunFont(*Runs[std::size_t(rec.RunIndex)]);
            const std::int32_t link = rec.LinkId;
            const bool hi = selected(k);
            // The link's look goes into font alone. base is left as it is, so text after the link
            // gets its run's font back.
            const TMyFont font = DisplayFont(base, link != -1);

            if (TOKWoggetto* obj = ObjectAt(k)) {
                const QRect r(x, baseline - rec.Ascent, rec.DrawWidth, rec.Height);
                if (hi) painter.fillRect(QRect(x, lineTop, rec.DrawWidth, line.Height), ToQColor(box.HighlightColor));
                if (IInlineControl* c = InlineControlOf(obj)) {
                    // The control is placed only when that is asked for or it is not shown yet.
                    // Clearing both flags afterwards keeps later repaints from placing it and
                    // taking the focus again.
                    if (obj->PlacementPending || obj->FocusWhenPlaced || !c->IsShown()) {
                        c->PlaceAt(box, r.left(), r.top());
                        obj->PlacementPending = false;
                        obj->FocusWhenPlaced = false;
                    }
                    c->SetMarked(hi);
                    painter.save();
                    c->PaintInline(painter, r);
                    painter.restore();
                }
                // The laid-out width is passed over even for an object that is no inline control,
                // so the text after it stays where layout put it.
                x += rec.DrawWidth;
                ++k;
                continue;
            }

            // A group: from k on, characters that start no run, carry the same
            // link and highlight, hold no object and are not blanks. A blank
            // stands alone.
            std::int32_t g = k + 1;
            // "red wine" in a single font thus becomes three groups: "red", the blank and "wine".
            // Words by themselves recur far more often than whole phrases, which is what makes the
            // cache pay.
            if (Text[std::size_t(k)] != ' ') {
                while (g < end) {
                    const TCharRec& r = Chars[std::size_t(g)];
                    if (r.RunIndex >= 0 || r.LinkId != link || r.ObjIndex >= 0 || Text[std::size_t(g)] == ' ' ||
                        selected(g) != hi)
                        break;
                    ++g;
                }
            }
            // Advancing by the layout's widths and not by the font's keeps small differences from
            // adding up along the line.
            std::int32_t groupWidth = 0;
            for (std::int32_t i = k; i < g; ++i) groupWidth += Chars.DrawWidthAt(std::size_t(i));

            const TFontId id = box.FontIdOf(font);
            const TFontMetrics m = ms.Metrics(id);
            // Position 1 lowers the glyphs by half the font's height, for instance 8 pixels for a
            // height of 16.
            const std::int32_t shift = font.Position == 1 ? m.Height / 2 : 0;
            const std::int32_t glyphBaseline = baseline + shift - rec.Ascent + m.Ascent;
            if (hi) painter.fillRect(QRect(x, lineTop, groupWidth, line.Height), ToQColor(box.HighlightColor));
            painter.setPen(hi ? ToQColor(box.HighlightTextColor) : ToQColor(font.Color));
            const std::string_view bytes(Text.data() + k, std::size_t(g - k));
            const bool blank = g == k + 1 && Text[std::size_t(k)] == ' ';
            TPaintCache::Word* word = blank ? nullptr : &cache.Of(id, codePage, bytes);
            // Up to 4 pixels of difference are tolerated: a word measured at 52 and laid out at 50
            // is drawn in one piece, one measured at 57 character by character further down.
            if (!blank && std::abs(word->width - groupWidth) <= 4) {
                const TPaintCache::Word& shaped = cache.Shaped(*word, id, codePage, bytes);
                if (!shaped.drawAsText) {
                    for (const QGlyphRun& glyphs : shaped.runs)
                        painter.drawGlyphRun(QPointF(x, glyphBaseline - shaped.ascent), glyphs);
                    x += groupWidth;
                    k = g;
                    continue;
                }
            }
            painter.setFont(cache.Font(id));
            if (blank) {
                // Underlined or struck-out blanks show their line over the drawn width.
                if (font.Style & (fsUnderline | fsStrikeOut)) {
                    QFontMetricsF qm(cache.Font(id));
                    // The line is never thinner than one pixel, so it does not fade out with small
                    // fonts.
                    const double thick = std::max(1.0, qm.lineWidth());
                    QColor col = hi ? ToQColor(box.HighlightTextColor) : ToQColor(font.Color);
                    if (font.Style & fsUnderline)
                        // Qt rounds the underline offset up under the letters: the
                        // blank's line must sit on the same pixel row.
                        painter.fillRect(QRectF(x, glyphBaseline + std::ceil(qm.underlinePos()), rec.DrawWidth, thick),
                                         col);
                    if (font.Style & fsStrikeOut)
                        painter.fillRect(QRectF(x, glyphBaseline - qm.strikeOutPos(), rec.DrawWidth, thick), col);
                }
            } else if (std::abs(word->width - groupWidth) > 4) {
                // The font disagrees with the layout: each character at its laid-out place.
                std::int32_t cx = x;
                // Each byte is decoded and drawn on its own, which gives up kerning between
                // letters but puts each one where a click will find it.
                for (std::int32_t i = k; i < g; ++i) {
                    painter.drawText(QPointF(cx, glyphBaseline),
                                     Unicode(std::string_view(Text.data() + i, 1), codePage));
                    cx += Chars.DrawWidthAt(std::size_t(i));
                }
            } else {
                // Reached by words whose width agrees but whose font has lines of its own, which
                // drawText adds and glyph runs would lack.
                painter.drawText(QPointF(x, glyphBaseline), Unicode(bytes, codePage));
            }
            x += groupWidth;
            k = g;
        }

        // Marks under misspelt words: two dotted red lines.
        if (marks) {
            // x has reached the end of the line by now, so the marks measure again from its start
            // with the same widths.
            std::int32_t mx = line.StartX + line.AlignOffset;
            std::int32_t i = line.First;
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(QColor(255, 0, 0), 0, Qt::DotLine));
            while (i < end) {
                const TSpellMarks::TRun* run = SpellMarker.RunAt(std::size_t(i));
                if (!run) {
                    mx += Chars.DrawWidthAt(std::size_t(i));
                    ++i;
                    continue;
                }
                const std::int32_t left = mx;
                // A marked word broken over two lines is cut at the line's end; the next line
                // finds the same run at its first character and draws the rest.
                const std::int32_t runEnd = std::int32_t(std::min<std::size_t>(run->End, std::size_t(end)));
                while (i < runEnd) {
                    mx += Chars.DrawWidthAt(std::size_t(i));
                    ++i;
                }
                painter.drawLine(left, baseline + 2, mx, baseline + 2);
                // The upper line starts two pixels later, which staggers its dots against those of
                // the lower one.
                painter.drawLine(left + 2, baseline + 1, mx, baseline + 1);
            }
            painter.restore();
        }
    }
}

}  // namespace tavora
