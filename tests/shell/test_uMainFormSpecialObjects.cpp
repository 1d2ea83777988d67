// The insert commands of special objects, media, custom components and
// floating frames on the main window: each dialog is played through the
// modal runner, the object lands at the caret and shows on the page.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3customCF.h"
#include "document/widgets/uOKWorderedTree.h"
#include "dialogs/widgets/u3float.h"
#include "dialogs/widgets/u3multimedia.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWtesto.h"
#include "document/uOKWprototype.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWmedia.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/u3propList.h"
#include "foundation/controls/u3propLoader.h"
#include "platform/Streams.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

struct PlayCounter {
    int opened = 0, played = 0;
};

class FakePlayer : public IMediaPlayer {
public:
    explicit FakePlayer(PlayCounter& counter) : counter_(counter) {}
    bool Open(const std::string& path, QWidget*, std::string&) override {
        ++counter_.opened;
        open_ = std::filesystem::exists(path);
        return open_;
    }
    void Play() override { ++counter_.played; }
    void Pause() override {}
    void Stop() override {}
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    bool Playing() const override { return false; }

private:
    PlayCounter& counter_;
    bool open_ = false;
};

class MainFormSpecialObjects : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();
        SetMediaPlayerFactory([this](bool) { return std::make_unique<FakePlayer>(plays); });
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
        SetMediaPlayerFactory(nullptr);
    }
    // Gives the caret to the page's body box, then runs the action.
    void Trigger(const char* action) {
        form->activateWindow();
        if (TOKWboxView* box = form->FrameSet()->GetMainPageBox()) form->FrameSet()->FocusBox(*box);
        QAction* item = form->Action(action);
        ASSERT_NE(item, nullptr) << action;
        ASSERT_TRUE(item->isEnabled()) << action;
        item->trigger();
        SetModalRunner({});
    }
    // The objects of a kind (and status) in the page the editor shows.
    std::vector<TOKWoggetto*> PageObjects(TOggettiHel kind, int status) {
        std::vector<TOKWoggetto*> found;
        if (TOKWboxView* box = form->FrameSet()->GetMainPageBox())
            for (const auto& p : box->Paragraphs)
                for (TOKWoggetto* o : p->Objects)
                    if (o && o->Kind() == kind && (status < 0 || o->Status() == status)) found.push_back(o);
        return found;
    }

    PlayCounter plays;
};

TEST_F(MainFormSpecialObjects, AFloatingFrameShowsAnotherPage) {
    TOKWset& set = form->mainOKWset();
    testkit::AddPage(set, "<Z S0 >The other page");
    // Cancel inserts nothing.
    SetModalRunner([](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<TFFloat*>(&dialog), nullptr);
        return int(QDialog::Rejected);
    });
    Trigger("FloatingButton");
    EXPECT_TRUE(PageObjects(inputStat, 18).empty());

    SetModalRunner([](QDialog& dialog) {
        auto* window = dynamic_cast<TFFloat*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        // The editor shows page 0: the frame may not show it and starts on page 1.
        EXPECT_EQ(window->OwnPage, 0);
        EXPECT_EQ(window->PagePreview->MainPageNumber(), 1);
        window->BOkClick();
        return window->result();
    });
    Trigger("InsertFloating");
    const auto frames = PageObjects(inputStat, 18);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->Rec().Get<rec::field::FramePage>(), 1);
    EXPECT_EQ(frames[0]->Rec().At<std::int32_t>(104), 0);
    auto* floating = dynamic_cast<TZadFloating*>(frames[0]->Visual());
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->PageNumber(), 1);
    QTest::qWait(50);
    floating->Refresh();
    EXPECT_NE(floating->Inner(), nullptr);
    EXPECT_FALSE(floating->Stopped());

    // Its properties from the floating frame pop-up: the name changes.
    form->PopupControl = floating;  // as the floating frame pop-up leaves it
    SetModalRunner([](QDialog& dialog) {
        auto* window = dynamic_cast<TFFloat*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        EXPECT_EQ(window->PagePreview->MainPageNumber(), 1);
        window->Ename->setText("side");
        window->BOkClick();
        return window->result();
    });
    form->Action("FloatProp")->trigger();
    SetModalRunner({});
    EXPECT_EQ(frames[0]->Rec().GetStr<rec::field::Name>(), "side");
}

