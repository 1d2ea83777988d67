// Every command of the main window, run on a page holding a picture, a table
// and typed text, with each window it opens closed as soon as it shows and
// each question given the answer its box offers first: no command takes the
// page's undo steps away (one that edits adds its own, which one Ctrl+Z
// takes back), and the page stored after it holds what the editor shows.
// Commands that leave the page (another page, another document) are only
// run: leaving a page ends its history by design.
//
// A reader window shows the same page all along and is used after every
// command (painted, its page read, its link followed): whatever a command
// stores, replaces or deletes, the reader must never hold a page that is
// gone. Each file chooser is cancelled; the commands that asked for a file
// run once more with every chooser answered by a real file.
//
// The same commands run again with every window they open used as its user
// would (each tab shown, the first and the last entry of every list chosen)
// and then answered with its Ok, and once more with its Cancel, from the
// text and with the picture selected: a window that reads a child, or is
// reached by a child's signal, as it goes fails here (loudly under the
// sanitizers); Cancel leaves the page and the hypertext's objects as they
// were; an Ok that changes the page leaves one step that Ctrl+Z takes back.
//
// The commands run in blocks, one test each, so that the blocks share the
// machine's cores; the sanitizer tree runs the same blocks.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/widgets/u3printF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3newTabF.h"
#include "document/uOKWprototype.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/uOKWparag.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "platform/Desktop.h"
#include "shell/u3separatoF.h"
#include "shell/uMainForm.h"
#include "shell/uSpecialLinkFollow.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Commands that are the undo list's own (they change it on purpose) or end
// the program.
bool LeftOut(const QString& name) {
    return name.contains(QStringLiteral("Undo"), Qt::CaseInsensitive) ||
           name.contains(QStringLiteral("Redo"), Qt::CaseInsensitive) ||
           name.contains(QStringLiteral("Exit"), Qt::CaseInsensitive);
}

// Commands that leave the page on their way and come back to it: they are
// run but not checked, as leaving a page ends its history (the status line
// says so).
const struct {
    const char* name;
    const char* why;
} kLeaveThePage[] = {
    {"HypertextSpellCheck", "the spelling run shows every page in turn"},
};
bool LeavesThePage(const std::string& name) {
    return std::any_of(std::begin(kLeaveThePage), std::end(kLeaveThePage),
                       [&](const auto& known) { return name == known.name; });
}

// How the windows of a run are answered.
enum class TWindowAnswer : std::uint8_t { Ok, Cancel };

// The button that answers a window: its Ok (or Yes), or its Cancel (or
// Close, or No); nothing when it shows none that can be pressed.
QAbstractButton* AnswerButton(QWidget& window, TWindowAnswer answer) {
    const bool ok = answer == TWindowAnswer::Ok;
    const auto usable = [](const QAbstractButton* b) { return b->isVisible() && b->isEnabled(); };
    for (QDialogButtonBox* box : window.findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons()) {
            const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
            const bool fits = ok ? role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole
                                 : role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole;
            if (fits && usable(b)) return b;
        }
    const auto words = [](const QAbstractButton* b) { return QString(b->text()).remove(u'&').trimmed().toLower(); };
    const QStringList no{"cancel", "close", "no"};
    const QStringList answers = ok ? QStringList{"ok", "yes"} : no;
    for (const QString& word : answers)
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
            if (usable(b) && words(b) == word) return b;
    // A window whose Ok bears its deed ("Print", "Import") has it as the
    // button Enter presses.
    if (ok)
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (usable(b) && b->isDefault() && !no.contains(words(b))) return b;
    return nullptr;
}

#ifndef TAVORA_SWEEP_BLOCKS
#define TAVORA_SWEEP_BLOCKS 8
#endif

// How a file chooser is answered in a run.
enum class TFileAnswer : std::uint8_t { Cancel, RealFile };

