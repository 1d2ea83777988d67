// Every window of the program fits a 1366 x 768 screen with a task bar, with
// its answer buttons in view: as it opens, on each of its tabs, and after the
// choices that make it grow.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "convert/uOKWimportStyles.h"
#include "convert/widgets/u3ScegliApriHtml.h"
#include "convert/widgets/u3expF.h"
#include "convert/widgets/u3impF.h"
#include "convert/widgets/u3newHyp.h"
#include "convert/widgets/u3opzExpF.h"
#include "convert/widgets/u3printF.h"
#include "convert/widgets/u3scegliPagF.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3TrovaFileF.h"
#include "dialogs/widgets/u3album.h"
#include "dialogs/widgets/u3ancora.h"
#include "dialogs/widgets/u3bottoni.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3customCF.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3editLinkF.h"
#include "dialogs/widgets/u3float.h"
#include "dialogs/widgets/u3gallery.h"
#include "dialogs/widgets/u3imgFromClip.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3impStiliF.h"
#include "dialogs/widgets/u3index.h"
#include "dialogs/widgets/u3inizioForm.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3linkSpecF.h"
#include "dialogs/widgets/u3linkplugin.h"
#include "dialogs/widgets/u3List.h"
#include "dialogs/widgets/u3moduliDF.h"
#include "dialogs/widgets/u3moduliF.h"
#include "dialogs/widgets/u3multimedia.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3propCornF.h"
#include "dialogs/widgets/u3propImmF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "dialogs/widgets/u3ricerca.h"
#include "dialogs/widgets/u3stiliF.h"
#include "dialogs/widgets/u3tabelleF.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/u3wordcount.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpellerDialog.h"
#include "foundation/controls/ScreenFit.h"
#include "foundation/uRegOptions.h"
#include "platform/Sockets.h"
#include "platform/widgets/QtMessageResponder.h"
#include "publish/widgets/u3ftpF.h"
#include "publish/widgets/u3reteF.h"
#include "publish/widgets/u3wizCollF.h"
#include "publish/widgets/uSendProgress.h"
#include "shell/u3Err.h"
#include "shell/u3FilesF.h"
#include "shell/u3FormTips.h"
#include "shell/u3abouts.h"
#include "shell/u3cart.h"
#include "shell/u3demoF.h"
#include "shell/u3email.h"
#include "shell/u3finestre.h"
#include "shell/u3opzProg.h"
#include "shell/u3separatoF.h"
#include "shell/u3toolbarsF.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// A laptop's screen less a task bar of 40 pixels.
const QRect Laptop(0, 0, 1366, 728);

// The part of `widget` that can be seen: its rectangle in the window's
// coordinates, cut by every parent (a scroll area's view among them).
QRect SeenPart(const QWidget& widget) {
    QRect seen = widget.rect();
    const QWidget* w = &widget;
    while (!w->isWindow()) {
        seen.translate(w->pos());
        w = w->parentWidget();
        seen &= w->rect();
    }
    return seen;
}

bool IsAnswer(const QAbstractButton& button) {
    const QString text = QString(button.text()).remove('&').trimmed().toLower();
    return text == "ok" || text == "cancel" || text == "close" || text == "yes" || text == "no";
}

struct State {
    const char* name;
    std::function<void(QWidget&)> reach;  // nothing: as it opens
};

struct Window {
    const char* name;
    std::function<QWidget*()> make;
    std::vector<State> states;
};

