// The form commands on the running main window: a form element or a button
// on a page without a form start puts one at the top of the page; a button
// that changes page is saved and read back as it was made; the properties
// command sends each form object to its window (a floating frame elsewhere).
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3bottoni.h"
#include "dialogs/widgets/u3inizioForm.h"
#include "dialogs/widgets/u3moduliDF.h"
#include "dialogs/widgets/u3moduliF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWrecord.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "shell/uObjectProperties.h"
#include "tests/TestMain.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

const char* const Question =
    "Can insert \"form start\" marker at top of page?\rThis is needed in Internet, where each form needs one \"form "
    "start\" marker.";

// The bytes of a record the windows write (kind byte to the end of the fields).
std::string Fields(const TOKWoggetto& object, std::size_t end) {
    return std::string(reinterpret_cast<const char*>(object.Rec().data()) + 4, end - 4);
}

class MainFormForms : public testkit::PageWindowFixture {
protected:
    void SetUp() override {
        PageWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        Body()->setFocus();
        QTest::keyClicks(Body(), "x");
    }
    void TearDown() override {
        TFbottoni::SetTextPlugins({}, nullptr);
        PageWindowFixture::TearDown();
    }
    // The form objects of the page, in text order.
    std::vector<TOKWoggetto*> FormObjects() {
        std::vector<TOKWoggetto*> found;
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() >= inputStat && o->Kind() <= inizioForm) found.push_back(o);
        return found;
    }
    // The windows' answers: the marker window and the object window confirm
    // or cancel; `object` fills the object window before it confirms.
    struct Script {
        bool marker = true;
        bool object = true;
        std::function<void(QDialog&)> fill;
    };
    void Play(const Script& script) {
        markers = objects = 0;
        SetModalRunner([this, script](QDialog& dialog) {
            if (auto* start = dynamic_cast<TFinizioForm*>(&dialog)) {
                ++markers;
                start->show();
                start->ActionTabs->setCurrentWidget(start->TSpost);
                start->Eazione->setText("/cgi-bin/take");
                if (!script.marker) return int(QDialog::Rejected);
                start->BOkClick();
                return start->result();
            }
            if (dynamic_cast<TFCollega*>(&dialog)) return chooserAnswer(dialog);
            ++objects;
            dialog.show();
            QApplication::processEvents();
            if (script.fill) script.fill(dialog);
            if (!script.object) return int(QDialog::Rejected);
            if (auto* element = dynamic_cast<TFmoduli*>(&dialog)) element->BOkClick();
            if (auto* button = dynamic_cast<TFbottoni*>(&dialog)) button->BOkClick();
            if (auto* dynamic = dynamic_cast<TFdin*>(&dialog)) dynamic->BOkClick();
            return dialog.result();
        });
    }
    void Run(const char* action) {
        form->activateWindow();
        Body()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(form->Action(action)->isEnabled()) << action;
        form->Action(action)->trigger();
        QApplication::processEvents();
    }
    int markers = 0, objects = 0;
    std::function<int(QDialog&)> chooserAnswer = [](QDialog&) { return int(QDialog::Rejected); };
};

TEST_F(MainFormForms, AFormElementBringsItsFormStartToTheTopOfThePage) {
    // No: nothing is made.
    responder.answers = {idNo};
    Play({});
    Run("InsertFormElement");
    EXPECT_EQ(responder.messages, std::vector<std::string>{Question});
    EXPECT_EQ(markers + objects, 0);
    // Yes, the marker window cancelled: the element window does not open.
    responder.answers = {idYes};
    Play({false, true, nullptr});
    Run("InsertFormElement");
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(objects, 0);
    // Yes, a marker, the element window cancelled: nothing on the page.
    responder.answers = {idYes};
    Play({true, false, nullptr});
    Run("InputsButton");
    EXPECT_EQ(objects, 1);
    EXPECT_TRUE(FormObjects().empty());

    // Yes, a marker and a list: the marker stands first in the body.
    responder.answers = {idYes};
    Play({true, true, [](QDialog& d) {
              auto& element = dynamic_cast<TFmoduli&>(d);
              element.Tabs->setCurrentWidget(element.TSlista);
              element.Ename->setText("fruit");
              // On a desktop (Xvfb with a window manager) the window is drawn first.
              EXPECT_TRUE(QTest::qWaitForWindowExposed(&element));
              QTest::qWait(QGuiApplication::platformName() == "xcb" ? 1500 : 10);
              testkit::KeepPicture(element, "form_element_list.png");
          }});
    Run("InsertFormElement");
    std::vector<TOKWoggetto*> objectsOnPage = FormObjects();
    ASSERT_EQ(objectsOnPage.size(), 2u);
    EXPECT_EQ(objectsOnPage[0]->Kind(), inizioForm);
    EXPECT_EQ(objectsOnPage[0]->Rec().GetStr<rec::form::Action>(), "/cgi-bin/take");
    EXPECT_EQ(objectsOnPage[1]->Kind(), inputStat);
    EXPECT_EQ(objectsOnPage[1]->Rec().Get<rec::field::Element>(), 8);
    EXPECT_EQ(Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]->Objects.front(), objectsOnPage[0]);
    // The caret stands after the new element.
    EXPECT_EQ(Body()->Caret.ParaIndex, Body()->FirstBodyIndex());

    // With a form start before the caret nothing is asked.
    const std::size_t asked = responder.messages.size();
    Play({});
    Run("InsertFormElement");
    EXPECT_EQ(responder.messages.size(), asked);
    EXPECT_EQ(markers, 0);
    EXPECT_EQ(FormObjects().size(), 3u);
}