class MainFormCommandSweep : public testkit::PageWindowFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SetProgramLauncher([](const QString&, const QStringList&) { return false; });
        PageWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // The main window's own save chooser: cancelled, or a new file.
        form->ChooseSaveFile = [this](std::string& name, int& filter) {
            metFileChooser = true;
            if (answer != TFileAnswer::RealFile) return false;
            name = NewFile("okw").toStdString();
            filter = 1;
            return true;
        };
    }
    void TearDown() override {
        delete reader.data();
        PageWindowFixture::TearDown();
        SetProgramLauncher({});
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    TOKWCustomFrameSet* Frames() { return form->FrameSet(); }
    TOKWset& Set() { return form->mainOKWset(); }

    // A page "alpha beta" with a special link to itself (at no anchor), the
    // link the reader window follows.
    std::int32_t AddPage(const std::string& line) {
        auto* page = new TOKWtesto;
        page->SetKind(testoHtml);
        page->SetHypertext(&Set());
        page->Release();
        page->InitNew();
        page->SetName("Sweep");
        page->Register(-1);
        auto* link = new TOKWoggetto;
        link->SetKind(speclink);
        link->SetHypertext(&Set());
        link->Release();
        link->InitNew();
        link->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
        link->Rec().Set<rec::slink::Anchor>(-1);
        link->Rec().Set<rec::slink::Target>(page->GetId());
        link->Rec().Set<rec::slink::OpenMode>(6);
        link->Register(-1);
        page->SetMainBlock(std::make_unique<TMemoryStream>(
            "<Z S0 >" + line + " " + MakeRefTag(std::uint32_t(link->GetId())) + "here<%>" + '\0'));
        return page->Index();
    }
    // The page shown for editing with a picture, a 2 x 2 table and "zz"
    // typed at its end: three steps.
    void MakePage(std::int32_t page) {
        if (Frames()->IsReadOnly()) form->Action("EditButton")->trigger();
        Frames()->SetMainPageNumber(-1);
        Frames()->SetMainPageNumber(page);
        Settle();
        ASSERT_NE(Body(), nullptr);
        Set().UndoList().Clear();
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        SetModalRunner([this](QDialog& dialog) {
            auto* chooser = qobject_cast<TFimmagini*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->show();
            chooser->SelectDiskFile(picturePath);
            chooser->DiskList()->setFocus();
            if (QTreeWidgetItem* item = chooser->DiskList()->FindCaption("pic.gif")) item->setSelected(true);
            chooser->BOkClick();
            return chooser->result();
        });
        form->Action("Immagine1")->trigger();
        Settle();
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        SetModalRunner([](QDialog& d) {
            auto* dialog = dynamic_cast<TFnewTab*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Erighe->SetValue(2);
            dialog->Ecolonne->SetValue(2);
            dialog->BOkClick();
            return d.result();
        });
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Body()->setFocus();
        QApplication::processEvents();
        QTest::keyClick(Body(), Qt::Key_T, Qt::ControlModifier);
        SetModalRunner({});
        Settle();
        const std::int32_t last = Body()->LastBodyIndex();
        const auto end = std::int32_t(Body()->Paragraphs[std::size_t(last)]->Text.size());
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({last, end}, {last, end});
        QTest::keyClicks(Body(), "zz");
        Settle();
    }
    // The reader window on the page the main window edits (made again when
    // a command closed it). It is turned to the page directly: a link would
    // bring it to the front again on the program's clock, in the middle of
    // the next command. The main window is the active one afterwards.
    void ShowInReader(std::int32_t page) {
        if (!reader) {
            reader = form->GetReaderWindow("sweep");
            ASSERT_TRUE(reader);
            reader->show();
        }
        reader->Preview->SetMainPageNumber(page);
        Settle();
        ASSERT_EQ(reader->Preview->MainPageNumber(), page);
        ActivateMain();
    }
    void ActivateMain() {
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // The reader used as its user would: painted, its page read, the link
    // of its page clicked. The page it holds must be a page its hypertext
    // still has.
    void UseReader() {
        if (!reader) return;
        reader->Preview->repaint();
        TOKWboxView* box = reader->Preview->GetMainPageBox();
        auto* shown = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
        TOKWset* set = reader->Preview->LinkedOKWset();
        if (!shown || !set) return;
        if (TOKWtesto* text = TextOf(shown); text && text->Registered())
            EXPECT_EQ(set->GetObjectAt(testoHtml, text->Index()), text) << "the reader holds a page that is gone";
        if (!shown->WorkText) return;
        for (TOKWoggetto* link : shown->WorkText->LocalObjects)
            if (link && link->Kind() == speclink) {
                reader->PreviewDoLink(box, link);
                ++readerClicks;
                break;
            }
        Settle();
        ActivateMain();
    }
    // The body as the user sees it: texts, tables with their cells, pictures.
    static std::string Seen(TOKWbox* box) {
        std::string seen;
        if (!box) return seen;
        for (std::int32_t i = box->FirstBodyIndex(); i <= box->LastBodyIndex(); ++i) {
            const TOKWparag& p = *box->Paragraphs[std::size_t(i)];
            for (std::size_t c = 0; c < p.Text.size(); ++c) {
                TOKWoggetto* o = p.ObjectAt(int(c));
                if (!o) {
                    seen += p.Text[c];
                } else if (auto* table = dynamic_cast<TZadTable*>(o->Visual())) {
                    seen += "[table";
                    for (std::int32_t r = 0; r < table->RowCount(); ++r)
                        for (std::int32_t k = 0; k < table->ColumnCount(); ++k) seen += " " + Seen(table->CellAt(r, k));
                    seen += "]";
                } else {
                    seen += "[object " + std::to_string(int(o->Kind())) + "]";
                }
            }
            seen += "\n";
        }
        return seen;
    }

    // ---- real files for the choosers ----
    // A path for a new file of that extension in the output folder.
    QString NewFile(const QString& extension) {
        QDir().mkpath(data.path() + "/out");
        return data.path() + "/out/" + QString::fromStdString(running) + "_" + QString::number(++made) + "." +
               extension;
    }
    // An existing file of that extension, made once: a document, a web page,
    // text, RTF, a style sheet, pictures; other kinds get a line of text.
    QString SampleFile(const QString& extension) {
        const QString folder = data.path() + "/samples";
        QDir().mkpath(folder);
        const QString path = folder + "/sample." + extension;
        if (QFile::exists(path)) return path;
        const QString ext = extension.toLower();
        QByteArray bytes;
        if (ext == "okw" || ext == "cus") {
            TOKWset copy;
            copy.NewDocument();
            EXPECT_TRUE(copy.SaveToFile(QFile::encodeName(path).toStdString(), 2, TSaveMode::Copy));
            return path;
        } else if (ext == "gif") {
            QFile::copy(QString::fromStdString(picturePath), path);
            return path;
        } else if (ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "bmp") {
            QImage picture(8, 6, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            picture.save(path);
            return path;
        } else if (ext == "htm" || ext == "html") {
            bytes = "<html><head><title>Sample</title></head><body><p>Sample <b>page</b></p></body></html>\r\n";
        } else if (ext == "rtf") {
            bytes = "{\\rtf1\\ansi Sample \\b text\\b0\\par}";
        } else if (ext == "css") {
            bytes = "p { color: red }\r\n";
        } else {
            bytes = "Sample text\r\n";
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // What a chooser is answered with: a folder for a folder chooser, else
    // a file of the extension it asks for (its default suffix, else the
    // first pattern of the filter it shows).
    void AnswerWithARealFile(QFileDialog& chooser) {
        if (chooser.fileMode() == QFileDialog::Directory) {
            QDir().mkpath(data.path() + "/out");
            chooser.setDirectory(data.path() + "/out");
            chooser.selectFile(data.path() + "/out");
            return;
        }
        QString extension = chooser.defaultSuffix();
        if (extension.isEmpty()) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("\\*\\.([A-Za-z0-9]+)")).match(chooser.selectedNameFilter());
            extension = m.hasMatch() ? m.captured(1) : QStringLiteral("txt");
        }
        const bool save = chooser.acceptMode() == QFileDialog::AcceptSave;
        const QString path = save ? NewFile(extension) : SampleFile(extension);
        chooser.setDirectory(QFileInfo(path).absolutePath());
        chooser.selectFile(path);
    }

    // The window used as its user would before answering it: each of its
    // tabs shown in turn and, on each, the first and then the last entry of
    // every list chosen, a file chosen with each of its "Browse..." and
    // "file ref..." buttons, and the last entry of every drop-down list. It
    // is left on its last tab. A window that closes itself meanwhile is let
    // be.
    static void UseWindow(QWidget& window) {
        QPointer<QWidget> self(&window);
        const auto choose = [&] {
            std::vector<QPointer<QAbstractItemView>> views;
            for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) views.emplace_back(view);
            for (const QPointer<QAbstractItemView>& view : views)
                for (const bool last : {false, true}) {
                    if (!self || !view || !view->isVisible() || !view->isEnabled() || !view->model()) break;
                    const int rows = view->model()->rowCount(view->rootIndex());
                    if (rows == 0) break;
                    view->setCurrentIndex(view->model()->index(last ? rows - 1 : 0, 0, view->rootIndex()));
                    Settle();
                }
            // A file chosen where the window offers to choose one.
            std::vector<QPointer<QAbstractButton>> choosers;
            for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
                const QString words = QString(button->text()).remove(u'&').trimmed().toLower();
                if (words.startsWith(QStringLiteral("browse")) || words.startsWith(QStringLiteral("choose file")) ||
                    words.contains(QStringLiteral("file ref")))
                    choosers.emplace_back(button);
            }
            for (const QPointer<QAbstractButton>& button : choosers) {
                if (!self) return;
                if (!button || !button->isVisible() || !button->isEnabled()) continue;
                button->click();
                Settle();
            }
            std::vector<QPointer<QComboBox>> combos;
            for (QComboBox* combo : window.findChildren<QComboBox*>()) combos.emplace_back(combo);
            for (const QPointer<QComboBox>& combo : combos) {
                if (!self) return;
                if (!combo || !combo->isVisible() || !combo->isEnabled() || combo->count() < 2) continue;
                combo->setCurrentIndex(combo->count() - 1);
                Settle();
            }
        };
        choose();
        std::vector<QPointer<QTabWidget>> tabSets;
        for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) tabSets.emplace_back(tabs);
        for (const QPointer<QTabWidget>& tabs : tabSets)
            for (int i = 0; self && tabs && tabs->isVisible() && i < tabs->count(); ++i) {
                // A tab the window hides for what it is asked is no choice.
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || i == tabs->currentIndex()) continue;
                tabs->setCurrentIndex(i);
                Settle();
                choose();
            }
    }
    // The window answered, and closed if its answer left it up (an Ok it
    // refuses for want of a choice, or no such button). True when the
    // answer's own button was pressed.
    static bool AnswerWindow(QWidget& window, TWindowAnswer answer) {
        QPointer<QWidget> self(&window);
        bool pressed = false;
        if (QAbstractButton* button = AnswerButton(window, answer)) {
            button->click();
            pressed = true;
            Settle();
        }
        if (self && self->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(self.data()))
                dialog->reject();
            else
                self->close();
            Settle();
        }
        return pressed;
    }
    // A prototype in the custom-component library, so that the windows
    // that list prototypes have one to choose.
    void AddLibraryPrototype() {
        TOKWoggetto* prototype = testkit::Add(form->OKWsetLib(), custom, "Clock");
        TPrototypeBlock block;
        block.Definitions = {{"Title", "1"}, {"Width", "2"}};
        prototype->SetMainBlock(std::make_unique<TMemoryStream>(WritePrototypeBlock(block)));
        prototype->SetSecondBlock(std::make_unique<TMemoryStream>("<b>!ReCP:title!</b>"));
        prototype->SetStatus(status::proto::Sizeable);
    }
    // Where a command is given: in the text, on the picture (clicked, so
    // that the picture's commands reach it) or in the table's first cell.
    enum class TPlace : std::uint8_t { Text, Picture, Cell };
    static const char* PlaceName(TPlace place) {
        return place == TPlace::Text ? "in the text" : place == TPlace::Picture ? "on the picture" : "in a cell";
    }
    bool GoTo(TPlace place) {
        if (place == TPlace::Text) return true;
        for (std::int32_t i = Body()->FirstBodyIndex(); i <= Body()->LastBodyIndex(); ++i) {
            const TOKWparag& p = *Body()->Paragraphs[std::size_t(i)];
            for (std::size_t c = 0; c < p.Text.size(); ++c) {
                TOKWoggetto* o = p.ObjectAt(int(c));
                if (!o) continue;
                auto* table = dynamic_cast<TZadTable*>(o->Visual());
                if (place == TPlace::Cell && table && table->Cell(0, 0)) {
                    table->Cell(0, 0)->setFocus();
                    Frames()->SetActiveWidget(table->Cell(0, 0));
                    return true;
                }
                auto* picture = dynamic_cast<TZadImage*>(o->Visual());
                if (place == TPlace::Picture && picture) {
                    Body()->SetSelectionAndRepaint({i, std::int32_t(c)}, {i, std::int32_t(c) + 1});
                    Frames()->SetActiveWidget(picture);
                    return true;
                }
            }
        }
        return false;
    }

    // How many objects of each kind the hypertext uses.
    std::vector<std::int32_t> ObjectCounts() {
        std::vector<std::int32_t> counts;
        for (int kind = 0; kind < KindCount; ++kind) counts.push_back(Set().CountUsed(TOggettiHel(kind)));
        return counts;
    }
    // This block's commands, in a fixed order.
    std::vector<QAction*> BlockCommands() {
        std::vector<QAction*> all;
        for (QAction* action : form->findChildren<QAction*>())
            if (!action->objectName().isEmpty() && !action->menu() && !action->isSeparator() &&
                action->property("tavoraFeature").isValid() && !LeftOut(action->objectName()))
                all.push_back(action);
        EXPECT_GT(all.size(), 100u);
        std::sort(all.begin(), all.end(), [](QAction* a, QAction* b) { return a->objectName() < b->objectName(); });
        std::vector<QAction*> commands;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (int(i % TAVORA_SWEEP_BLOCKS) == GetParam()) commands.push_back(all[i]);
        return commands;
    }
    // The picture the page is given, as a file the picture chooser picks.
    void MakePictureFile() {
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picturePath = data.path().toStdString() + "/pic.gif";
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(picturePath);
    }

    std::string picturePath;
    std::string running;
    QPointer<TFseparato> reader;
    TFileAnswer answer = TFileAnswer::Cancel;
    bool metFileChooser = false;
    int made = 0;
    int readerClicks = 0;
};