class ScreenFitting : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        SetWorkArea(screen);
        InstallScreenFit();
        // No window reaches the machine's network: a server that cannot be
        // reached answers the same on every machine.
        net::SetResolver([](const std::string&) { return std::optional<std::uint32_t>(); });
        // What a choice opens is answered at once.
        SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    }
    void TearDown() override {
        SetModalRunner({});
        net::SetResolver({});
        RemoveScreenFit();
        SetWorkArea({});
        MainWindowFixture::TearDown();
    }

    // Whether the window and its answers are on the screen now; what is not
    // is told.
    void ExpectFits(QWidget& window, const std::string& where) {
        if (!window.isVisible()) return;  // a window with nothing to show closes at once
        const QMargins frame = FrameRoom(window);
        const QRect outer = window.geometry().marginsAdded(frame);
        EXPECT_TRUE(screen.contains(outer)) << where << ": the window takes " << outer.width() << " x "
                                            << outer.height() << " at " << outer.x() << ", " << outer.y();
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(&window) || !IsAnswer(*button)) continue;
            // A button on a tab not shown is not looked at there.
            if (!button->isVisible()) continue;
            EXPECT_EQ(SeenPart(*button).size(), button->size())
                << where << ": \"" << button->text().toStdString() << "\" is out of view";
        }
        // Nothing has to be scrolled sideways to be seen.
        if (noSideways)
            if (auto* scroller = window.findChild<QScrollArea*>("FitScroller"); scroller && scroller->isVisible())
                EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0)
                    << where << ": the content is " << scroller->widget()->width() << " wide in a view of "
                    << scroller->viewport()->width();
        // A note that wraps is given the height its lines need.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty()) continue;
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << where << ": the note \"" << label->text().left(40).toStdString() << "\" is cut";
        }
    }

    // The window as it is now, then after each choice it offers there.
    void Look(QWidget& window, const std::string& where) {
        ExpectFits(window, where);
        std::vector<QPointer<QRadioButton>> choices;
        for (QRadioButton* radio : window.findChildren<QRadioButton*>()) choices.emplace_back(radio);
        for (const QPointer<QRadioButton>& radio : choices) {
            if (!radio || !radio->isVisible() || !radio->isEnabled() || radio->isChecked()) continue;
            const std::string choice = radio->text().toStdString();
            radio->click();
            Settle();
            ExpectFits(window, where + ", \"" + choice + "\" chosen");
        }
    }

    static void Settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // The work area the windows are fitted into.
    QRect screen = Laptop;
    // Whether a window must show all its width without being scrolled.
    bool noSideways = false;

    // Keeps a window that ends itself while the test looks at it (the send
    // progress window does once it sees its sender has ended, after a timer
    // of its own) until the test deletes it.
    struct KeptAlive : QObject {
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::DeferredDelete; }
    };

    void Check(const Window& w) {
        SCOPED_TRACE(w.name);
        KeptAlive kept;
        std::unique_ptr<QWidget> window(w.make());
        ASSERT_NE(window, nullptr);
        window->installEventFilter(&kept);
        window->show();
        Settle();
        std::vector<State> states{{"as it opens", {}}};
        states.insert(states.end(), w.states.begin(), w.states.end());
        for (const State& state : states) {
            if (state.reach) {
                state.reach(*window);
                Settle();
            }
            const std::string where = std::string(w.name) + ", " + state.name;
            Look(*window, where);
            // Each tab of the window shown in turn.
            for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
                if (!tabs->isVisible()) continue;
                const int was = tabs->currentIndex();
                for (int i = 0; i < tabs->count(); ++i) {
                    if (i == was) continue;
                    tabs->setCurrentIndex(i);
                    Settle();
                    Look(*window, where + ", tab \"" + tabs->tabText(i).toStdString() + "\"");
                }
                tabs->setCurrentIndex(was);
            }
        }
        window->hide();
    }
};

// The frame set window with a frame of its own chosen: its page list, page
// view and properties show.
void ChooseAFrame(QWidget& window) {
    auto& dialog = static_cast<TFpropCorn&>(window);
    TOKWFrame* root = dialog.LayoutCopy()->RootFrame();
    ASSERT_NE(root, nullptr);
    if (!root->HasChildFrames()) ASSERT_TRUE(root->Split(0, 80));
    QApplication::processEvents();
    dialog.SelectFrame(root->ChildFrames().back());
}