// The dynamic element takes the same road: No makes nothing, Yes puts the
// form start at the top and the element after it.
TEST_F(MainFormForms, ADynamicElementAsksForItsFormStartToo) {
    responder.answers = {idNo};
    Play({});
    Run("InsertFormDynamic");
    EXPECT_EQ(responder.messages, std::vector<std::string>{Question});
    EXPECT_EQ(markers + objects, 0);
    EXPECT_TRUE(FormObjects().empty());

    responder.answers = {idYes};
    Play({true, true, [](QDialog& d) {
              auto& element = dynamic_cast<TFdin&>(d);
              element.Tabs->setCurrentWidget(element.TSlista);
              element.Ename->setText("query");
          }});
    Run("InsertFormDynamic");
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(objects, 1);
    const std::vector<TOKWoggetto*> made = FormObjects();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->Kind(), inizioForm);
    EXPECT_EQ(made[1]->Kind(), inputDin);
    EXPECT_EQ(Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]->Objects.front(), made[0]);
    EXPECT_TRUE(form->Ready);
}

// Whatever tab of the server-side element window confirms, the element it
// makes stays in the page: it is still there, with its element code, after
// the document is saved and opened again. Cancel leaves the page and its undo
// steps as they were.
TEST_F(MainFormForms, EveryDynamicElementTabKeepsItsElementThroughSaveAndReopen) {
    const struct {
        QWidget* TFdin::*tab;
        std::uint8_t element;
    } cases[] = {{&TFdin::TScasella, 1}, {&TFdin::TSbox, 2},        {&TFdin::TSlista, 6},
                 {&TFdin::TScombo, 7},   {&TFdin::TSlistaViva, 11}, {&TFdin::TSlibero, 12}};
    // Each element goes at the end of the page.
    const auto caretToEnd = [this] {
        const std::int32_t last = Body()->LastBodyIndex();
        const TParaCharPos end{last, std::int32_t(Body()->Paragraphs[std::size_t(last)]->Text.size())};
        Body()->SetSelection(end, end);
    };
    // A form start first: no element below asks for one.
    Play({});
    Run("InsertFormStart");
    ASSERT_EQ(FormObjects().size(), 1u);
    caretToEnd();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.element));
        const std::size_t before = FormObjects().size();
        const int steps = form->mainOKWset().UndoList().UndoCount();
        const auto choose = [&c](QDialog& d) {
            auto& element = dynamic_cast<TFdin&>(d);
            element.Tabs->setCurrentWidget(element.*c.tab);
            ASSERT_EQ(element.Tabs->currentWidget(), element.*c.tab);
            element.Ename->setText("field");
        };
        Play({true, false, choose});
        Run("InsertFormDynamic");
        EXPECT_EQ(objects, 1);
        EXPECT_EQ(FormObjects().size(), before);
        EXPECT_EQ(form->mainOKWset().UndoList().UndoCount(), steps);

        Play({true, true, choose});
        Run("InsertFormDynamic");
        EXPECT_EQ(markers, 0);
        ASSERT_EQ(FormObjects().size(), before + 1);

        saveAs = data.path().toStdString() + "/dynamic.okw";
        form->Action("FileSaveAs")->trigger();
        ASSERT_EQ(form->FileName, saveAs);
        ASSERT_TRUE(form->LoadDocument(saveAs, false));
        QApplication::processEvents();
        const std::vector<TOKWoggetto*> read = FormObjects();
        ASSERT_EQ(read.size(), before + 1);
        EXPECT_EQ(read.front()->Kind(), inizioForm);
        EXPECT_EQ(read.back()->Kind(), inputDin);
        EXPECT_EQ(read.back()->Rec().Get<rec::dyn::Element>(), c.element);
        EXPECT_EQ(read.back()->Rec().GetStr<rec::dyn::Name>(), "field");
        caretToEnd();
        EXPECT_TRUE(responder.messages.empty());
    }
}

