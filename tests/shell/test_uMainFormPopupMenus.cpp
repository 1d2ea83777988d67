// The editor's pop-up menus as a whole: which menu each kind of object gets,
// where the shared insert and link entries sit, what the common opening step
// does (the related page, the frame's edit item), and the window services
// around them: the kept windows released, the ruler repainted, the picker's
// unknown kinds, the format boxes across a docking.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3ancora.h"
#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWcursor.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/Fontcomb.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/uAImage.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class MainFormPopupMenus : public testkit::PageWindowFixture {
protected:
    void Trigger(const char* action) {
        form->activateWindow();
        form->FrameSet()->FocusBox(*Body());
        QTest::keyClick(Body(), Qt::Key_End);
        QAction* item = form->Action(action);
        ASSERT_NE(item, nullptr) << action;
        ASSERT_TRUE(item->isEnabled()) << action;
        item->trigger();
        SetModalRunner({});
        Body()->repaint();
        QApplication::processEvents();
    }
    std::vector<TOKWoggetto*> PageObjects(TOggettiHel kind, int status) {
        std::vector<TOKWoggetto*> found;
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() == kind && o->Status() == status) found.push_back(o);
        return found;
    }
    // A right click on the control; the menu that opened (nothing chosen,
    // or the named item chosen).
    QMenu* RightClick(QWidget* control, const char* choose = nullptr, QPoint at = QPoint(2, 2)) {
        QMenu* opened = nullptr;
        SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            opened = &menu;
            for (QAction* item : menu.actions())
                if (choose && item->objectName() == choose && item->isVisible()) {
                    item->trigger();
                    return item;
                }
            return nullptr;
        });
        QTest::mouseClick(control, Qt::RightButton, {}, at);
        SetMenuRunner({});
        return opened;
    }
};

// Each kind of control has its menu in the editor's slots, and every menu's
// opening makes the control it opened on the pop-up's control and hides the
// caret of the box being edited.
TEST_F(MainFormPopupMenus, EachKindOfObjectHasItsMenu) {
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    const struct {
        const char* label;
        QMenu* slot;
        QMenu* menu;
    } cases[] = {
        {"form field", frameSet->ObjectPopup(TObjectPopup::Input), form->PopupMenuInput},
        {"dynamic field", frameSet->ObjectPopup(TObjectPopup::Din), form->PopupMenuInput},
        {"form start", frameSet->ObjectPopup(TObjectPopup::FormStart), form->PopupMenuInput},
        {"multimedia", frameSet->ObjectPopup(TObjectPopup::Multimedia), form->PopupMenuInput},
        {"comment", frameSet->ObjectPopup(TObjectPopup::Comment), form->PopupMenuSemplice},
        {"button", frameSet->ObjectPopup(TObjectPopup::Button), form->PopupMenuButton},
        {"floating frame", frameSet->ObjectPopup(TObjectPopup::Floating), form->PopupMenuFloating},
        {"inactive area", frameSet->MenuInactive, form->PopupHeader},
        {"link", frameSet->MenuGenLink, form->PopupGenLink},
        {"special link", frameSet->MenuSpecLink, form->PopupSpecLink},
        {"child frame", frameSet->MenuFrameChild, form->PopupMenuCorniceFiglia},
        {"page", frameSet->MenuFrame, form->PopupMenuCornice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.menu, nullptr);
        EXPECT_EQ(c.slot, c.menu);
        EXPECT_FALSE(c.menu->actions().isEmpty());
        form->PopupControl = nullptr;
        form->FrameSet()->FocusBox(*Body());
        ASSERT_EQ(form->focusWidget(), Body());
        Body()->CaretControl()->Show(true);
        SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
        RunMenu(*c.menu, QPoint(), Body());
        SetMenuRunner({});
        EXPECT_EQ(form->PopupControl.data(), Body());
        EXPECT_FALSE(Body()->CaretControl()->Shown());
    }
}