// The server extension's server could not be reached: the status line
// under the sections shows the reason, a host name longer than any line.
void ServerNotReached(QWidget& window) {
    auto& dialog = static_cast<TFrete&>(window);
    dialog.Eserver->setText("sections." + QString(120, 'x') + ".example");
    dialog.Eutente->setText("someone");
    dialog.BsetClick();
    testkit::WaitUntil([&] { return dialog.LabelInfo->text().startsWith("Can not contact server"); });
    EXPECT_TRUE(dialog.LabelInfo->text().contains("x.example")) << dialog.LabelInfo->text().toStdString();
}

void ChooseMaster(QWidget& window) {
    ChooseAFrame(window);
    auto& dialog = static_cast<TFpropCorn&>(window);
    dialog.RGnuova->button(1)->click();
}

// Every window of the program, each with the states that show more of it.
std::vector<Window> EveryWindow(TMainForm& f) {
    // The lambdas outlive this function: they take what they need by value.
    TOKWset* set = &f.mainOKWset();
    TMainForm* form = &f;
    return {
        {"frame set properties",
         [] { return new TFpropCorn; },
         {{"a frame chosen", ChooseAFrame}, {"master chosen", ChooseMaster}}},
        // The preview's height is kept from the last run, which may have been
        // on a taller screen.
        {"frame set properties with a tall preview kept",
         [] {
             WriteOptionString("propCornH", "400");
             return new TFpropCorn;
         },
         {{"master chosen", ChooseMaster}}},
        {"program options", [form] { return new TFopzProg(*form); }, {}},
        {"e-mail settings", [] { return new TFemail; }, {}},
        {"hypertext properties", [] { return new TFopzHyp; }, {}},
        {"cart fields", [] { return new TFcartcustom; }, {}},
        {"link", [] { return new TFCollega; }, {}},
        {"new page",
         [] {
             auto* dialog = new TFCollega;
             dialog->Mode = TCollegaMode::NewPage;
             return dialog;
         },
         {}},
        {"special link", [] { return new TFLinkSpec; }, {}},
        {"link plug-in", [] { return new TFlinkPlugin; }, {}},
        {"edit link", [] { return new TFeditLink; }, {}},
        {"anchor", [] { return new TFancora; }, {}},
        {"search", [] { return new TFcerca; }, {}},
        {"delete", [] { return new TFCancella; }, {}},
        {"new table", [] { return new TFnewTab; }, {}},
        {"contents", [] { return new TFindice; }, {}},
        {"symbol", [] { return new TFInsSym; }, {}},
        {"import styles", [] { return new TFimpStili; }, {}},
        {"style reference", [] { return new TFstileRif; }, {}},
        {"list", [] { return new TFlist; }, {}},
        {"album", [] { return new TFalbum; }, {}},
        {"images", [] { return new TFimmagini; }, {}},
        {"comments", [] { return new TFcommenti; }, {}},
        {"image from clipboard", [] { return new TFimgFromClip; }, {}},
        {"link explorer", [] { return new TFricerca; }, {}},
        {"floating frame", [] { return new TFFloat; }, {}},
        {"gallery", [] { return new TFgallery; }, {}},
        {"keywords", [] { return new TFKeywords; }, {}},
        {"form field", [] { return new TFdin; }, {}},
        {"external program", [] { return new TFeditImg; }, {}},
        {"multimedia", [] { return new TFmultimedia; }, {}},
        {"word count", [] { return new TFwordcount; }, {}},
        {"form start", [] { return new TFinizioForm; }, {}},
        {"forms", [] { return new TFmoduli; }, {}},
        {"custom component", [] { return new TFcustomC; }, {}},
        {"find file", [] { return new TFTrovaFile; }, {}},
        {"buttons", [] { return new TFbottoni; }, {}},
        {"styles", [] { return new TFstili; }, {}},
        {"tables", [] { return new TFtabelle; }, {}},
        {"add to table", [] { return new TFaggInTab; }, {}},
        {"text properties", [] { return new TFpropTesto; }, {}},
        {"image properties", [] { return new TFPropImm; }, {}},
        {"choose pages", [set] { return new TFscegliPag(nullptr, set); }, {}},
        {"open HTML", [] { return new TFScegliApriHtml; }, {}},
        {"export", [form, set] { return new TFexp(nullptr, form->mainOKWtoHtml(), set); }, {}},
        {"export options", [form, set] { return new TFopzExp(nullptr, form->mainOKWtoHtml(), set); }, {}},
        {"import",
         [form, set] {
             return new TFimp(nullptr, *set, form->mainOKWtoHtml(), form->mainOKWtoTxt(), form->mainOKWtortf(),
                              form->FrameSet());
         },
         {}},
        {"print", [form, set] { return new TFprint(nullptr, set, form->PageSetupDialog(), TFprint::ModePrint); }, {}},
        {"print order",
         [form, set] { return new TFprint(nullptr, set, form->PageSetupDialog(), TFprint::ModeOrder); },
         {}},
        {"new hypertext", [] { return new TFNewHyp; }, {}},
        // Without a sender it ends itself at its first look: once it has,
        // the test must still be able to let it go.
        {"send progress",
         [] { return new TFSendProgress(nullptr, "Sending...", TSenderId{}); },
         {{"ended", [](QWidget& w) { testkit::WaitUntil([&] { return !w.isVisible(); }); }}}},
        {"publishing wizard", [] { return new TFwizCollF; }, {}},
        {"FTP", [] { return new TFftp; }, {}},
        {"server extension", [] { return new TFrete; }, {{"the server not reached", ServerNotReached}}},
        {"errors", [] { return new TFErr; }, {}},
        {"link to file", [] { return new TFFiles; }, {}},
        {"tips", [] { return new TTipForm; }, {}},
        {"about", [] { return new TFabout; }, {}},
        {"tool bars", [form] { return new TFtoolbar(form); }, {}},
        {"windows", [] { return new TFFinestre; }, {}},
        {"presentation", [form] { return new TFdemo(*form); }, {}},
        {"reader window", [form] { return new TFseparato(*form); }, {}},
        {"spell check", [form] { return new TRvSpellerDialog(form->Speller); }, {}},
        {"cart", [form] { return new TFCart(form->PageSetupDialog(), nullptr); }, {}},
    };
}