TEST_F(MainFormSpecialObjects, ALibraryComponentFromTheQuickMenu) {
    TOKWset& library = form->OKWsetLib();
    TOKWoggetto* prototype = testkit::Add(library, custom, "Banner");
    prototype->SetStatus(status::proto::Hidden);
    TPrototypeBlock block;
    block.Definitions = {{"Title", "1"}};
    prototype->SetMainBlock(std::make_unique<TMemoryStream>(WritePrototypeBlock(block)));
    prototype->SetSecondBlock(std::make_unique<TMemoryStream>("<b>!ReCP:title!</b>"));
    TOKWoggetto* hidden = testkit::Add(library, custom, "Not quick");
    hidden->SetStatus(status::proto::Hidden);
    hidden->Rec().SetByte(59, 0);
    prototype->Rec().SetByte(59, 1);
    form->FillCustomComponentMenu();

    // Only components marked for rapid access are offered.
    QAction* item = nullptr;
    for (QAction* a : form->PopupMenuCus->actions()) {
        EXPECT_NE(a->text(), "Not quick");
        if (a->text() == "Banner") item = a;
    }
    ASSERT_NE(item, nullptr);
    SetModalRunner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TFmultimedia*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        EXPECT_EQ(window->Tabs->currentWidget(), window->TScustom);
        EXPECT_EQ(window->Prototype, prototype);
        window->PropList->PropAt(0)->Value = "Welcome";
        window->BOkClick();
        return window->result();
    });
    form->activateWindow();
    if (TOKWboxView* box = form->FrameSet()->GetMainPageBox()) form->FrameSet()->FocusBox(*box);
    item->trigger();
    SetModalRunner({});
    const auto components = PageObjects(multiMedia, 6);
    ASSERT_EQ(components.size(), 1u);
    TOKWoggetto* copy = form->mainOKWset().GetObject(components[0]->Rec().Get<rec::media::Media>());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Hypertext(), &form->mainOKWset());
    EXPECT_EQ(copy->SecondBlock()->Bytes(), "<b>!ReCP:title!</b>");
    EXPECT_EQ(ReadPropertyPairs(components[0]->MainBlock()->Bytes()),
              (std::vector<std::pair<std::string, std::string>>{{"title", "Welcome"}}));
}

TEST_F(MainFormSpecialObjects, ASoundIsChosenPlayedAndInserted) {
    const std::string path = data.path().toStdString() + "/bell.wav";
    std::ofstream(path, std::ios::binary) << "RIFF....WAVEfmt ";
    TOKWoggetto* bell = form->mainOKWset().AddFileObject(path, nullptr);
    ASSERT_NE(bell, nullptr);
    SetModalRunner([&](QDialog& dialog) {
        if (auto* link = dynamic_cast<TFCollega*>(&dialog)) {
            EXPECT_EQ(link->Mode, TCollegaMode::ChooseFile);
            link->ChosenObject = bell;
            return int(QDialog::Accepted);
        }
        auto* window = dynamic_cast<TFmultimedia*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->BnameClick();
        EXPECT_EQ(plays.opened, 1);
        window->BPlay->click();
        EXPECT_EQ(plays.played, 1);
        // For people to look at: the dialog with its sound chosen.
        QTest::qWait(QGuiApplication::platformName() == "xcb" ? 1500 : 50);
        testkit::KeepPicture(*window, "multimedia_dialog.png");
        const std::filesystem::path shots = testkit::ArtifactFolder().toStdString();
        window->grab().save(QString::fromStdString((shots / "multimedia_dialog.png").string()));
        window->BOkClick();
        return window->result();
    });
    Trigger("AniButton");
    const auto sounds = PageObjects(multiMedia, 1);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->Rec().Get<rec::media::Media>(), bell->GetId());
    // The sound on the page plays through the player too.
    auto* visual = dynamic_cast<TZadMultimedia*>(sounds[0]->Visual());
    ASSERT_NE(visual, nullptr);
    ASSERT_NE(visual->Player(), nullptr);
    QToolButton* play = nullptr;
    for (QToolButton* b : visual->findChildren<QToolButton*>())
        if (b->text() == QString(QChar(0x25B6))) play = b;
    ASSERT_NE(play, nullptr);
    play->click();
    EXPECT_EQ(plays.played, 2);
}