TEST_P(MainFormCommandSweep, NoCommandTakesAwayTheUndoStepsOfAPageWithObjects) {
    MakePictureFile();

    // A printer for the print commands, whose print window goes through the
    // modal seam like any other.
    testkit::FakePrinters printers;
    std::set<std::string> printWindows;
    const auto runner = [&](QDialog& dialog) {
        if (qobject_cast<TFprint*>(&dialog)) printWindows.insert(running);
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
            metFileChooser = true;
            if (answer != TFileAnswer::RealFile) return int(QDialog::Rejected);
            AnswerWithARealFile(*chooser);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    // Whatever a command opens is closed at once: windows run through the
    // modal seam are rejected, menus give no choice, and anything else that
    // comes up modal or as a pop-up is closed as soon as the events run.
    SetModalRunner(runner);
    SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    closer.start(0);

    const std::vector<QAction*> commands = BlockCommands();
    if (HasFailure()) return;
    const auto inBlock = [&](const char* name) {
        return std::any_of(commands.begin(), commands.end(), [&](QAction* a) { return a->objectName() == name; });
    };
    std::set<QWidget*> windows = [] {
        const auto list = QApplication::topLevelWidgets();
        return std::set<QWidget*>(list.begin(), list.end());
    }();

    int checked = 0;
    std::map<QAction*, int> asked;  // commands that met a file chooser
    const auto run = [&](QAction* action) {
        const std::string name = action->objectName().toStdString();
        SCOPED_TRACE(name + (answer == TFileAnswer::RealFile ? " (choosers answered with a file)" : ""));
        const std::int32_t page = AddPage("alpha beta");
        SetModalRunner({});
        MakePage(page);
        if (HasFatalFailure()) return;
        ShowInReader(page);
        if (HasFatalFailure()) return;
        SetModalRunner(runner);
        running = name;
        metFileChooser = false;
        TOKWset* document = &Set();
        const std::string before = Seen(Body());
        const std::int32_t steps = Set().UndoList().UndoCount();
        ASSERT_EQ(steps, 3) << before;
        ActivateMain();
        Body()->setFocus();
        if (!action->isEnabled()) return;
        const std::int32_t saves = Set().SaveCounter();
        action->trigger();
        Settle();
        if (metFileChooser) ++asked[action];
        // Windows the command left open go before the next one; the reader
        // stays, and is used as its user would.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != form.get() && window != reader.data() && window->isVisible() && !windows.count(window))
                window->close();
        Settle();
        UseReader();
        if (&Set() != document || !Frames() || Frames()->MainPageNumber() != page || !Body() || LeavesThePage(name))
            return;
        ++checked;
        const std::string after = Seen(Body());
        const std::int32_t count = Set().UndoList().UndoCount();
        // A save that reads the document back from its file closes the page
        // on the way, and its steps with it, by design.
        const bool readBack = Set().SaveCounter() != saves;
        if (after == before) {
            if (!readBack) EXPECT_GE(count, steps) << "the command took steps away";
        } else {
            EXPECT_GT(count, steps) << "the command changed the page without a step:\n" << before << after;
        }
        // What is stored is what is shown, and storing takes no step away.
        form->CommitPage();
        EXPECT_EQ(Set().UndoList().UndoCount(), count);
        const std::string stored = MainText(*Set().GetObjectAt(testoHtml, page));
        EXPECT_EQ(stored.find("<$FF"), std::string::npos) << stored;
        UseReader();
        // One Ctrl+Z takes back the command's own step, or else the typing.
        if (count > 0) {
            form->UndoButtonClick();
            Settle();
            if (count == steps) {
                std::string untyped = before;
                untyped.erase(untyped.rfind("zz"), 2);
                EXPECT_EQ(Seen(Body()), untyped);
            } else if (after != before) {
                EXPECT_EQ(Seen(Body()), before);
            }
        }
        UseReader();
    };
    for (QAction* action : commands) {
        run(action);
        if (HasFatalFailure()) return;
    }
    // Once more for the commands that asked for a file, each chooser
    // answered with a real one this time.
    answer = TFileAnswer::RealFile;
    for (QAction* action : commands)
        if (asked.count(action)) {
            run(action);
            if (HasFatalFailure()) return;
        }
    answer = TFileAnswer::Cancel;

    EXPECT_GT(checked, int(commands.size()) * 2 / 3);
    // The reader was not left aside: its link was followed after the checked commands.
    EXPECT_GE(readerClicks, checked);
    // The print commands reached their window (and were checked above).
    if (inBlock("FilePrint")) EXPECT_TRUE(printWindows.count("FilePrint"));
    if (inBlock("PrintButton")) EXPECT_TRUE(printWindows.count("PrintButton"));
    if (inBlock("FilePrintAll"))
        EXPECT_GE(printers.newPages + int(printers.Jobs().size()), 1) << "Print all printed nothing";
    closer.stop();
    SetModalRunner({});
    SetMenuRunner({});
}

TEST_P(MainFormCommandSweep, EveryWindowACommandOpensIsUsedAndAnsweredWithOkAndWithCancel) {
    MakePictureFile();
    AddLibraryPrototype();
    testkit::FakePrinters printers;

    TWindowAnswer answer = TWindowAnswer::Ok;
    int met = 0;                      // windows this run opened
    bool accepted = false;            // one ended accepted all the same (a "Browse..." that chooses)
    std::set<std::string> okPressed;  // the kinds of window whose Ok was pressed
    int depth = 0;                    // windows open inside one another
    std::vector<QWidget*> driven;
    // A window run through the modal seam is used and answered; what it
    // opens in turn is too, one level down, and left at that. A file chooser
    // a window opens (its "Browse...") is answered with a real file, so that
    // the window has one to keep or let go; the command's own choosers are
    // cancelled (the sweep above answers them). A window that asks again
    // after a refused answer is cancelled in the end, as its user would.
    const auto runner = [&](QDialog& dialog) {
        ++met;
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
            if (depth == 0) return int(QDialog::Rejected);
            AnswerWithARealFile(*chooser);
            return int(QDialog::Accepted);
        }
        if (depth >= 2 || met > 12) return int(QDialog::Rejected);
        ++depth;
        driven.push_back(&dialog);
        QPointer<QDialog> self(&dialog);
        dialog.show();
        Settle();
        if (self) UseWindow(dialog);
        const std::string kind = dialog.metaObject()->className();
        if (self && AnswerWindow(dialog, answer) && answer == TWindowAnswer::Ok) okPressed.insert(kind);
        driven.pop_back();
        --depth;
        const int result = self ? self->result() : int(QDialog::Rejected);
        if (result != QDialog::Rejected) accepted = true;
        return result;
    };
    SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
    // Anything else that comes up modal or as a pop-up is closed as soon as
    // the events run.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || std::find(driven.begin(), driven.end(), modal) != driven.end()) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    closer.start(0);

    const std::vector<QAction*> commands = BlockCommands();
    if (HasFailure()) return;
    std::set<QWidget*> windows = [] {
        const auto list = QApplication::topLevelWidgets();
        return std::set<QWidget*>(list.begin(), list.end());
    }();

    int checked = 0;
    const auto run = [&](QAction* action, TPlace place) {
        const std::string name = action->objectName().toStdString();
        SCOPED_TRACE(name + (answer == TWindowAnswer::Ok ? ", answered Ok, " : ", answered Cancel, ") +
                     PlaceName(place));
        const std::int32_t page = AddPage("alpha beta");
        SetModalRunner({});
        MakePage(page);
        if (HasFatalFailure()) return;
        ShowInReader(page);
        if (HasFatalFailure()) return;
        ActivateMain();
        Body()->setFocus();
        ASSERT_TRUE(GoTo(place));
        Settle();
        SetModalRunner(runner);
        running = name;
        met = 0;
        accepted = false;
        TOKWset* document = &Set();
        const std::string before = Seen(Body());
        const std::int32_t steps = Set().UndoList().UndoCount();
        if (!action->isEnabled()) return;
        const std::int32_t saves = Set().SaveCounter();
        // What a Cancel must leave as it was: the hypertext's objects of
        // every kind. Its page and prototype orders are records it makes the
        // first time a window shows them: made here, they are no change.
        form->CommitPage();
        Set().GetPageTreeObject();
        Set().GetCustomTreeObject();
        const std::vector<std::int32_t> objects = ObjectCounts();
        action->trigger();
        Settle();
        // A window the command left open is used and answered the same way.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == form.get() || window == reader.data() || !window->isVisible() || windows.count(window))
                continue;
            ++met;
            UseWindow(*window);
            const std::string kind = window->metaObject()->className();
            if (AnswerWindow(*window, answer) && answer == TWindowAnswer::Ok) okPressed.insert(kind);
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != form.get() && window != reader.data() && window->isVisible() && !windows.count(window))
                window->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settle();
        UseReader();
        if (&Set() != document || !Frames() || Frames()->MainPageNumber() != page || !Body() || LeavesThePage(name))
            return;
        ++checked;
        const std::string after = Seen(Body());
        const std::int32_t count = Set().UndoList().UndoCount();
        // A save that reads the document back from its file closes the page
        // on the way, and its steps with it, by design.
        const bool readBack = Set().SaveCounter() != saves;
        if (answer == TWindowAnswer::Cancel && met > 0 && !accepted) {
            EXPECT_EQ(after, before) << "Cancel changed the page";
            if (!readBack) EXPECT_EQ(count, steps) << "Cancel left a step";
            EXPECT_EQ(ObjectCounts(), objects) << "Cancel added or removed objects of the hypertext";
        }
        if (after != before) EXPECT_GT(count, steps) << "the page changed without a step:\n" << before << after;
        form->CommitPage();
        const std::string stored = MainText(*Set().GetObjectAt(testoHtml, page));
        EXPECT_EQ(stored.find("<$FF"), std::string::npos) << stored;
        UseReader();
        // What the window changed, one Ctrl+Z takes back.
        if (after != before && count > steps) {
            form->UndoButtonClick();
            Settle();
            EXPECT_EQ(Seen(Body()), before) << "one Ctrl+Z did not take back the change";
        }
        UseReader();
    };
    for (const TWindowAnswer a : {TWindowAnswer::Ok, TWindowAnswer::Cancel}) {
        answer = a;
        for (const TPlace place : {TPlace::Text, TPlace::Picture, TPlace::Cell})
            for (QAction* action : commands) {
                run(action, place);
                if (HasFatalFailure()) return;
            }
    }
    EXPECT_GT(checked, int(commands.size()) * 4);
    closer.stop();
    SetModalRunner({});
    SetMenuRunner({});
    std::string kinds;
    for (const std::string& kind : okPressed) kinds += " " + kind;
    std::cout << "[ block " << GetParam() << " ] Ok pressed in:" << kinds << "\n";
}

INSTANTIATE_TEST_SUITE_P(Block, MainFormCommandSweep, ::testing::Range(0, TAVORA_SWEEP_BLOCKS));

}  // namespace
}  // namespace tavora