// The insert entry, the quick special links and the plug-in links are the
// main menu's own and sit at each pop-up's places.
TEST_F(MainFormPopupMenus, SharedEntriesSitAtEachMenusPlaces) {
    QAction* insert = form->Menu("Inserisci2")->menuAction();
    QAction* quick = form->Menu("Collegamentospecialevelocea1")->menuAction();
    QAction* plugin = form->Menu("Pluginlink1")->menuAction();
    // Pictures and areas have quick links of their own (the text menus' are
    // hidden while they are active) and the "&Image" menu's link plug-ins.
    QAction* pictureQuick = form->Menu("Collegamentospecialevelocea5")->menuAction();
    QAction* picturePlugin = form->Menu("Pluginlink2")->menuAction();
    const struct {
        QMenu* menu;
        int insert, quick, plugin;  // -1: not in that menu
        QAction* quickAction;
        QAction* pluginAction;
    } cases[] = {
        {form->PopupMenuCorniceFiglia, 1, 12, 13, quick, plugin},
        {form->PopupMenuCornice, 1, 9, 10, quick, plugin},
        {form->PopupMenuTabella, 1, 11, 12, quick, plugin},
        {form->PopupSpecLink, 1, 12, 13, quick, plugin},
        {form->PopupGenLink, 1, 12, 13, quick, plugin},
        {form->PopupMenuImmagine, -1, 16, 15, pictureQuick, picturePlugin},
        {form->PopupMenuZona, -1, 12, 11, pictureQuick, picturePlugin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu->objectName().toStdString());
        const QList<QAction*> items = c.menu->actions();
        EXPECT_EQ(items.indexOf(insert), c.insert);
        EXPECT_EQ(items.indexOf(c.quickAction), c.quick);
        EXPECT_EQ(items.indexOf(c.pluginAction), c.plugin);
    }
    // Still in the main menus too.
    EXPECT_TRUE(form->Menu("Inserisci1")->actions().contains(quick));
    EXPECT_TRUE(form->Menu("Inserisci1")->actions().contains(plugin));
    // The "&Image" menu offers the quick special links after its plug-in
    // links.
    EXPECT_EQ(form->Menu("Immagine2")->actions().indexOf(pictureQuick), 11);
}

// After a frame's pop-up listed the insert items, the main "&Insert" menu
// lists them again in its order, each sub-menu with its fixed first items.
TEST_F(MainFormPopupMenus, InsertItemsReturnToTheMainMenuInOrder) {
    QMenu* insert = form->Menu("Inserisci1");
    QMenu* entry = form->Menu("Inserisci2");
    const QList<QAction*> main = insert->actions();
    emit form->PopupMenuCorniceFiglia->aboutToShow();
    emit entry->aboutToShow();
    EXPECT_EQ(entry->actions(), main);
    emit insert->aboutToShow();
    EXPECT_EQ(insert->actions(), main);
    const struct {
        const char* menu;
        std::vector<QString> first;
    } fixed[] = {
        {"Collegamentospecialevelocea1", {"Cover", ""}},
        {"Pluginlink1", {"&Find..."}},
        {"&Html", {"At page &start (HEAD)...", "&Within text..."}},
        {"&Script Java/VB", {"At page &start (HEAD)...", "&Within text..."}},
        {"&Page functions", {"&Slides...", "&Open/close windows...", "&Meta..."}},
        {"Fo&rms", {"Start form &marker...", "Form e&lement...", "&Button...", "&Dynamic form element..."}},
    };
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.menu);
        QMenu* sub = form->Menu(f.menu);
        for (QAction* item : main)
            if (item->menu() && item->text() == QString::fromLatin1(f.menu)) sub = item->menu();
        ASSERT_NE(sub, nullptr);
        const QList<QAction*> items = sub->actions();
        ASSERT_GE(items.size(), int(f.first.size()));
        for (std::size_t i = 0; i < f.first.size(); ++i) EXPECT_EQ(items[int(i)]->text(), f.first[i]);
    }
}