TEST_F(ScreenFitting, EveryWindowFitsALaptopScreenWithItsAnswersInView) {
    for (const Window& w : EveryWindow(*form)) Check(w);
    // The main window keeps to the screen too.
    form->resize(1500, 1000);
    QApplication::processEvents();
    QApplication::processEvents();
    ExpectFits(*form, "main window");
}

// The smallest screen still in use: every window shows its answers without
// being scrolled sideways, and its notes whole.
class SmallScreenFitting : public ScreenFitting {
protected:
    SmallScreenFitting() { screen = QRect(0, 0, 640, 480); }
};

TEST_F(SmallScreenFitting, WindowsFitA640By480ScreenWithTheirAnswersInView) {
    const std::set<std::string> names = {"frame set properties",
                                         "frame set properties with a tall preview kept",
                                         "new page",
                                         "link",
                                         "hypertext properties",
                                         "FTP",
                                         "new table",
                                         "import",
                                         "server extension",
                                         "program options"};
    // Those whose content is laid out to the width of this screen.
    const std::set<std::string> narrow = {"FTP"};
    for (const Window& w : EveryWindow(*form))
        if (names.count(w.name)) {
            noSideways = narrow.count(w.name) > 0;
            Check(w);
        }
}

// A note that takes a longer text while its window is up (a server's
// answer, the system's error text) shows whole: the window grows as far as
// the screen lets it, and its content scrolls past that.
TEST_F(ScreenFitting, ANoteThatGrowsWhileTheWindowIsUpShowsWhole) {
    for (const int words : {12, 400}) {
        SCOPED_TRACE(words);
        QDialog window;
        auto* column = new QVBoxLayout(&window);
        auto* note = new QLabel("Waiting for the server.");
        note->setWordWrap(true);
        column->addWidget(note);
        auto* answers = new QHBoxLayout;
        answers->addStretch(1);
        answers->addWidget(new QPushButton("OK"));
        column->addLayout(answers);
        window.show();
        testkit::WaitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
        Settle();
        QStringList text;
        for (int i = 0; i < words; ++i) text << QStringLiteral("unreachable");
        note->setText(text.join(' '));
        testkit::WaitUntil([&] { return note->heightForWidth(note->width()) <= note->height(); });
        ExpectFits(window, "grown");
        EXPECT_EQ(window.findChild<QScrollArea*>() != nullptr, words > 12);
    }
}

