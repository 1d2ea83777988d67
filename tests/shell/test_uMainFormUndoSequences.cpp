// Random edit-and-undo sequences through the main window: pages of text with
// tables, pictures and click areas, some shown in a two-frame page set, are
// edited by seeded runs of the editor's keys and commands (typing, tables,
// pictures, click areas, arrow keys out of cells and pictures, formatting,
// page deletes, header and footer changes, the styles window, F3, F7,
// replace, saves); then Ctrl+Z goes to the end of the undo list. Every page
// state reached on the way back must be one the sequence had: where the
// newest remaining step is the one an action left newest, the state that
// action left, exactly; where no step is left, a state from before.
//
// The seeds are fixed, so a run is the same every time. A failing sequence
// prints its seed and its actions. To run others (they all go to block 0,
// --gtest_filter='*UndoSequences*/0'):
//   TAVORA_UNDO_SEEDS=17          seed 17 alone
//   TAVORA_UNDO_SEEDS=1-400       a range of seeds
//   TAVORA_UNDO_ACTIONS=type,table,...  only these kinds of action (names as
//                                 in kActions, with their weights there)
//   TAVORA_UNDO_VERBOSE=1         every action as it is done
//   TAVORA_UNDO_DEEP=3            the undo list's depth (500 by default, where
//                                 nothing is freed): the oldest commands are
//                                 freed whole as the sequence goes, so undoing
//                                 to the end still ends on a state recorded
//                                 after an action (CTest runs a few seeds at
//                                 depths 3 and 5).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "dialogs/widgets/u3stiliF.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/RvSpellers.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpellerDialog.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/Clock.h"
#include "platform/Streams.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// How many seeds a run takes, in blocks that CTest runs side by side (one
// test each); the sanitizer build sets its own count.
#ifndef TAVORA_UNDO_SEQUENCES
#define TAVORA_UNDO_SEQUENCES 24
#endif
constexpr int kBlocks = 8;
// Seeds past the count that every run takes as well: header changes after
// typing or Enter over a selection that held a picture or a table, and
// after runs written with repeated run tags.
constexpr std::uint64_t kKeptSeeds[] = {81, 151, 288};

// The kinds of action and how often each is drawn.
struct ActionKind {
    const char* name;
    int weight;
};
constexpr ActionKind kActions[] = {
    {"type", 14},  {"enter", 4},  {"backspace", 4}, {"delete", 4},     {"move", 10},   {"select", 5},
    {"bold", 2},   {"italic", 2}, {"format", 4},    {"table", 4},      {"picture", 3}, {"zone", 2},
    {"cell", 5},   {"body", 3},   {"frame", 3},     {"pagedelete", 2}, {"header", 2},  {"hypheader", 1},
    {"styles", 2}, {"f3", 2},     {"f7", 2},        {"replace", 2},    {"save", 1},    {"exit", 3},
};
// Kinds not drawn by default (TAVORA_UNDO_ACTIONS can still name them). A
// kind goes here only while a known fault keeps it from undoing right, with
// that fault named beside it.
const std::vector<std::string> kLeftOut = {};

// The words the pages and the typing are made of: some misspelt for F7, some
// inside others for replace.
const char* const kWords[] = {"amber",   "alpha",   "light", "gamma", "bread", "cake", "table", "teh",
                              "recieve", "mistaek", "beta",  "delta", "home",  "lig",  "jde"};