// "&Go to related page..." shows only on an object that names a page (a
// window command) and holds the link it names; an annotation hides it. The
// properties of the menu edit the object under it while another is active.
TEST_F(MainFormPopupMenus, SimpleObjectMenuOffersTheRelatedPageOfItsObject) {
    TOKWset& set = form->mainOKWset();
    TOKWtesto* target = testkit::AddPage(set, "<Z S0 >Shown in the frame");
    SetModalRunner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TFcommenti*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        window->RGsep->SetItemIndex(1);
        window->RGsepClick();
        window->EditN->setText("content");
        window->TargetObject = target;
        window->BOkClick();
        return window->result();
    });
    Trigger("InsertWindows");
    SetModalRunner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TFcommenti*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        window->MemoAnn->setPlainText("a note");
        window->BOkClick();
        return window->result();
    });
    Trigger("InsertAnnotations");
    const auto windows = PageObjects(shortObj, 13);
    const auto notes = PageObjects(shortObj, 10);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(notes.size(), 1u);
    auto* windowVisual = dynamic_cast<TZadVisual*>(windows[0]->Visual());
    auto* noteVisual = dynamic_cast<TZadVisual*>(notes[0]->Visual());
    ASSERT_TRUE(windowVisual && noteVisual);
    QAction* related = form->Action("Vaiapaginariferita1");
    QAction* relatedInput = form->Action("Vaiapaginariferita2");
    ASSERT_TRUE(related && relatedInput);

    EXPECT_EQ(RightClick(windowVisual), form->PopupMenuSemplice);
    EXPECT_TRUE(related->isVisible());
    EXPECT_FALSE(relatedInput->isVisible());
    auto* link = reinterpret_cast<TOKWoggetto*>(related->data().value<quintptr>());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Kind(), speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), target->GetId());

    EXPECT_EQ(RightClick(noteVisual), form->PopupMenuSemplice);
    EXPECT_FALSE(related->isVisible());
    EXPECT_EQ(related->data().value<quintptr>(), 0u);

    // Properties from the menu over the note while the window command is
    // the active object.
    form->FrameSet()->SetActiveWidget(windowVisual);
    TOKWoggetto* edited = nullptr;
    SetModalRunner([&](QDialog& dialog) {
        if (auto* window = dynamic_cast<TFcommenti*>(&dialog)) edited = window->SpecialObject;
        return int(QDialog::Rejected);
    });
    RightClick(noteVisual, "ObjectProperties");
    SetModalRunner({});
    EXPECT_EQ(edited, notes[0]);
}

// A right click on a linked word opens the menu of its kind of link, whose
// follow item shows the linked page.
TEST_F(MainFormPopupMenus, ALinkedWordOpensItsLinkMenuAndFollowsTheLink) {
    TOKWset& set = form->mainOKWset();
    const struct {
        const char* label;
        bool special;
        QMenu* menu;
        const char* follow;
    } cases[] = {{"page link", false, form->PopupGenLink, "GenLinkFollow"},
                 {"special link", true, form->PopupSpecLink, "SpecLinkFollow"}};
    form->FrameSet()->FocusBox(*Body());
    QTest::keyClicks(Body(), "linked words");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TOKWtesto* target = testkit::AddPage(set, "<Z S0 >Target");
        form->FrameSet()->SetMainPageNumber(0);
        QApplication::processEvents();
        TOKWboxView* box = Body();
        form->FrameSet()->SetActiveControl(box);
        box->SetSelectionAndRepaint({box->FirstBodyIndex(), 0}, {box->FirstBodyIndex(), 6});
        if (c.special)
            form->QuickSpecialLinkClick(target->Index());
        else
            form->ApplyLink(target);
        box->SetSelectionAndRepaint({box->FirstBodyIndex(), 2}, {box->FirstBodyIndex(), 2});
        box->setFocus();
        box->SyncCaret();
        const QRect caret = box->CaretControl()->geometry();
        EXPECT_EQ(RightClick(box, c.follow, caret.center() + QPoint(2, 0)), c.menu);
        QTest::qWait(20);
        EXPECT_EQ(form->FrameSet()->MainPageNumber(), target->Index());
    }
}