// Content that cannot be made small enough scrolls; the row of answers under
// it stays in view, and a window that fits is left as its maker built it.
TEST_F(ScreenFitting, ContentTooTallScrollsAndItsAnswersStayInView) {
    QDialog tall;
    auto* column = new QVBoxLayout(&tall);
    auto* body = new QWidget;
    body->setMinimumHeight(500);
    column->addWidget(body);
    auto* answers = new QHBoxLayout;
    auto* ok = new QPushButton("OK");
    answers->addStretch(1);
    answers->addWidget(ok);
    column->addLayout(answers);
    tall.show();
    QApplication::processEvents();
    EXPECT_EQ(tall.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(body->parentWidget(), &tall);

    body->setMinimumHeight(2000);  // a choice that shows much more
    QApplication::processEvents();
    QApplication::processEvents();
    ExpectFits(tall, "grown");
    ASSERT_NE(tall.findChild<QScrollArea*>(), nullptr);
    EXPECT_TRUE(tall.findChild<QScrollArea*>()->isAncestorOf(body));
    EXPECT_FALSE(tall.findChild<QScrollArea*>()->isAncestorOf(ok));
}

// A window that fits keeps the place it is given: a dialog is centred over
// the window it belongs to, a window its code placed stays there. Only one
// that would stand partly off the screen is moved, once it is placed.
TEST_F(ScreenFitting, AWindowThatFitsKeepsItsPlace) {
    QWidget owner;
    owner.setGeometry(150, 100, 500, 400);  // on the test screen, 800 x 600
    owner.show();
    QDialog dialog(&owner);
    dialog.resize(300, 200);
    dialog.show();
    testkit::WaitUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); });
    Settle();
    const QPoint centre = dialog.frameGeometry().center(), ownerCentre = owner.frameGeometry().center();
    EXPECT_LE((centre - ownerCentre).manhattanLength(), 8)
        << "the dialog's centre is at " << centre.x() << ", " << centre.y() << ", its owner's at " << ownerCentre.x()
        << ", " << ownerCentre.y();

    const struct {
        QPoint place;
        bool fits;
    } cases[] = {{{200, 150}, true}, {{0, 0}, true}, {{1200, 650}, false}};
    for (const auto& c : cases) {
        QDialog placed;
        placed.resize(300, 200);
        placed.move(c.place);
        placed.show();
        testkit::WaitUntil([&] { return placed.windowHandle() && placed.windowHandle()->isExposed(); });
        Settle();
        if (c.fits)
            EXPECT_EQ(placed.pos(), c.place) << "placed at " << c.place.x() << ", " << c.place.y();
        else
            ExpectFits(placed, "placed partly off the screen");
    }
    // Once it is up, where the user drags it is theirs, even partly off the
    // screen.
    dialog.move(1200, 650);
    Settle();
    EXPECT_EQ(dialog.pos(), QPoint(1200, 650));
}

// ---- Message boxes ------------------------------------------------------------------------