// A small generator of our own: the same numbers with every compiler and
// standard library.
class Random {
public:
    // The seed is mixed first: seeds next to each other must not give the
    // same stream shifted by a step.
    explicit Random(std::uint64_t seed) : state_(Mix(seed ^ 0x632BE59BD9B4E019ull)) {}
    std::uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
    int Below(int n) { return n <= 1 ? 0 : int(Next() % std::uint64_t(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    const char* Word() { return kWords[Below(int(std::size(kWords)))]; }

private:
    static std::uint64_t Mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// The undo depth TAVORA_UNDO_DEEP asks for; 500 (nothing freed) without it.
int UndoDepth() {
    const int depth = qEnvironmentVariableIntValue("TAVORA_UNDO_DEEP");
    return depth >= 2 ? depth : 500;
}

// A sequence to run: its seed and the undo list's depth.
struct SeedRun {
    std::uint64_t seed;
    int depth;
};

// The sequences of block `block`; the seeds TAVORA_UNDO_SEEDS names all go
// to block 0.
std::vector<SeedRun> SeedsToRun(int block) {
    const QByteArray env = qgetenv("TAVORA_UNDO_SEEDS");
    std::vector<SeedRun> runs;
    if (!env.isEmpty()) {
        if (block != 0) return runs;
        for (const QByteArray& part : env.split(',')) {
            const QList<QByteArray> range = part.trimmed().split('-');
            bool ok1 = false, ok2 = true;
            const std::uint64_t from = range[0].toULongLong(&ok1);
            const std::uint64_t to = range.size() > 1 ? range[1].toULongLong(&ok2) : from;
            if (ok1 && ok2)
                for (std::uint64_t s = from; s <= to; ++s) runs.push_back({s, UndoDepth()});
        }
        return runs;
    }
    for (std::uint64_t s = 1; s <= TAVORA_UNDO_SEQUENCES; ++s)
        if (int(s % kBlocks) == block) runs.push_back({s, UndoDepth()});
    for (std::uint64_t s : kKeptSeeds)
        if (s > TAVORA_UNDO_SEQUENCES && int(s % kBlocks) == block) runs.push_back({s, UndoDepth()});
    return runs;
}

std::vector<ActionKind> ActionsToDraw() {
    const QByteArray env = qgetenv("TAVORA_UNDO_ACTIONS");
    std::vector<ActionKind> kinds;
    if (env.isEmpty()) {
        for (const ActionKind& k : kActions)
            if (std::none_of(std::begin(kLeftOut), std::end(kLeftOut),
                             [&](const std::string& out) { return out == k.name; }))
                kinds.push_back(k);
        return kinds;
    }
    for (const QByteArray& name : env.split(','))
        for (const ActionKind& k : kActions)
            if (name.trimmed() == k.name) kinds.push_back(k);
    return kinds;
}

// A command that never returns would hold the run until CTest's time-out,
// which names no seed. A sequence takes seconds; one still running after
// three minutes prints its seed and the actions begun, and ends the program.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              while (!stop_) {
                  const std::uint64_t armed = generation_;
                  if (cv_.wait_for(lock, std::chrono::minutes(3), [&] { return stop_ || generation_ != armed; }))
                      continue;
                  if (!running_) continue;
                  std::fprintf(stderr, "undo sequence still running after three minutes: %s\n", what_.c_str());
                  std::fflush(stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // A sequence starts (its description so far) or ends (running false).
    void Update(const std::string& what, bool running, bool restart) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        running_ = running;
        if (restart) {
            ++generation_;
            cv_.notify_all();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string what_;
    bool running_ = false;
    bool stop_ = false;
    std::uint64_t generation_ = 0;
    std::thread thread_;
};

// A page state. Header and footer lines are copies of other pages' text,
// made when the page is shown: they follow those pages, not the undo list,
// so they are kept for the report but not compared (the header and footer
// settings are).
// The text with each run tag left out that repeats the run tag before it
// in the same paragraph: it changes nothing, and a page read again (shown
// after a window) writes its runs without it.
std::string WithoutRepeatedRunTags(const std::string& text) {
    std::string out, run;
    for (std::size_t i = 0; i < text.size();) {
        const bool tag = text[i] == '<' && i + 1 < text.size();
        const std::size_t end = tag ? text.find('>', i) : std::string::npos;
        if (end == std::string::npos) {
            if (text[i] == '\n') run.clear();
            out += text[i++];
            continue;
        }
        const std::string whole = text.substr(i, end + 1 - i);
        if (text[i + 1] == 'Z') run.clear();
        if (text[i + 1] == 'Y') {
            if (whole == run) {
                i = end + 1;
                continue;
            }
            run = whole;
        }
        out += whole;
        i = end + 1;
    }
    return out;
}

struct PageState {
    std::string hypertext;  // the hypertext's header and footer pages
    std::string lines;      // the header and footer lines of every box
    std::string content;    // everything else
    bool Matches(const PageState& other) const {
        return WithoutRepeatedRunTags(content) == WithoutRepeatedRunTags(other.content);
    }
    std::string Text() const { return hypertext + lines + content; }
};

// What is recorded after each action: the newest undo step then, named by
// its address, its place on the list and its caption, and the page state.
struct Record {
    const void* newest = nullptr;
    std::int32_t count = 0;
    std::string caption;
    PageState state;
    bool SameStep(const Record& other) const {
        return newest == other.newest && count == other.count && caption == other.caption;
    }
};

class MainFormUndoSequences : public testkit::PageWindowFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SetDictionaryFolders({"/usr/share/hunspell", "/usr/share/myspell/dicts"});
        SetClock(&clock);
        PageWindowFixture::SetUp();
    }
    void TearDown() override {
        PageWindowFixture::TearDown();
        SetClock(nullptr);
    }

    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    TOKWCustomFrameSet* Frames() { return form->FrameSet(); }
    TOKWset& Set() { return form->mainOKWset(); }
    TOKWundoList& Undo() { return Set().UndoList(); }

    // The main window active again after a window took the activation.
    void Activate() {
        if (!form->isActiveWindow()) {
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
    }
    // Where keys go: the text box, cell, picture or area with the focus, or
    // else the box the editor calls active.
    QWidget* KeyTarget() {
        Activate();
        QWidget* focus = QApplication::focusWidget();
        if (focus && form->isAncestorOf(focus) &&
            (dynamic_cast<TOKWbox*>(focus) || dynamic_cast<TZadImage*>(focus) || dynamic_cast<TZadZona*>(focus)))
            return focus;
        QWidget* box = Frames() ? Frames()->GetActiveBox() : nullptr;
        if (!box) box = Body();
        if (!box) return form.get();
        box->setFocus();
        QApplication::processEvents();
        return box;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(KeyTarget(), Qt::Key(key), modifiers);
        Settle();
    }

    // ---- the document a sequence starts from ----

    std::string RandomLine(Random& random) {
        std::string line;
        const int words = random.Between(1, 5);
        for (int i = 0; i < words; ++i) line += std::string(i ? " " : "") + random.Word();
        return line;
    }
    void MakeDocument(Random& random, std::string& described) {
        TOKWset& set = Set();
        const int pages = random.Between(2, 5);
        std::vector<std::int32_t> made;
        for (int p = 0; p < pages; ++p) {
            std::string text;
            const int lines = random.Between(1, 4);
            for (int l = 0; l < lines; ++l) text += "<Z S0 >" + RandomLine(random);
            made.push_back(testkit::AddPage(set, text)->Index());
        }
        mainPage = made[0];
        described = std::to_string(pages) + " pages";
        TOKWCustomFrameSet* frames = Frames();
        if (frames->IsReadOnly()) form->Action("EditButton")->trigger();
        if (random.Chance(34)) {
            // The first page with another one beside it in a frame.
            described += ", two frames";
            frames->SetMainPageNumber(mainPage);
            Settle();
            if (frames->RootFrame()->Split(1, 200)) {
                auto* right = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, made[1]));
                frames->RootFrame()->ChildFrames()[1]->ShowPage(right);
                const std::int32_t map = frames->StoreFrameMap();
                if (map >= 0) set.GetObjectAt(testoHtml, mainPage)->Rec().Set<rec::page::FrameMap>(map);
            }
            frames->SetMainPageNumber(-1);
        }
        frames->SetMainPageNumber(mainPage);
        Settle();
        Activate();
        if (Body()) Body()->FocusAtStart();
        Settle();
        Undo().Clear();
    }

    // ---- what is compared ----

    static std::string Hex(const std::uint8_t* bytes, std::size_t count) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
        return out;
    }
    // A box as the tests see it: header and footer lines, the body as tagged
    // text (paragraph attributes, runs, tables with their cells; the control
    // numbers of inline objects left out, as a page shown again numbers them
    // anew), and the pictures with their click areas.
    static void AddBox(TOKWbox& box, const std::string& name, PageState& state) {
        std::ostringstream out;
        const std::int32_t count = std::int32_t(box.Paragraphs.size());
        for (std::int32_t i = 0; i < count; ++i) {
            const bool body = i >= box.HeaderCount && i < count - box.FooterCount;
            if (!body)
                state.lines += name + (i < box.HeaderCount ? " header: " : " footer: ") +
                               box.Paragraphs[std::size_t(i)]->Text + "\n";
        }
        TMemoryStream stream;
        box.WriteBodyText(stream);
        static const std::regex controlNumber("<\\$FF[0-9a-f]{6}>");
        out << "-- " << name << "\n" << std::regex_replace(stream.Bytes(), controlNumber, "<obj>") << "\n";
        for (std::int32_t i = box.HeaderCount; i < count - box.FooterCount; ++i)
            for (TOKWoggetto* o : box.Paragraphs[std::size_t(i)]->Objects) {
                if (!o) continue;
                out << "object " << int(o->Kind());
                if (auto* picture = dynamic_cast<TZadImage*>(o->Visual())) {
                    out << " picture " << picture->Object()->Rec().Get<rec::pimg::Width>() << "x"
                        << picture->Object()->Rec().Get<rec::pimg::Height>() << " areas " << picture->Zones.size();
                }
                out << "\n";
            }
        state.content += out.str();
    }
    PageState State() {
        PageState state;
        TOKWset& set = Set();
        TOKWCustomFrameSet* frames = Frames();
        state.hypertext = "hypertext header " + std::to_string(set.Header().I32(hdr::HeaderPage)) + " footer " +
                          std::to_string(set.Header().I32(hdr::FooterPage)) + "\n";
        state.content = "main page " + std::to_string(frames->MainPageNumber()) + "\n";
        int n = 0;
        for (TOKWpage* shown : frames->GetShownPages()) {
            const std::string name = "box " + std::to_string(n++);
            if (shown && shown->Body) AddBox(*shown->Body, name, state);
        }
        std::ostringstream out;
        if (TOKWoggetto* page = set.GetObjectAt(testoHtml, mainPage))
            out << "page header " << page->Rec().Get<rec::page::HeaderPage>() << " footer "
                << page->Rec().Get<rec::page::FooterPage>() << "\n";
        for (std::int32_t i = 0; i < set.Count(stileParagrafo); ++i) {
            TOKWoggetto* style = set.GetObjectAt(stileParagrafo, i);
            if (!style || style->IsFree()) continue;
            out << "style " << style->GetName() << " " << Hex(style->Rec().data() + rec::style::AttributesOffset, 31)
                << "\n";
        }
        state.content += out.str();
        return state;
    }

    // ---- the actions ----

    std::vector<TZadTable*> Tables() {
        std::vector<TZadTable*> found;
        for (auto* t : Frames()->findChildren<TZadTable*>())
            if (t->TableObj && t->isVisible() && t->RowCount() > 0) found.push_back(t);
        return found;
    }
    std::vector<TZadImage*> Pictures() {
        std::vector<TZadImage*> found;
        for (auto* p : Frames()->findChildren<TZadImage*>())
            if (p->isVisible()) found.push_back(p);
        return found;
    }
    // A page the open page shows neither as its own, in a frame, nor as a
    // header or footer.
    std::vector<TOKWoggetto*> OtherPages() {
        std::vector<TOKWoggetto*> found;
        TOKWset& set = Set();
        std::vector<std::int32_t> used{set.Header().I32(hdr::HeaderPage), set.Header().I32(hdr::FooterPage)};
        for (TOKWpage* shown : Frames()->GetShownPages())
            if (shown && shown->WorkText) {
                used.push_back(shown->WorkText->Index());
                used.push_back(shown->WorkText->GetId());
                used.push_back(shown->WorkText->Rec().Get<rec::page::HeaderPage>());
                used.push_back(shown->WorkText->Rec().Get<rec::page::FooterPage>());
            }
        for (std::int32_t i = 0; i < set.Count(testoHtml); ++i) {
            TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
            if (!page || page->IsFree()) continue;
            if (std::find(used.begin(), used.end(), i) != used.end() ||
                std::find(used.begin(), used.end(), page->GetId()) != used.end())
                continue;
            found.push_back(page);
        }
        return found;
    }
    // The next answer of the chooser a header button opens.
    TOKWoggetto* AnyPage(Random& random) {
        std::vector<TOKWoggetto*> pages;
        for (std::int32_t i = 0; i < Set().Count(testoHtml); ++i)
            if (TOKWoggetto* page = Set().GetObjectAt(testoHtml, i); page && !page->IsFree() && i != mainPage)
                pages.push_back(page);
        return pages.empty() ? nullptr : pages[std::size_t(random.Below(int(pages.size())))];
    }

    // Takes the picture as a click on it does; false when a click would not:
    // a press on a picture inside the text's selection drags the selection,
    // and the focus stays in the text.
    bool TakePicture(TZadImage* picture) {
        Activate();
        Settle();
        if (picture->BorderGroup()->IsMarked()) return false;
        picture->setFocus();
        Frames()->SetActiveWidget(picture);
        Frames()->EditStart(picture);
        Settle();
        return true;
    }

    // Does one action drawn by `random`; returns what it did, for the report.
    std::string Act(const std::string& kind, Random& random) {
        if (kind == "type") {
            std::string word = random.Word();
            if (random.Chance(50)) word = " " + word;
            // Each key goes where the keyboard sends it then: a key may take
            // away the widget the one before went to (a letter typed over a
            // selection that held the focused picture).
            for (const QChar ch : QString::fromStdString(word)) QTest::keyClicks(KeyTarget(), QString(ch));
            Settle();
            return "type '" + word + "'";
        }
        static const struct {
            const char* kind;
            int key;
            Qt::KeyboardModifiers modifiers;
            const char* name;
        } keys[] = {
            {"enter", Qt::Key_Return, Qt::NoModifier, "Enter"},
            {"backspace", Qt::Key_Backspace, Qt::NoModifier, "BackSpace"},
            {"delete", Qt::Key_Delete, Qt::NoModifier, "Delete"},
            {"bold", Qt::Key_B, Qt::ControlModifier, "Ctrl+B"},
            {"italic", Qt::Key_I, Qt::ControlModifier, "Ctrl+I"},
            {"save", Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
        };
        for (const auto& k : keys)
            if (kind == k.kind) {
                Key(k.key, k.modifiers);
                return k.name;
            }
        if (kind == "move" || kind == "select") {
            static const struct {
                int key;
                Qt::KeyboardModifiers modifiers;
                const char* name;
            } moves[] = {
                {Qt::Key_Left, Qt::NoModifier, "Left"},
                {Qt::Key_Right, Qt::NoModifier, "Right"},
                {Qt::Key_Up, Qt::NoModifier, "Up"},
                {Qt::Key_Down, Qt::NoModifier, "Down"},
                {Qt::Key_Home, Qt::NoModifier, "Home"},
                {Qt::Key_End, Qt::NoModifier, "End"},
                {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"},
                {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
            };
            const auto& m = moves[random.Below(kind == "select" ? 6 : int(std::size(moves)))];
            const int times = m.modifiers.testFlag(Qt::ControlModifier) ? 1 : random.Between(1, 6);
            const Qt::KeyboardModifiers modifiers =
                m.modifiers | (kind == "select" ? Qt::ShiftModifier : Qt::NoModifier);
            for (int i = 0; i < times; ++i) QTest::keyClick(KeyTarget(), Qt::Key(m.key), modifiers);
            Settle();
            return std::string(kind == "select" ? "Shift+" : "") + m.name + " x" + std::to_string(times);
        }
        if (kind == "format") {
            static const char* const commands[] = {"CenterAlign",          "LeftAlign",
                                                   "NumberButton",         "BulletsButton",
                                                   "AumentaRientroButton", "RiduciRientroButton"};
            const char* command = commands[random.Below(int(std::size(commands)))];
            KeyTarget();
            if (QAction* a = form->Action(command); a && a->isEnabled()) a->trigger();
            Settle();
            return command;
        }
        if (kind == "table") {
            const int rows = random.Between(1, 3), columns = random.Between(1, 3);
            SetModalRunner([&](QDialog& d) {
                auto* dialog = dynamic_cast<TFnewTab*>(&d);
                if (!dialog) return int(QDialog::Rejected);
                d.show();
                QApplication::processEvents();
                dialog->Erighe->SetValue(rows);
                dialog->Ecolonne->SetValue(columns);
                dialog->BOkClick();
                return d.result();
            });
            Key(Qt::Key_T, Qt::ControlModifier);
            SetModalRunner({});
            return "Ctrl+T " + std::to_string(rows) + "x" + std::to_string(columns);
        }
        if (kind == "picture") {
            SetModalRunner([&](QDialog& dialog) {
                auto* chooser = qobject_cast<TFimmagini*>(&dialog);
                if (!chooser) return int(QDialog::Rejected);
                chooser->show();
                chooser->SelectDiskFile(picturePath);
                chooser->DiskList()->setFocus();
                if (QTreeWidgetItem* item = chooser->DiskList()->FindCaption(QStringLiteral("pic.gif")))
                    item->setSelected(true);
                chooser->ShowDiskPreview();
                chooser->BOkClick();
                return chooser->result();
            });
            KeyTarget();
            if (QAction* a = form->Action("Immagine1"); a && a->isEnabled()) a->trigger();
            SetModalRunner({});
            Settle();
            return "insert picture";
        }
        if (kind == "zone") {
            const auto pictures = Pictures();
            if (pictures.empty()) return "add click area (no picture)";
            const int which = random.Below(int(pictures.size()));
            TZadImage* picture = pictures[std::size_t(which)];
            if (!TakePicture(picture)) return "add click area on picture " + std::to_string(which) + " (selected text)";
            if (QAction* a = form->Action("AddClickZone"); a && a->isEnabled()) a->trigger();
            Settle();
            return "add click area on picture " + std::to_string(which);
        }
        if (kind == "exit") {
            // An arrow key out of a cell into the text around its table, or
            // from a picture back into its text: the caret leaves the place
            // the last keys typed at without a click.
            static const struct {
                Qt::Key key;
                const char* name;
            } arrows[] = {{Qt::Key_Up, "Up"}, {Qt::Key_Down, "Down"}, {Qt::Key_Left, "Left"}, {Qt::Key_Right, "Right"}};
            const auto& arrow = arrows[random.Below(4)];
            const auto tables = Tables();
            const auto pictures = Pictures();
            if (!pictures.empty() && (tables.empty() || random.Chance(30))) {
                const int which = random.Below(int(pictures.size()));
                if (!TakePicture(pictures[std::size_t(which)]))
                    return "picture " + std::to_string(which) + " (selected text)";
                QTest::keyClick(KeyTarget(), arrow.key);
                Settle();
                return "picture " + std::to_string(which) + ", " + arrow.name;
            }
            if (tables.empty()) return "leave a cell (no table)";
            const int which = random.Below(int(tables.size()));
            TZadTable* table = tables[std::size_t(which)];
            // The cell the key leaves the table from, and the caret's place
            // in it: Up from the first row's first line, Down from the last
            // row's last line, Left from the first cell's start, Right from
            // the last cell's end.
            const int lastRow = table->RowCount() - 1, lastCol = table->ColumnCount() - 1;
            const int row = arrow.key == Qt::Key_Up || arrow.key == Qt::Key_Left ? 0 : lastRow;
            const int col = arrow.key == Qt::Key_Left    ? 0
                            : arrow.key == Qt::Key_Right ? lastCol
                                                         : random.Between(0, lastCol);
            TZadCell* cell = table->Cell(row, col);
            if (!cell) return "leave a cell (no cell)";
            Activate();
            QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            Settle();
            const bool toEnd = arrow.key == Qt::Key_Down || arrow.key == Qt::Key_Right;
            QTest::keyClick(KeyTarget(), toEnd ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(KeyTarget(), arrow.key);
            Settle();
            return "cell " + std::to_string(row) + "," + std::to_string(col) + " of table " + std::to_string(which) +
                   ", " + (toEnd ? "Ctrl+End, " : "Ctrl+Home, ") + arrow.name;
        }
        if (kind == "cell") {
            const auto tables = Tables();
            if (tables.empty()) return "click a cell (no table)";
            const int which = random.Below(int(tables.size()));
            TZadTable* table = tables[std::size_t(which)];
            const int row = random.Below(table->RowCount()), col = random.Below(table->ColumnCount());
            Activate();
            if (TZadCell* cell = table->Cell(row, col)) {
                QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
                Settle();
            }
            return "click cell " + std::to_string(row) + "," + std::to_string(col) + " of table " +
                   std::to_string(which);
        }
        if (kind == "body" || kind == "frame") {
            // Into the main page's text, or another frame's, at a paragraph.
            std::vector<TOKWboxView*> boxes;
            for (TOKWpage* shown : Frames()->GetShownPages())
                if (shown && shown->Body) boxes.push_back(shown->Body);
            if (boxes.empty()) return kind + " (no box)";
            const int which = kind == "body" ? 0 : random.Below(int(boxes.size()));
            TOKWboxView* box = boxes[std::size_t(which)];
            const int para = random.Below(4), chars = random.Below(6);
            Activate();
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 3, box->height() - 3));
            Settle();
            QTest::keyClick(KeyTarget(), Qt::Key_Home, Qt::ControlModifier);
            for (int i = 0; i < para; ++i) QTest::keyClick(KeyTarget(), Qt::Key_Down);
            for (int i = 0; i < chars; ++i) QTest::keyClick(KeyTarget(), Qt::Key_Right);
            Settle();
            return "click into box " + std::to_string(which) + ", Ctrl+Home, Down x" + std::to_string(para) +
                   ", Right x" + std::to_string(chars);
        }
        if (kind == "pagedelete") {
            const auto others = OtherPages();
            if (others.empty()) return "delete pages (none other)";
            TOKWoggetto* page = others[std::size_t(random.Below(int(others.size())))];
            const std::int32_t index = page->Index();
            SetModalRunner([](QDialog& dialog) {
                auto* window = qobject_cast<TFCancella*>(&dialog);
                if (!window) return int(QDialog::Rejected);
                window->show();
                testkit::WaitUntil([&] { return !window->Searching(); });
                window->BOkClick();
                return window->result();
            });
            DialogHost().DeleteObjectsDialog({page}, false);
            SetModalRunner({});
            Settle();
            return "delete page " + std::to_string(index);
        }
        if (kind == "header") {
            const bool footer = random.Chance(50);
            const int choice = random.Below(3);  // none, the hypertext's, a page
            TOKWoggetto* chosen = AnyPage(random);
            if (choice == 2 && !chosen) return "page properties (no other page)";
            // Named now: the report must not read the page after the window.
            const int chosenIndex = chosen ? int(chosen->Index()) : -1;
            SetModalRunner([&](QDialog& d) {
                if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                    chooser->ChosenObject = chosen;
                    return int(QDialog::Accepted);
                }
                auto* dialog = dynamic_cast<TFpropTesto*>(&d);
                if (!dialog) return int(QDialog::Rejected);
                d.show();
                QApplication::processEvents();
                if (choice == 2)
                    dialog->BheadClick(footer);
                else if (QAbstractButton* b = (footer ? dialog->RGfoot : dialog->RGhead)->button(choice))
                    b->click();
                dialog->BOkClick();
                return d.result();
            });
            KeyTarget();
            if (QAction* a = form->Action("FormatHeaderFooter"); a && a->isEnabled()) a->trigger();
            SetModalRunner({});
            Settle();
            return std::string("page properties ") + (footer ? "footer" : "header") + " -> " +
                   (choice == 0   ? "none"
                    : choice == 1 ? "hypertext's"
                                  : "page " + std::to_string(chosenIndex));
        }
        if (kind == "hypheader") {
            TOKWoggetto* chosen = random.Chance(70) ? AnyPage(random) : nullptr;
            const int chosenIndex = chosen ? int(chosen->Index()) : -1;
            SetModalRunner([&](QDialog& d) {
                if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                    chooser->ChosenObject = chosen;
                    return int(QDialog::Accepted);
                }
                auto* dialog = dynamic_cast<TFopzHyp*>(&d);
                if (!dialog) return int(QDialog::Rejected);
                d.show();
                QApplication::processEvents();
                dialog->Tabs->setCurrentWidget(dialog->TSglobali);
                if (chosen)
                    dialog->Bintest->click();
                else
                    dialog->BNoHeader->click();
                dialog->BOkClick();
                return d.result();
            });
            KeyTarget();
            if (QAction* a = form->Action("HypertextProperties"); a && a->isEnabled()) a->trigger();
            SetModalRunner({});
            Settle();
            return "hypertext header -> " + (chosenIndex >= 0 ? "page " + std::to_string(chosenIndex) : "none");
        }
        if (kind == "styles") {
            const int size = random.Between(8, 30);
            SetModalRunner([&](QDialog& d) {
                auto* styles = dynamic_cast<TFstili*>(&d);
                if (!styles) return int(QDialog::Rejected);
                d.show();
                QApplication::processEvents();
                styles->FontSize->setValue(size);
                styles->BOk->click();
                return d.result();
            });
            KeyTarget();
            if (QAction* a = form->Action("FormatStyles"); a && a->isEnabled()) a->trigger();
            SetModalRunner({});
            Settle();
            return "styles window, size " + std::to_string(size) + ", Ok";
        }
        if (kind == "f3") {
            const std::string word = random.Word();
            Key(Qt::Key_F, Qt::ControlModifier);
            if (TFcerca* search = form->SearchWindow()) search->Eterm1->setCurrentText(QString::fromStdString(word));
            Activate();
            QTest::keyClick(form.get(), Qt::Key_F3);
            Settle();
            return "Ctrl+F '" + word + "', F3";
        }
        if (kind == "replace") {
            const std::string word = random.Word(), by = random.Word();
            Activate();
            form->Action("SearchReplace")->trigger();
            Settle();
            if (TFcerca* search = form->SearchWindow()) {
                search->EsostSrc->setCurrentText(QString::fromStdString(word));
                search->EsostDest->setCurrentText(QString::fromStdString(by));
                search->CBconferma->setChecked(false);
                search->BsostTutteClick();
            }
            Settle();
            return "replace all '" + word + "' -> '" + by + "'";
        }
        if (kind == "f7") {
            int changes = 0;
            SetModalRunner([&](QDialog& dialog) {
                auto* d = dynamic_cast<TRvSpellerDialog*>(&dialog);
                if (!d) return int(QDialog::Rejected);
                d->show();
                testkit::WaitUntil([d] { return !d->isVisible() || d->PanelChecking->isHidden(); });
                for (int guard = 0; d->isVisible() && guard < 3; ++guard) {
                    if (d->Variants->count() > 0 && d->ChangeButton->isEnabled()) {
                        d->Variants->setCurrentRow(0);
                        QTest::mouseClick(d->ChangeButton, Qt::LeftButton);
                        ++changes;
                    } else {
                        QTest::mouseClick(d->SkipButton, Qt::LeftButton);
                    }
                }
                if (d->isVisible()) QTest::mouseClick(d->CancelButton, Qt::LeftButton);
                return d->result();
            });
            Key(Qt::Key_F7);
            SetModalRunner({});
            return "F7, " + std::to_string(changes) + " changed";
        }
        return "unknown action " + kind;
    }

    // One sequence; false with `report` filled when it failed.
    bool RunSequence(std::uint64_t seed, int depth, const std::vector<ActionKind>& kinds, std::string& report) {
        Random random(seed);
        std::string described;
        MakeDocument(random, described);
        int total = 0;
        for (const ActionKind& k : kinds) total += k.weight;
        const int actions = random.Between(10, 60);
        const bool verbose = !qgetenv("TAVORA_UNDO_VERBOSE").isEmpty();
        std::vector<std::string> done;
        auto record = [&] {
            Record r{Undo().NewestUndo(), Undo().UndoCount(), {}, State()};
            if (r.newest) r.caption = Undo().UndoCaptions().front();
            return r;
        };
        std::vector<Record> records{record()};
        // Where the list lost steps: the steps newest before it may be gone,
        // and their addresses taken by others.
        std::size_t barrier = 0;
        auto describe = [&] {
            std::string text = "seed " + std::to_string(seed) + " (" + described +
                               (depth < 500 ? ", undo depth " + std::to_string(depth) : "") + "), actions:\n";
            for (std::size_t i = 0; i < done.size(); ++i) text += "  " + std::to_string(i + 1) + ". " + done[i] + "\n";
            return text;
        };
        for (int a = 0; a < actions; ++a) {
            int pick = random.Below(total);
            std::size_t k = 0;
            while (pick >= kinds[k].weight) pick -= kinds[k++].weight;
            watchdog.Update(describe() + "  " + std::to_string(a + 1) + ". (" + kinds[k].name + ", running)\n", true,
                            a == 0);
            done.push_back(Act(kinds[k].name, random));
            if (verbose) std::fprintf(stderr, "  seed %llu: %s\n", (unsigned long long)seed, done.back().c_str());
            records.push_back(record());
            // A full list frees its oldest step for each new one, and a new
            // step may take a freed one's address.
            if (records.back().count < records[records.size() - 2].count || records.back().count > depth)
                barrier = records.size() - 1;
            if (verbose)
                std::fprintf(stderr, "  %d steps, newest %p\n%s", int(records.back().count), records.back().newest,
                             records.back().state.Text().c_str());
            if (::testing::Test::HasFatalFailure()) {
                report = describe() + "stopped by a failed check";
                return false;
            }
        }
        // Ctrl+Z to the end.
        watchdog.Update(describe() + "  then undoing\n", true, false);
        std::size_t cursor = records.size() - 1;
        for (int step = 1; Undo().CanUndo(); ++step) {
            const std::int32_t before = Undo().UndoCount();
            const std::string caption = Undo().UndoCaptions().front();
            Key(Qt::Key_Z, Qt::ControlModifier);
            if (Undo().CanUndo() && Undo().UndoCount() >= before) {
                // The keys went elsewhere: the command as the tool bar gives it.
                form->UndoButtonClick();
                Settle();
            }
            if (Undo().CanUndo() && Undo().UndoCount() >= before) {
                report = describe() + "undo " + std::to_string(step) + " (" + caption + ") took no step off the list";
                return false;
            }
            if (!Undo().CanUndo()) break;
            const Record now = record();
            if (verbose)
                std::fprintf(stderr, "  undo %d (%s): %d steps, newest %p\n%s", step, caption.c_str(), int(now.count),
                             now.newest, now.state.Text().c_str());
            for (std::size_t j = cursor + 1; j-- > barrier;)
                if (records[j].SameStep(now)) {
                    if (!now.state.Matches(records[j].state)) {
                        report = describe() + "undo " + std::to_string(step) + " (" + caption +
                                 ") leaves a state other than the one after action " + std::to_string(j) +
                                 ", where the same step was the newest.\nexpected:\n" + records[j].state.Text() +
                                 "got:\n" + now.state.Text();
                        return false;
                    }
                    cursor = j;
                    break;
                }
            if (::testing::Test::HasFatalFailure()) {
                report = describe() + "stopped by a failed check";
                return false;
            }
        }
        const PageState last = State();
        for (std::size_t j = cursor + 1; j-- > 0;)
            if (last.Matches(records[j].state)) return true;
        report = describe() + "after the last undo the page is in a state it never had:\n" + last.Text() +
                 "the nearest it had (after action " + std::to_string(cursor) + "):\n" + records[cursor].state.Text();
        return false;
    }

    ManualClock clock;
    Watchdog watchdog;
    std::int32_t mainPage = 0;
    std::string picturePath;
};

TEST_P(MainFormUndoSequences, EverySequenceUndoesToAStateItHad) {
    const std::vector<ActionKind> kinds = ActionsToDraw();
    ASSERT_FALSE(kinds.empty()) << "TAVORA_UNDO_ACTIONS names no kind of action";
    const std::vector<SeedRun> seeds = SeedsToRun(GetParam());
    if (seeds.empty()) GTEST_SKIP() << "no seed in this block";
    int failed = 0;
    for (const auto& [seed, depth] : seeds) {
        // A fresh program for every sequence, so that a seed run alone does
        // what it did in the whole run.
        form.reset();
        // With the depth 500 no step is freed during a sequence: every state
        // stays reachable.
        WriteOptionString("undoDeep", std::to_string(depth));
        Start({"tavora"});
        ASSERT_NE(Body(), nullptr);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(0x20, 0x80, 0x40));
        picturePath = data.path().toStdString() + "/pic.gif";
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(picturePath);
        saveAs = data.path().toStdString() + "/saved.okw";
        responder.answers.clear();
        std::fprintf(stderr, "undo sequence, seed %llu, depth %d\n", (unsigned long long)seed, depth);
        std::string report;
        const bool passed = RunSequence(seed, depth, kinds, report);
        watchdog.Update({}, false, true);
        if (!passed) {
            ++failed;
            ADD_FAILURE() << report;
        }
        SetModalRunner({});
        if (HasFatalFailure()) return;
    }
    std::fprintf(stderr, "undo sequences: %zu run, %d failed\n", seeds.size(), failed);
}

INSTANTIATE_TEST_SUITE_P(Block, MainFormUndoSequences, ::testing::Range(0, kBlocks));

}  // namespace
}  // namespace tavora