TEST_F(MainFormSpecialObjects, PropertiesOfSpecialObjectsAndLocalDatabaseComponents) {
    // An annotation inserted from the menu, then edited through the
    // properties command of the editor.
    SetModalRunner([](QDialog& dialog) {
        auto* window = dynamic_cast<TFcommenti*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        EXPECT_EQ(window->Tabs->currentWidget(), window->TSannotazione);
        window->MemoAnn->setPlainText("first");
        window->BOkClick();
        return window->result();
    });
    Trigger("InsertAnnotations");
    const auto notes = PageObjects(shortObj, 10);
    ASSERT_EQ(notes.size(), 1u);
    int opened = 0;
    SetModalRunner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TFcommenti*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        ++opened;
        EXPECT_EQ(window->SpecialObject, notes[0]);
        window->show();
        window->MemoAnn->setPlainText("second");
        window->BOkClick();
        return window->result();
    });
    form->ObjectPropertiesDispatch(notes[0]);
    SetModalRunner({});
    EXPECT_EQ(opened, 1);
    EXPECT_NE(notes[0]->MainBlock()->Bytes().find("second"), std::string::npos);

    TOKWoggetto database;
    database.SetKind(dbloc);
    responder.messages.clear();
    form->ObjectPropertiesDispatch(&database);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Local DB components unsupported in this release."});
}

TEST_F(MainFormSpecialObjects, AShowWindowObjectKeepsItsLinkThroughSaving) {
    TOKWset& set = form->mainOKWset();
    TOKWtesto* target = testkit::AddPage(set, "<Z S0 >Shown in the frame");
    target->SetName("Shown");
    const std::int32_t targetId = target->GetId();
    SetModalRunner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TFcommenti*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        EXPECT_EQ(window->Tabs->currentWidget(), window->TSlancia);
        window->RGsep->SetItemIndex(1);
        window->RGsepClick();
        window->EditN->setText("content");
        window->TargetObject = target;
        window->BOkClick();
        return window->result();
    });
    Trigger("InsertWindows");
    ASSERT_EQ(PageObjects(shortObj, 13).size(), 1u);

    saveAs = data.path().toStdString() + "/windows.okw";
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    const auto shown = PageObjects(shortObj, 13);
    ASSERT_EQ(shown.size(), 1u);
    const std::int32_t ref = shown[0]->Rec().Get<rec::small::Reference>();
    auto* visual = dynamic_cast<TZadVisual*>(shown[0]->Visual());
    ASSERT_NE(visual, nullptr);
    ASSERT_NE(visual->Page(), nullptr);
    TOKWoggetto* link = visual->Page()->WorkText->GetObjectByRef(ref);
    ASSERT_NE(link, nullptr) << std::hex << ref;
    EXPECT_EQ(link->Kind(), speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 1);
    EXPECT_EQ(link->Rec().Get<rec::slink::OpenMode>(), 1);
    EXPECT_EQ(link->Rec().GetStr<rec::slink::WindowName>(), "content");
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), targetId);

    // Its properties find the link and the page in the text being edited.
    int opened = 0;
    SetModalRunner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TFcommenti*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        ++opened;
        window->show();
        EXPECT_EQ(window->LinkObject, link);
        EXPECT_EQ(window->LabelPag->text(), "(Shown)");
        EXPECT_EQ(window->EditN->text(), "content");
        window->reject();
        return window->result();
    });
    form->ObjectPropertiesDispatch(shown[0]);
    SetModalRunner({});
    EXPECT_EQ(opened, 1);
}

TEST_F(MainFormSpecialObjects, APrototypeMadeInTheLibraryWindowJoinsTheQuickMenu) {
    SetModalRunner([](QDialog& dialog) {
        auto* window = dynamic_cast<TFcustomC*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        window->Tree->setCurrentItem(window->Tree->topLevelItem(0));
        window->UpdateCommands();
        window->NewPrototype();
        EXPECT_NE(window->SelectedPrototype, nullptr);
        if (!window->SelectedPrototype) return int(QDialog::Rejected);
        window->SelectedPrototype->SetName("Clock");
        window->CBrapido->setChecked(true);
        window->BOkClick();
        return window->result();
    });
    form->Action("ToolsCustomPrototypes")->trigger();
    SetModalRunner({});
    bool listed = false;
    for (QAction* a : form->PopupMenuCus->actions()) listed = listed || a->text() == "Clock";
    EXPECT_TRUE(listed);
    // Saved in the user's copy of the library.
    const std::string library = form->OKWsetLib().OKWFileName;
    EXPECT_EQ(library.rfind(home.path().toStdString(), 0), 0u) << library;
    EXPECT_TRUE(std::filesystem::exists(library));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