// The box's text shows whole: wrapped to its width, as tall as the text
// needs, and any word wider than it broken where it must be, while the text
// itself holds nothing but what the box was given.
void ExpectWholeText(const QTextEdit& shown, const QString& given, const std::string& where) {
    EXPECT_LE(shown.heightForWidth(shown.width()), shown.height())
        << where << ": the text needs " << shown.heightForWidth(shown.width()) << " pixels of height at "
        << shown.width() << " wide, the box gives it " << shown.height();
    EXPECT_EQ(shown.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere)
        << where << ": a word wider than the box would not be broken";
    EXPECT_EQ(shown.toPlainText(), given) << where << ": the text shown is not the text given";
    EXPECT_EQ(shown.accessibleName(), given) << where << ": a screen reader is told another text";
}

class MessageBoxFitting : public ::testing::Test {
protected:
    void TearDown() override {
        RemoveScreenFit();
        SetWorkArea({});
    }
};

// What Ctrl+C puts on the clipboard, sent to `widget`.
QString CopiedWithCtrlC(QWidget& widget) {
    QGuiApplication::clipboard()->clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
    QApplication::sendEvent(&widget, &press);
    return QGuiApplication::clipboard()->text();
}

// Every message box and question on a small screen shows its whole text,
// wrapped, with its buttons in view, and is never scrolled sideways: a long
// notice, a character set's name of 300 letters, a list taller than the
// screen, and a file name too long for any screen (both scroll from top to
// bottom). What is copied from it is its text as given, whatever it took to
// wrap it.
TEST_F(MessageBoxFitting, EveryBoxShowsItsWholeTextWrappedWithItsButtons) {
    const std::string notice =
        "Please notice that you are going to insert a FORM button. To insert normal navigation buttons you usually "
        "just insert the IMAGE of a button (with Insert >Image) - then you can edit the image with a click of the "
        "right mouse button.";
    const std::string charset = UnknownCharsetMessage(std::string(300, 'x'), "/tmp/page.htm", 1252);
    std::string list = "These files could not be read:";
    for (int i = 1; i <= 80; ++i) list += "\n/home/someone/sites/shop/pages/page" + std::to_string(i) + ".htm";
    // One word of 3,700 letters: taller than the screen once wrapped.
    std::string path = "Error reading file: /tmp/site";
    for (int i = 10; i <= 23; ++i) path += "/d" + std::to_string(i) + std::string(245, 'x');
    path += "/bogus" + std::string(200, 'y') + ".okw";
    const struct {
        const char* name;
        const std::string& text;
    } texts[] = {{"notice", notice}, {"character set", charset}, {"list", list}, {"long path", path}};
    // 1024 x 768 and a laptop, each less a task bar; a screen no larger than
    // the one the box measures itself on, and a smaller one.
    const QRect screens[] = {{0, 0, 1024, 728}, {0, 0, 1366, 728}, {0, 0, 800, 600}, {0, 0, 640, 480}};
    const MessageKind kinds[] = {MessageKind::Info, MessageKind::YesNoCancel};
    InstallScreenFit();
    QtMessageResponder responder;
    for (const QRect& screen : screens)
        for (const auto& t : texts)
            for (const MessageKind kind : kinds) {
                SetWorkArea(screen);
                const std::string where = std::string(t.name) + (kind == MessageKind::Info ? " box" : " question") +
                                          " at " + std::to_string(screen.width()) + " x " +
                                          std::to_string(screen.height());
                SCOPED_TRACE(where);
                std::unique_ptr<QMessageBox> box = responder.BuildBox({kind, "Tavora", t.text});
                box->show();
                testkit::WaitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); });
                const QRect outer = box->geometry().marginsAdded(FrameRoom(*box));
                EXPECT_TRUE(screen.contains(outer)) << where << ": the box takes " << outer.width() << " x "
                                                    << outer.height() << " at " << outer.x() << ", " << outer.y();
                for (QAbstractButton* button : box->buttons())
                    EXPECT_EQ(SeenPart(*button).size(), button->size())
                        << where << ": \"" << button->text().toStdString() << "\" is out of view";
                for (QScrollArea* area : box->findChildren<QScrollArea*>())
                    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << where << ": the text scrolls sideways";
                const QString given = QString::fromStdString(t.text);
                auto* label = box->findChild<QTextEdit*>("FitMessageText");
                ASSERT_NE(label, nullptr);
                EXPECT_TRUE(label->isVisible());
                ExpectWholeText(*label, given, where);
                // Its whole width is in view; only a text taller than the
                // screen goes below the view, to be scrolled to.
                EXPECT_EQ(SeenPart(*label).width(), label->width()) << where << ": the text is cut on the right";
                const bool taller = t.name == std::string("list") || t.name == std::string("long path");
                if (!taller) EXPECT_EQ(SeenPart(*label).size(), label->size()) << where << ": the text is cut";
                // What goes below the view is reached by scrolling down.
                if (auto* area = box->findChild<QScrollArea*>()) {
                    QWidget* body = area->widget();
                    ASSERT_NE(body, nullptr);
                    EXPECT_LE(body->width(), area->viewport()->width())
                        << where << ": the content is " << body->width() << " wide in a view of "
                        << area->viewport()->width();
                    EXPECT_TRUE(body->rect().contains(QRect(label->mapTo(body, QPoint(0, 0)), label->size())))
                        << where << ": the text reaches past the content that scrolls";
                    EXPECT_EQ(area->verticalScrollBar()->maximum(),
                              std::max(body->height() - area->viewport()->height(), 0))
                        << where << ": the end of the text cannot be scrolled to";
                } else {
                    EXPECT_FALSE(taller) << where << ": a text taller than the screen does not scroll";
                }
                // Copied, selected whole or in part, its text is the text it
                // was given; a drag takes the same selection.
                EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
                label->selectAll();
                EXPECT_EQ(CopiedWithCtrlC(*label), given) << where << ": the selected text copies another text";
                const int half = int(given.size() / 2);
                QTextCursor part(label->document());
                part.setPosition(half / 2);
                part.setPosition(half / 2 + half, QTextCursor::KeepAnchor);
                label->setTextCursor(part);
                EXPECT_EQ(CopiedWithCtrlC(*label), given.mid(half / 2, half))
                    << where << ": part of the text copies another text";
                // What another window copies while the box is open is left
                // as it was copied there, whatever it holds.
                const QString elsewhere = QString("a") + QChar(0x200B) + "b";
                QGuiApplication::clipboard()->setText(elsewhere);
                QApplication::processEvents();
                EXPECT_EQ(QGuiApplication::clipboard()->text(), elsewhere) << where;
                box->hide();
            }
}