// The "&Image" menu shows the link of the picture being edited as it opens,
// whatever a pop-up showed before.
TEST_F(MainFormPopupMenus, ImageMenuShowsTheActivePicturesLink) {
    TOKWset& set = form->mainOKWset();
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const std::string path = data.path().toStdString() + "/pic.gif";
    TGifImage::FromImage(image, TColorReduction::Octree).SaveToFile(path);
    TOKWoggetto* library = set.AddImageFile(path);
    ASSERT_NE(library, nullptr);
    TOKWoggetto* object = set.AddImmagineNew(library).release();
    form->FrameSet()->SetActiveControl(Body());
    ASSERT_TRUE(form->FrameSet()->GetTextAttributes()->InsertObject(object, false));
    Body()->repaint();
    QApplication::processEvents();
    auto* picture = dynamic_cast<TZadImage*>(object->Visual());
    ASSERT_NE(picture, nullptr);
    TOKWoggetto* page = testkit::AddPage(set, "<Z S0 >Linked");
    auto* plugin = testkit::Add(set, speclink, "plugin");
    plugin->Rec().Set<rec::slink::Action>(status::slink::Plugin);
    const struct {
        const char* label;
        TOKWoggetto* link;
        bool define, plugin;
    } cases[] = {
        {"page link", page, true, false}, {"plug-in link", plugin, false, true}, {"none", nullptr, false, false}};
    QMenu* menu = form->Menu("Immagine2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        picture->LinkObject = c.link;
        form->FrameSet()->SetActiveWidget(picture);
        emit menu->aboutToShow();
        EXPECT_EQ(form->Action("Seguicollegamento2")->isEnabled(), c.link != nullptr);
        EXPECT_EQ(form->Action("Definiscicollegamento1")->isChecked(), c.define);
        EXPECT_EQ(form->Menu("Pluginlink2")->menuAction()->isChecked(), c.plugin);
        EXPECT_FALSE(form->Action("Definiscicollegamentospeciale1")->isChecked());
    }
}

// "&Edit frame..." is offered for a stored page only: a new page has no
// number to be shown alone by.
TEST_F(MainFormPopupMenus, EditFrameIsOffForAPageNotStoredYet) {
    auto* page = dynamic_cast<TOKWpage*>(Body()->Page);
    ASSERT_NE(page, nullptr);
    QAction* edit = form->Action("Editacornicedasola1");
    for (QMenu* menu : {form->PopupMenuCornice, form->PopupMenuCorniceFiglia})
        for (bool isNew : {true, false}) {
            SCOPED_TRACE(menu->objectName().toStdString() + (isNew ? " new" : " stored"));
            page->IsNew = isNew;
            SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
            RunMenu(*menu, QPoint(), Body());
            SetMenuRunner({});
            EXPECT_EQ(edit->isEnabled(), !isNew);
        }
}