TEST_F(MainFormForms, StartFormMarkerGoesAtTheCaret) {
    Play({false, true, nullptr});
    Run("InsertFormStart");
    EXPECT_EQ(markers, 1);
    EXPECT_TRUE(FormObjects().empty());
    Play({});
    Run("InsertFormStart");
    std::vector<TOKWoggetto*> made = FormObjects();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->Kind(), inizioForm);
    EXPECT_TRUE(responder.messages.empty());
    const auto& paragraph = Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())];
    EXPECT_EQ(paragraph->Objects.front(), made[0]);
}

TEST_F(MainFormForms, AButtonThatChangesPageIsReadBackAsItWasMade) {
    TOKWtesto* target = testkit::AddPage(form->mainOKWset(), "<Z S0 >Target");
    chooserAnswer = [target](QDialog& d) {
        auto& chooser = dynamic_cast<TFCollega&>(d);
        EXPECT_EQ(chooser.Mode, TCollegaMode::ChoosePage);
        chooser.ChosenObject = target;
        return int(QDialog::Accepted);
    };
    std::string fontParams;
    TFbottoni::SetTextPlugins({{"debug", "-x"}}, nullptr);
    responder.answers = {idYes};
    Play({true, true, [&](QDialog& d) {
              auto& button = dynamic_cast<TFbottoni&>(d);
              fontParams = button.FontParams;
              button.Ecaption->setText("Go");
              button.RGesteso->Item(1)->click();
              // The text plug-in menu works for the open window.
              QAction item;
              item.setData(0);
              form->RunTextPlugin(&item);
          }});
    Run("InsertFormButton");
    ASSERT_GE(responder.messages.size(), 3u);
    EXPECT_NE(responder.messages[0].find("you are going to insert a FORM button"), std::string::npos);
    EXPECT_EQ(responder.messages[1], Question);
    EXPECT_EQ(responder.messages[2].substr(0, 34), "debug | -x /Icaption=\"Go\" /Ifont=\"");
    EXPECT_EQ(ReadOptionString("firsttimebutton"), "no");
    EXPECT_EQ(fontParams.substr(0, 10), "\" /Ifont=\"");
    EXPECT_NE(fontParams.find(" /Ibg=#"), std::string::npos);

    std::vector<TOKWoggetto*> made = FormObjects();
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(made[1]->Kind(), bottoneCGI);
    EXPECT_EQ(made[1]->Rec().Get<rec::button::Link>(), target->GetId());
    EXPECT_EQ(made[1]->Rec().GetStr<rec::button::Name>(), "pagid" + std::to_string(target->GetId()));
    const std::string button = Fields(*made[1], 195), marker = Fields(*made[0], 356);

    saveAs = data.path().toStdString() + "/forms.okw";
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    std::vector<TOKWoggetto*> read = FormObjects();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(Fields(*read[0], 356), marker);
    EXPECT_EQ(Fields(*read[1], 195), button);

    // The notice comes once per user.
    responder.messages.clear();
    responder.answers = {idYes};
    Play({true, false, nullptr});
    Run("ButtonButton");
    EXPECT_EQ(objects, 1);
    for (const std::string& message : responder.messages)
        EXPECT_EQ(message.find("you are going to insert a FORM button"), std::string::npos);
}

TEST_F(MainFormForms, PropertiesOpenTheWindowOfEachFormObject) {
    const struct {
        TOggettiHel kind;
        std::uint8_t status;
        const char* window;  // the window's class; nullptr for none
    } cases[] = {
        {inputStat, 8, "tavora::TFmoduli"},   {inputDin, 6, "tavora::TFdin"},
        {bottoneCGI, 1, "tavora::TFbottoni"}, {inizioForm, 4, "tavora::TFinizioForm"},
        {inputStat, 18, "tavora::TFFloat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind) * 100 + c.status);
        TOKWoggetto object;
        object.SetKind(c.kind);
        object.SetHypertext(&form->mainOKWset());
        object.Release();
        object.InitNew();
        object.SetStatus(c.status);
        const std::string before = Fields(object, 180);
        std::string opened;
        SetModalRunner([&](QDialog& dialog) {
            opened = dialog.metaObject()->className();
            dialog.show();
            return int(QDialog::Rejected);
        });
        form->ObjectPropertiesDispatch(&object);
        EXPECT_EQ(opened, c.window ? c.window : "");
        EXPECT_EQ(Fields(object, 180), before);
    }
}

}  // namespace
}  // namespace tavora