// ---- What the window set --------------------------------------------------------------

// Widgets of two windows made alike are matched by the order they were made in.
constexpr const char* madeProperty = "fitTestMade";

void NumberTheWidgets(QWidget& window) {
    int n = 0;
    for (QWidget* child : window.findChildren<QWidget*>()) child->setProperty(madeProperty, ++n);
}

int Made(const QWidget* widget) { return widget ? widget->property(madeProperty).toInt() : -1; }

struct WhatTheWindowSet {
    int focus = -1;
    std::vector<int> defaults;
    std::vector<int> tabOrder;
    std::vector<int> placed;  // children placed by their coordinates, in view
};

WhatTheWindowSet WhatItSet(QWidget& window) {
    WhatTheWindowSet seen;
    seen.focus = Made(QApplication::focusWidget());
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isDefault()) seen.defaults.push_back(Made(button));
    std::sort(seen.defaults.begin(), seen.defaults.end());
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
        if (Made(w) > 0 && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            seen.tabOrder.push_back(Made(w));
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->property("placedByHand").toBool() || !child->isVisible()) continue;
        const QPoint centre = child->mapTo(&window, child->rect().center());
        QWidget* top = window.childAt(centre);
        if (top == child || child->isAncestorOf(top)) seen.placed.push_back(Made(child));
    }
    return seen;
}