// The kept windows go when resources run low: their variables forget them,
// the windows are freed, the list is emptied; the warning follows.
TEST_F(MainFormPopupMenus, KeptWindowsAreReleasedWhenResourcesRunLow) {
    form->HypertextKeywordsClick();
    form->OpenSearchWindow(1);
    QPointer<QWidget> keywords = form->KeywordsWindow();
    QPointer<QWidget> search = form->SearchWindow();
    ASSERT_TRUE(keywords && search);
    ASSERT_EQ(form->FreeableWindows.size(), 2u);
    responder.messages.clear();
    form->ACMDestroy(nullptr, 1);
    EXPECT_EQ(form->KeywordsWindow(), nullptr);
    EXPECT_EQ(form->SearchWindow(), nullptr);
    EXPECT_TRUE(form->FreeableWindows.empty());
    EXPECT_EQ(responder.messages, std::vector<std::string>{"System resources too low. Close some apps."});
    QTest::qWait(20);
    EXPECT_TRUE(keywords.isNull());
    EXPECT_TRUE(search.isNull());
    // Made again on use, and kept again.
    form->OpenSearchWindow(1);
    EXPECT_NE(form->SearchWindow(), nullptr);
    EXPECT_EQ(form->FreeableWindows.size(), 1u);
    form->ReleaseFreeableWindows();
    form->ReleaseFreeableWindows();  // an empty list: nothing
    EXPECT_EQ(form->SearchWindow(), nullptr);
}

// The panel's resize handler repaints the ruler, but not while the program
// closes.
TEST_F(MainFormPopupMenus, PanelResizeRepaintsTheRulerUnlessClosing) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    form->Ruler->show();
    QApplication::processEvents();
    form->Ruler->installEventFilter(&counter);
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing);
        form->ProgramClosing = closing;
        QApplication::processEvents();
        counter.paints = 0;
        form->PanelSottoInsiemeCorniciResize();
        QApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, !closing);
    }
    form->ProgramClosing = false;
    form->Ruler->removeEventFilter(&counter);
}

// The raw-HTML panels' picker: a kind it does not know opens nothing and
// leaves the reference as it was.
TEST_F(MainFormPopupMenus, PickerIgnoresUnknownKinds) {
    int opened = 0;
    SetModalRunner([&](QDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    });
    for (int kind : {0, 20, 25, 255}) {
        std::int32_t ref = 42;
        EXPECT_FALSE(DialogHost().PickForDialog(nullptr, kind, ref)) << kind;
        EXPECT_EQ(ref, 42);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(form->Ready);
}

// Docking the tool bars elsewhere, where the boxes give way to buttons, and
// back: the boxes show what they showed.
TEST_F(MainFormPopupMenus, DockingKeepsTheToolBarBoxesValues) {
    auto* fontName = qobject_cast<TFFontComboBox*>(form->ToolControl("FontName"));
    auto* fontColor = qobject_cast<TFColorComboBox*>(form->ToolControl("FontColor"));
    auto* fontSize = qobject_cast<TRvSpinEdit*>(form->ToolControl("FontSize"));
    auto* style = qobject_cast<QComboBox*>(form->ToolControl("ParStyle"));
    TRvSpinEdit* page = form->PageNumberBox();
    ASSERT_TRUE(fontName && fontColor && fontSize && style && page);
    form->UpdatingTools = true;
    ASSERT_GT(fontName->count(), 1);
    fontName->SetFontName(fontName->itemText(1));
    fontColor->SetColorValue(0x0000FF);
    fontSize->SetValue(17);
    style->setEditText("Docked style");
    page->SetValue(0);
    form->UpdatingTools = false;
    const QString name = fontName->FontName();
    for (const char* bar : {"ToolbarFormato", "ToolbarParag", "ToolbarEdit"}) {
        TRvToolBar97* toolbar = form->Toolbar(bar);
        const Qt::ToolBarArea home = form->toolBarArea(toolbar);
        for (Qt::ToolBarArea area : {Qt::LeftToolBarArea, Qt::BottomToolBarArea, home}) {
            form->addToolBar(area, toolbar);
            toolbar->show();
            QApplication::processEvents();
        }
    }
    EXPECT_EQ(fontName->FontName(), name);
    EXPECT_EQ(fontColor->ColorValue(), TColor(0x0000FF));
    EXPECT_EQ(fontSize->Value(), 17);
    EXPECT_EQ(style->currentText(), "Docked style");
    EXPECT_EQ(page->Value(), 0);
    EXPECT_TRUE(form->Action("FontName")->isVisible());
}

}  // namespace
}  // namespace tavora