// A window of its own with a field given the focus, a default button, and a
// note placed by its coordinates over the content.
class PlacingDialog : public QDialog {
public:
    PlacingDialog() {
        auto* column = new QVBoxLayout(this);
        for (int i = 0; i < 30; ++i) column->addWidget(new QLineEdit(QString("field %1").arg(i)));
        auto* answers = new QHBoxLayout;
        auto* cancel = new QPushButton("Cancel");
        auto* ok = new QPushButton("OK");
        answers->addStretch(1);
        answers->addWidget(cancel);
        answers->addWidget(ok);
        column->addLayout(answers);
        ok->setDefault(true);
        auto* note = new QLabel("Placed", this);
        note->setAutoFillBackground(true);
        note->setGeometry(20, 40, 80, 20);
        note->setProperty("placedByHand", true);
        QWidget::setTabOrder(findChildren<QLineEdit*>().at(5), findChildren<QLineEdit*>().at(2));
        findChildren<QLineEdit*>().at(7)->setFocus();
    }
};

// The windows that scroll on a short screen keep the focus on the field they
// give it, their default button and their Tab order, and a child they place
// themselves stays in view over the content.
TEST_F(ScreenFitting, WhatAWindowSetStaysWhenItScrolls) {
    // 1024 x 560, or shorter where the window fits that without scrolling.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        int height;
    } windows[] = {
        {"own dialog", [] { return new PlacingDialog; }, 560},
        {"frame set properties", [] { return new TFpropCorn; }, 400},
        {"comments", [] { return new TFcommenti; }, 560},
        {"tables", [] { return new TFtabelle; }, 560},
        {"text properties", [] { return new TFpropTesto; }, 400},
        {"FTP", [] { return new TFftp; }, 560},
    };
    const auto open = [](QWidget& window) {
        NumberTheWidgets(window);
        window.show();
        window.activateWindow();
        testkit::WaitUntil([&] { return window.isActiveWindow() && QApplication::focusWidget(); });
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        // As the window sets it, on a screen where it needs no scrolling.
        SetWorkArea(QRect(0, 0, 4000, 3000));
        std::unique_ptr<QWidget> roomy(w.make());
        open(*roomy);
        const WhatTheWindowSet expected = WhatItSet(*roomy);
        roomy.reset();
        SetWorkArea(QRect(0, 0, 1024, w.height));
        std::unique_ptr<QWidget> window(w.make());
        open(*window);
        if (!window->findChild<QScrollArea*>("FitScroller")) {
            ADD_FAILURE() << w.name << " does not scroll: it takes " << window->width() << " x " << window->height();
            continue;
        }
        const WhatTheWindowSet seen = WhatItSet(*window);
        EXPECT_EQ(seen.focus, expected.focus)
            << w.name << ": the focus is on a " << QApplication::focusWidget()->metaObject()->className();
        EXPECT_EQ(seen.defaults, expected.defaults) << w.name << ": the default button changed";
        EXPECT_EQ(seen.tabOrder, expected.tabOrder) << w.name << ": Tab goes another way";
        EXPECT_EQ(seen.placed, expected.placed) << w.name << ": a child placed by its coordinates is hidden";
    }
    // A window that comes to scroll while it is up and has the focus.
    SetWorkArea(QRect(0, 0, 4000, 3000));
    PlacingDialog dialog;
    open(dialog);
    const WhatTheWindowSet before = WhatItSet(dialog);
    ASSERT_EQ(dialog.findChild<QScrollArea*>("FitScroller"), nullptr);
    SetWorkArea(QRect(0, 0, 1024, 560));
    FitToScreen(dialog);
    testkit::WaitUntil([&] { return QApplication::focusWidget() != nullptr; });
    ASSERT_NE(dialog.findChild<QScrollArea*>("FitScroller"), nullptr);
    const WhatTheWindowSet after = WhatItSet(dialog);
    EXPECT_EQ(after.focus, before.focus);
    EXPECT_EQ(after.defaults, before.defaults);
    EXPECT_EQ(after.tabOrder, before.tabOrder);
    EXPECT_EQ(after.placed, before.placed);
}

}  // namespace
}  // namespace tavora
