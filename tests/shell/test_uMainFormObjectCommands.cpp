// The commands on the selected page object: which window edits an object,
// the pop-up's object against the active one, anchors renumbered, picture
// zoom and stacking order, the picture's data saved, rows and columns of a
// table kept through a save, and the floating frame's commands.
#include <cerrno>
#include <cstring>
#include <map>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3ancora.h"
#include "dialogs/widgets/u3bottoni.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3inizioForm.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "dialogs/widgets/u3float.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3propImmF.h"
#include "dialogs/widgets/u3tabelleF.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWbutton.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "platform/RegistryStore.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class MainFormObjectCommands : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();  // the page objects the program makes at start
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Body(), nullptr);
        Body()->setFocus();
        QTest::keyClicks(Body(), "x");
    }
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    void Select(QObject* control) {
        // A scripted window shown before may have taken the activation.
        if (!form->isActiveWindow()) {
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        if (auto* widget = qobject_cast<QWidget*>(control)) widget->setFocus();
        form->FrameSet()->SetActiveWidget(control);
        // As a click on it: the tool bars and menus follow the object.
        if (auto* drag = dynamic_cast<TDragCustomControl*>(control)) form->FrameSet()->EditStart(drag);
        QApplication::processEvents();
    }
    std::vector<TOKWoggetto*> PageObjects(TOggettiHel kind, int status = -1) {
        std::vector<TOKWoggetto*> found;
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() == kind && (status < 0 || o->Status() == status)) found.push_back(o);
        return found;
    }
    std::string Gif(const std::string& name, int w, int h, QColor color) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(color);
        const std::string path = data.path().toStdString() + "/" + name;
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(path);
        return path;
    }
    // Pictures through "&Image/map...", chosen on the disk tab; their controls.
    std::vector<TZadImage*> InsertPictures(const std::vector<std::string>& names) {
        SetModalRunner([&](QDialog& dialog) {
            auto* chooser = qobject_cast<TFimmagini*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->show();
            chooser->SelectDiskFile(data.path().toStdString() + "/" + names.front());
            chooser->DiskList()->setFocus();
            for (const std::string& n : names)
                if (QTreeWidgetItem* item = chooser->DiskList()->FindCaption(QString::fromStdString(n)))
                    item->setSelected(true);
            chooser->ShowDiskPreview();
            chooser->BOkClick();
            return chooser->result();
        });
        form->Action("Immagine1")->trigger();
        SetModalRunner({});
        Body()->repaint();  // the pictures take their places when painted
        QApplication::processEvents();
        std::vector<TZadImage*> pictures;
        for (TOKWoggetto* o : PageObjects(immagineNew))
            if (auto* p = dynamic_cast<TZadImage*>(o->Visual())) pictures.push_back(p);
        return pictures;
    }
    // Ctrl+T with that many rows and columns.
    TZadTable* InsertTable(int rows, int columns) {
        TOKWoggetto* made = nullptr;
        SetModalRunner([&](QDialog& d) {
            auto* dialog = dynamic_cast<TFnewTab*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Erighe->SetValue(rows);
            dialog->Ecolonne->SetValue(columns);
            dialog->BOkClick();
            made = dialog->ResultTable.get();
            return d.result();
        });
        Body()->setFocus();
        form->Action("Tabella1")->trigger();
        SetModalRunner({});
        QApplication::processEvents();
        return made ? dynamic_cast<TZadTable*>(made->Visual()) : nullptr;
    }
    // Anchors inserted by "Anc&hor", in page order.
    std::vector<TOKWoggetto*> InsertAnchors(int count) {
        for (int i = 0; i < count; ++i) {
            Select(Body());
            QTest::keyClick(Body(), Qt::Key_End);
            form->Action("InsertAnchor")->trigger();
        }
        Body()->repaint();
        QApplication::processEvents();
        return PageObjects(shortObj, 14);
    }
    TOKWundoList& Undo() { return form->mainOKWset().UndoList(); }
};

// A fresh object of a kind and sub-kind, as the page would hold it.
std::unique_ptr<TOKWoggetto> NewObject(TOKWset& set, TOggettiHel kind, std::uint8_t status) {
    auto object = std::make_unique<TOKWoggetto>();
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    object->InitNew();
    object->SetStatus(status);
    return object;
}

TEST_F(MainFormObjectCommands, EachKindOpensItsWindow) {
    const struct {
        TOggettiHel kind;
        std::uint8_t status;
        const char* window;   // the window that opens; "" for none
        const char* message;  // the message shown instead; "" for none
    } cases[] = {
        {shortObj, 10, "tavora::TFcommenti", ""},
        {shortObj, 11, "tavora::TFcommenti", ""},
        {shortObj, 12, "tavora::TFcommenti", ""},
        {shortObj, 13, "tavora::TFcommenti", ""},
        {shortObj, 14, "tavora::TFancora", ""},
        {shortObj, 9, "", ""},
        {dbloc, 0, "", "Local DB components unsupported in this release."},
        {inputStat, 8, "tavora::TFmoduli", ""},
        {inputStat, 18, "tavora::TFFloat", ""},
        {inputDin, 6, "tavora::TFdin", ""},
        {bottoneCGI, 1, "tavora::TFbottoni", ""},
        {inizioForm, 4, "tavora::TFinizioForm", ""},
        {multiMedia, 0, "tavora::TFmultimedia", ""},
        {immagineNew, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind) * 100 + c.status);
        auto object = NewObject(form->mainOKWset(), c.kind, c.status);
        std::string opened;
        bool readyInside = true;
        SetModalRunner([&](QDialog& dialog) {
            opened = dialog.metaObject()->className();
            readyInside = form->Ready;
            return int(QDialog::Rejected);
        });
        responder.messages.clear();
        form->ObjectPropertiesDispatch(object.get());
        SetModalRunner({});
        EXPECT_EQ(opened, c.window);
        if (*c.window) {
            EXPECT_FALSE(readyInside);  // busy while its window runs
        }
        EXPECT_TRUE(form->Ready);
        EXPECT_EQ(responder.messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    // The help reader edits nothing.
    auto anchor = NewObject(form->mainOKWset(), shortObj, 14);
    int opened = 0;
    SetModalRunner([&](QDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    });
    form->HelpMode = true;
    form->ObjectPropertiesDispatch(anchor.get());
    form->HelpMode = false;
    EXPECT_EQ(opened, 0);
}

TEST_F(MainFormObjectCommands, ARenumberedAnchorShowsItsNewNumber) {
    const auto anchors = InsertAnchors(1);
    ASSERT_EQ(anchors.size(), 1u);
    TOKWoggetto* anchor = anchors[0];
    auto* visual = dynamic_cast<TZadBelPanel*>(anchor->Visual());
    ASSERT_NE(visual, nullptr);
    const std::int32_t number = anchor->Rec().Get<rec::small::Reference>();
    const QString hintBefore = visual->toolTip();
    auto answer = [&](bool ok, std::int32_t value) {
        SetModalRunner([=](QDialog& dialog) {
            auto* window = dynamic_cast<TFancora*>(&dialog);
            if (!window) return int(QDialog::Rejected);
            EXPECT_EQ(window->Eancora->Value(), number);
            window->Eancora->SetValue(value);
            ok ? window->BokClick() : window->BcancelClick();
            return window->result();
        });
    };
    answer(false, number + 40);
    form->ObjectPropertiesDispatch(anchor);
    EXPECT_EQ(anchor->Rec().Get<rec::small::Reference>(), number);
    EXPECT_EQ(visual->toolTip(), hintBefore);

    answer(true, number + 40);
    form->ObjectPropertiesDispatch(anchor);
    SetModalRunner({});
    EXPECT_EQ(anchor->Rec().Get<rec::small::Reference>(), number + 40);
    EXPECT_NE(visual->toolTip(), hintBefore);
    EXPECT_TRUE(visual->toolTip().contains(QString::number(number + 40))) << visual->toolTip().toStdString();
    EXPECT_TRUE(form->IsModified());
}

// "&Object > &Properties..." edits the object the pop-up was opened on, not
// the active one; without a pop-up the active one; over a text box nothing.
TEST_F(MainFormObjectCommands, PropertiesFromThePopupEditThePopupsObject) {
    const auto anchors = InsertAnchors(2);
    ASSERT_EQ(anchors.size(), 2u);
    auto* first = dynamic_cast<TZadVisual*>(anchors[0]->Visual());
    auto* second = dynamic_cast<TZadVisual*>(anchors[1]->Visual());
    ASSERT_TRUE(first && second);
    const std::int32_t firstNumber = anchors[0]->Rec().Get<rec::small::Reference>();
    const std::int32_t secondNumber = anchors[1]->Rec().Get<rec::small::Reference>();
    ASSERT_NE(firstNumber, secondNumber);
    const struct {
        QObject* popup;
        int shown;  // the anchor number the window shows; -1 none opens
    } cases[] = {{second, secondNumber}, {nullptr, firstNumber}, {Body(), -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Select(first);
        ASSERT_TRUE(form->Action("ObjectProperties")->isEnabled());
        form->PopupControl = c.popup;
        int shown = -1;
        SetModalRunner([&](QDialog& dialog) {
            if (auto* window = dynamic_cast<TFancora*>(&dialog)) shown = window->Eancora->Value();
            return int(QDialog::Rejected);
        });
        form->Action("ObjectProperties")->trigger();
        SetModalRunner({});
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(form->PopupControl, nullptr);  // the pop-up's object is used once
    }
}

TEST_F(MainFormObjectCommands, ZoomIsOneImageResizeStepAndUndoes) {
    Gif("wide.gif", 40, 20, Qt::red);
    const auto pictures = InsertPictures({"wide.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    TZadImage* picture = pictures[0];
    TOKWoggetto* object = picture->Object();
    Select(picture);
    ASSERT_TRUE(form->Action("ImageZoom50")->isEnabled());
    form->Action("ImageZoom50")->trigger();
    EXPECT_EQ(object->Rec().Get<rec::pimg::Width>(), 20);
    EXPECT_EQ(object->Rec().Get<rec::pimg::Height>(), 10);

    const std::int32_t steps = Undo().UndoCount();
    form->Action("ImageZoom100")->trigger();
    EXPECT_EQ(object->Rec().Get<rec::pimg::Width>(), 40);
    EXPECT_EQ(object->Rec().Get<rec::pimg::Height>(), 20);
    EXPECT_EQ(Undo().UndoCount(), steps + 1);
    ASSERT_FALSE(Undo().UndoCaptions().empty());
    EXPECT_EQ(Undo().UndoCaptions().front(), "Image resize");

    form->Action("UndoButton")->trigger();
    QApplication::processEvents();
    const auto after = PageObjects(immagineNew);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->Rec().Get<rec::pimg::Width>(), 20);
}

// A click area added from the picture and then from the area itself goes on
// the same picture; "100%" with an area selected resizes nothing.
TEST_F(MainFormObjectCommands, ClickAreasGoOnThePictureAndZoomIgnoresThem) {
    Gif("map.gif", 80, 60, Qt::blue);
    const auto pictures = InsertPictures({"map.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    TZadImage* picture = pictures[0];
    Select(picture);
    EXPECT_FALSE(form->ZoneAdded);
    form->Action("AddClickZone")->trigger();
    ASSERT_EQ(picture->Zones.size(), 1u);
    EXPECT_TRUE(form->ZoneAdded);
    EXPECT_TRUE(form->Ready);

    Select(picture->Zones[0]);
    form->Action("ImageAddZone")->trigger();
    EXPECT_EQ(picture->Zones.size(), 2u);

    Select(picture->Zones[0]);
    picture->Zones[0]->SetSelected(true);
    const std::int32_t steps = Undo().UndoCount();
    form->Img50percClick();
    EXPECT_EQ(Undo().UndoCount(), steps);
    EXPECT_EQ(picture->Object()->Rec().Get<rec::pimg::Width>(), 80);

    form->Action("CancelClickZone")->trigger();
    EXPECT_EQ(picture->Zones.size(), 1u);
}

// A click on a click area makes it the object being edited: its delete,
// front and back commands are on in the tool bar and in its menu. Delete
// takes it away as one step, which one undo takes back.
TEST_F(MainFormObjectCommands, AClickedAreaHasItsCommandsAndOneUndoBringsItBack) {
    Gif("map.gif", 80, 60, Qt::blue);
    const auto pictures = InsertPictures({"map.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    TZadImage* picture = pictures[0];
    Select(picture);
    form->Action("AddClickZone")->trigger();
    ASSERT_EQ(picture->Zones.size(), 1u);
    const char* commands[] = {"CancelClickZone", "PrimoPiano", "SecondoPiano"};
    // Clicked from the text, and from its own picture.
    for (QWidget* before : {static_cast<QWidget*>(Body()), static_cast<QWidget*>(picture)}) {
        SCOPED_TRACE(before->metaObject()->className());
        before->setFocus();
        QApplication::processEvents();
        TZadZona* zone = picture->Zones[0];
        QTest::mouseClick(zone, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        ASSERT_TRUE(zone->Selected());
        EXPECT_EQ(form->FrameSet()->ActiveControl(), zone);
        for (const char* name : commands) EXPECT_TRUE(form->Action(name)->isEnabled()) << name;
        EXPECT_FALSE(form->Toolbar("ToolBarImage")->Disabled());
        // The area's menu as it opens on a right click.
        std::vector<std::string> off;
        SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            EXPECT_EQ(menu.objectName(), "PopupMenuZona");
            for (QAction* a : menu.actions())
                if (!a->isSeparator() && !a->menu() && !a->isEnabled()) off.push_back(a->text().toStdString());
            return nullptr;
        });
        QTest::mouseClick(zone, Qt::RightButton, {}, QPoint(5, 5));
        SetMenuRunner({});
        for (const std::string& text : off)
            EXPECT_TRUE(text.find("Delete") == std::string::npos && text.find("front") == std::string::npos &&
                        text.find("back") == std::string::npos)
                << text << " is off";
        // Back on the picture, its own tools come back.
        picture->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(form->FrameSet()->ActiveControl(), picture);
        EXPECT_FALSE(form->Action("CancelClickZone")->isEnabled());
    }
    TZadZona* zone = picture->Zones[0];
    QTest::mouseClick(zone, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    const std::int32_t steps = Undo().UndoCount();
    QTest::keyClick(zone, Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_EQ(picture->Zones.size(), 0u);
    EXPECT_EQ(Undo().UndoCount(), steps + 1);
    ASSERT_FALSE(Undo().UndoCaptions().empty());
    EXPECT_EQ(Undo().UndoCaptions().front(), "Click area / hot spot deletion");
    form->Action("UndoButton")->trigger();
    QApplication::processEvents();
    const auto after = PageObjects(immagineNew);
    ASSERT_EQ(after.size(), 1u);
    auto* restored = dynamic_cast<TZadImage*>(after[0]->Visual());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Zones.size(), 1u);
}

// An area dragged with the mouse, resized by a handle, or scaled with its
// picture is written into the picture's record, which is what the page
// stores, saves and exports; the drag is one step that undo takes back.
TEST_F(MainFormObjectCommands, AMovedOrResizedAreaIsWhatThePageKeeps) {
    Gif("map.gif", 80, 60, Qt::blue);
    const auto pictures = InsertPictures({"map.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    TZadImage* picture = pictures[0];
    Select(picture);
    form->Action("AddClickZone")->trigger();
    ASSERT_EQ(picture->Zones.size(), 1u);
    const auto stored = [&] {
        const auto objects = PageObjects(immagineNew);
        return objects.size() == 1 ? ReadZoneEntry(objects[0]->Rec(), 0) : TZoneEntry{};
    };
    const auto rect = [](const TZoneEntry& e) { return QRect(e.Left, e.Top, e.Width, e.Height); };
    EXPECT_EQ(rect(stored()), QRect(0, 0, 30, 30));

    TZadZona* zone = picture->Zones[0];
    const std::int32_t steps = Undo().UndoCount();
    QTest::mousePress(zone, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(zone, QPoint(15, 12));
    QTest::mouseMove(zone, QPoint(25, 20));
    QTest::mouseRelease(zone, Qt::LeftButton, {}, QPoint(25, 20));
    QApplication::processEvents();
    // It follows the mouse from where the drag began, past the first moves.
    EXPECT_EQ(zone->geometry(), QRect(10, 8, 30, 30));
    EXPECT_EQ(rect(stored()), QRect(10, 8, 30, 30));
    EXPECT_EQ(Undo().UndoCount(), steps + 1);
    ASSERT_FALSE(Undo().UndoCaptions().empty());
    EXPECT_EQ(Undo().UndoCaptions().front(), "Click area / hot spot area move");

    form->Action("UndoButton")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(rect(stored()), QRect(0, 0, 30, 30));
    ASSERT_TRUE(Undo().CanRedo());
    Undo().RedoStep();
    QApplication::processEvents();
    EXPECT_EQ(rect(stored()), QRect(10, 8, 30, 30));

    // The bottom right handle, 10 to the right and 5 down.
    picture = dynamic_cast<TZadImage*>(PageObjects(immagineNew)[0]->Visual());
    ASSERT_TRUE(picture && picture->Zones.size() == 1u);
    zone = picture->Zones[0];
    Select(zone);
    TDragBorder* corner = zone->BorderGroup()->Handle(4);
    ASSERT_NE(corner, nullptr);
    corner->MouseDown(Qt::LeftButton, QPoint(100, 100));
    corner->MouseMove(QPoint(110, 105), {});
    corner->MouseUp(Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(rect(stored()), QRect(10, 8, 40, 35));

    // The picture halved in width by its right handle takes its area along.
    Select(picture);
    TDragBorder* right = picture->BorderGroup()->Handle(8);
    ASSERT_NE(right, nullptr);
    right->MouseDown(Qt::LeftButton, QPoint(100, 100));
    right->MouseMove(QPoint(60, 100), {});
    right->MouseUp(Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(PageObjects(immagineNew)[0]->Rec().Get<rec::pimg::Width>(), 40);
    EXPECT_EQ(rect(stored()), QRect(5, 8, 20, 35));

    // A link given by any command (the plug-in and special-link windows call
    // the area directly) is kept the same way.
    TOKWoggetto* home = form->mainOKWset().GetObjectAt(testoHtml, form->FrameSet()->MainPageNumber());
    ASSERT_NE(home, nullptr);
    zone->SetLink(home);
    EXPECT_TRUE(stored().HasLink());
    zone->SetLink(nullptr);
    EXPECT_FALSE(stored().HasLink());
    EXPECT_EQ(rect(stored()), QRect(5, 8, 20, 35));
}

// Only a picture placed freely on the page comes to the front; one standing
// in the text keeps its place, and the buttons say so.
TEST_F(MainFormObjectCommands, StackingOrderIsForFreePicturesOnly) {
    Gif("a.gif", 10, 10, Qt::red);
    Gif("b.gif", 10, 10, Qt::green);
    const auto pictures = InsertPictures({"a.gif", "b.gif"});
    ASSERT_EQ(pictures.size(), 2u);
    pictures[0]->Object()->SetFloating(true);
    pictures[0]->Free = true;
    for (TZadImage* picture : pictures) {
        const bool free = picture->Free;
        SCOPED_TRACE(free);
        Select(picture);
        EXPECT_EQ(form->Action("PrimoPiano")->isEnabled(), free);
        EXPECT_EQ(form->Action("SecondoPiano")->isEnabled(), free);
        picture->lower();
        form->PrimoPianoClick();
        const QObjectList& siblings = picture->parent()->children();
        EXPECT_EQ(siblings.last() == picture, free);
    }
}

TEST_F(MainFormObjectCommands, ThePicturesDataIsSavedAsAFile) {
    const std::string source = Gif("logo.gif", 12, 12, Qt::green);
    const auto pictures = InsertPictures({"logo.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    Select(pictures[0]);
    auto saveTo = [&](const QString& target) {
        SetModalRunner([=](QDialog& dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            EXPECT_EQ(chooser->defaultSuffix(), "gif");
            chooser->selectFile(target);
            return int(QDialog::Accepted);
        });
        form->Saveas1Click();
        SetModalRunner({});
    };
    const QString copy = data.path() + "/copy.gif";
    // Cancelled: nothing written, nothing said.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    form->Saveas1Click();
    SetModalRunner({});
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(responder.messages.empty());
    saveTo(copy);
    QFile original(QString::fromStdString(source)), saved(copy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original.readAll());
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_TRUE(form->Ready);

    // A folder that cannot be made: the user is told, nothing claims success.
    saveTo(copy + "/inside/x.gif");
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("could not be saved"), std::string::npos);

    // A file the user made read-only is left as it is, and the message says why.
    responder.messages.clear();
    const QString locked = data.path() + "/locked.gif";
    QFile(locked).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    saveTo(locked);
    EXPECT_EQ(responder.messages,
              std::vector<std::string>{"The picture could not be saved as \"" + locked.toStdString() +
                                       "\": " + std::strerror(EACCES) + "."});
    EXPECT_EQ(QFileInfo(locked).size(), 0);
}

// The name Save as proposes comes from the document: cleaned of line feeds
// and control characters before it can name a file.
TEST_F(MainFormObjectCommands, SaveAsProposesAPictureNameWithoutControlCharacters) {
    Gif("logo.gif", 12, 12, Qt::green);
    const auto pictures = InsertPictures({"logo.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    TOKWoggetto* image = pictures[0]->Object()->GetImage();
    ASSERT_NE(image, nullptr);
    const struct {
        std::string archived;
        QString proposed;
    } names[] = {{"a\nb\x01"
                  "c.gif",
                  "abc.gif"},
                 {"\tph\roto\x7f.gif", "photo.gif"}};
    for (const auto& name : names) {
        SCOPED_TRACE(name.proposed.toStdString());
        image->Rec().SetStr<rec::image::ArchiveName>(name.archived);
        Select(pictures[0]);
        SetModalRunner([&](QDialog& dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->setDirectory(data.path());
            return int(QDialog::Accepted);
        });
        form->Saveas1Click();
        SetModalRunner({});
        EXPECT_TRUE(QFile::exists(data.path() + "/" + name.proposed));
    }
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(MainFormObjectCommands, RowsAndColumnsOfATwoByTwoTableKeepThroughSaveAndReopen) {
    TZadTable* table = InsertTable(2, 2);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RowCount(), 2);
    ASSERT_EQ(table->ColumnCount(), 2);

    // The whole table has no cell to count from: the commands are off and do nothing.
    Select(table);
    for (const char* name : {"AddRow", "TableAddColumn", "CancRiga", "TableDeleteColumn"})
        EXPECT_FALSE(form->Action(name)->isEnabled()) << name;
    form->TableRowColumnClick("AddRow", 1);
    EXPECT_EQ(table->RowCount(), 2);

    Select(table->Cell(0, 0));
    // "&Add..." cancelled adds nothing.
    SetModalRunner([](QDialog& d) {
        if (auto* dialog = dynamic_cast<TFaggInTab*>(&d)) dialog->Enum->SetValue(5);
        return int(QDialog::Rejected);
    });
    form->Action("TableAdd")->trigger();
    SetModalRunner({});
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->ColumnCount(), 2);
    Select(table->Cell(0, 0));
    ASSERT_TRUE(form->Action("TableAddRow")->isEnabled());
    form->Action("TableAddRow")->trigger();
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_TRUE(form->Action("TableAddRow")->isEnabled());  // back on after the command
    form->Action("AddCol")->trigger();
    form->Action("AddCol")->trigger();
    EXPECT_EQ(table->ColumnCount(), 4);
    Select(table->Cell(0, 0));
    form->Action("CancRiga")->trigger();
    QApplication::processEvents();  // the row goes after the event that asked
    EXPECT_EQ(table->RowCount(), 2);
    Select(table->Cell(0, 0));
    form->Action("TableDeleteColumn")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(table->ColumnCount(), 3);

    saveAs = (data.path() + "/rows.okw").toStdString();
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    QApplication::processEvents();
    TZadTable* reopened = nullptr;
    for (auto* t : form->FrameSet()->findChildren<TZadTable*>())
        if (t->TableObj) reopened = t;
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->RowCount(), 2);
    EXPECT_EQ(reopened->ColumnCount(), 3);
}

TEST_F(MainFormObjectCommands, SelectTableSelectsTheTableFromACell) {
    TZadTable* table = InsertTable(2, 2);
    ASSERT_NE(table, nullptr);
    Select(table->Cell(1, 1));
    form->Action("TableSelect")->trigger();
    QApplication::processEvents();
    auto* holder = dynamic_cast<TOKWboxView*>(table->HoldingBox());
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->HasSelection);
}

// With nothing selected the picture properties and "&Rollover..." edit the
// picture the pop-up was opened on.
TEST_F(MainFormObjectCommands, PicturePropertiesFallBackOnThePopupsPicture) {
    Gif("pop.gif", 16, 16, Qt::yellow);
    const auto pictures = InsertPictures({"pop.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    for (const bool rollover : {false, true}) {
        SCOPED_TRACE(rollover);
        form->FrameSet()->SetActiveWidget(nullptr);
        form->PopupControl = pictures[0];
        TOKWoggetto* edited = nullptr;
        bool startedOnRollover = !rollover;
        SetModalRunner([&](QDialog& d) {
            if (auto* dialog = dynamic_cast<TFPropImm*>(&d)) {
                edited = dialog->PageImage;
                startedOnRollover = dialog->StartOnRollover;
            }
            return int(QDialog::Rejected);
        });
        form->ProprietImmag1Click(rollover);
        SetModalRunner({});
        EXPECT_EQ(edited, pictures[0]->Object());
        EXPECT_EQ(startedOnRollover, rollover);
        EXPECT_TRUE(pictures[0]->isVisible());
    }
}

// "&Go to related page..." follows the link its item holds; without one it
// does nothing.
TEST_F(MainFormObjectCommands, GoToRelatedPageFollowsTheStoredLink) {
    TOKWtesto* other = testkit::AddPage(form->mainOKWset(), "<Z S0 >Related");
    ASSERT_EQ(form->FrameSet()->MainPageNumber(), 0);
    form->Vaiapaginariferita1Click(nullptr);
    testkit::WaitUntil([] { return true; });  // what the click posted has run
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), 0);
    form->Vaiapaginariferita1Click(other);
    testkit::WaitUntil([&] { return form->FrameSet()->MainPageNumber() == other->Index(); });
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), other->Index());
}

// "&Button > Follow &link..." takes the editor to the page a page-change
// button names, from the active button or the one under the pop-up.
TEST_F(MainFormObjectCommands, AFormButtonFollowsItsLink) {
    TOKWtesto* target = testkit::AddPage(form->mainOKWset(), "<Z S0 >Target");
    const std::int32_t targetPage = target->Index();
    ASSERT_NE(targetPage, 0);
    responder.answers = {idYes};  // a form start for the button
    SetModalRunner([&](QDialog& d) {
        if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
            chooser->ChosenObject = target;
            return int(QDialog::Accepted);
        }
        if (auto* start = dynamic_cast<TFinizioForm*>(&d)) {
            start->show();
            start->BOkClick();
            return start->result();
        }
        auto* button = dynamic_cast<TFbottoni*>(&d);
        if (!button) return int(QDialog::Rejected);
        button->show();
        QApplication::processEvents();
        button->Ecaption->setText("Go");
        button->RGesteso->Item(1)->click();
        button->BOkClick();
        return button->result();
    });
    Select(Body());
    form->Action("InsertFormButton")->trigger();
    SetModalRunner({});
    const auto buttons = PageObjects(bottoneCGI);
    ASSERT_EQ(buttons.size(), 1u);
    auto* button = dynamic_cast<TZadButton*>(buttons[0]->Visual());
    ASSERT_NE(button, nullptr);
    Body()->repaint();
    QApplication::processEvents();

    for (const bool fromPopup : {false, true}) {
        SCOPED_TRACE(fromPopup);
        form->FrameSet()->SetMainPageNumber(0);
        testkit::WaitUntil([&] { return form->FrameSet()->MainPageNumber() == 0; });
        ASSERT_EQ(form->FrameSet()->MainPageNumber(), 0);
        const auto shown = PageObjects(bottoneCGI);
        ASSERT_EQ(shown.size(), 1u);
        auto* visual = dynamic_cast<TZadButton*>(shown[0]->Visual());
        ASSERT_NE(visual, nullptr);
        if (fromPopup) {
            Select(Body());
            form->PopupControl = visual->Inner() ? static_cast<QObject*>(visual->Inner()) : visual;
        } else {
            Select(visual);
        }
        ASSERT_TRUE(form->Action("ButtonFollowLink")->isEnabled());
        form->Action("ButtonFollowLink")->trigger();
        testkit::WaitUntil([&] { return form->FrameSet()->MainPageNumber() == targetPage; });
        EXPECT_EQ(form->FrameSet()->MainPageNumber(), targetPage);
    }
}

TEST_F(MainFormObjectCommands, TheFloatingFramesEditGoesToItsPage) {
    TOKWset& set = form->mainOKWset();
    testkit::AddPage(set, "<Z S0 >The other page");
    SetModalRunner([](QDialog& dialog) {
        auto* window = dynamic_cast<TFFloat*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        window->BOkClick();
        return window->result();
    });
    Select(Body());
    form->Action("InsertFloating")->trigger();
    SetModalRunner({});
    const auto frames = PageObjects(inputStat, 18);
    ASSERT_EQ(frames.size(), 1u);
    auto* floating = dynamic_cast<TZadFloating*>(frames[0]->Visual());
    ASSERT_NE(floating, nullptr);
    ASSERT_EQ(floating->PageNumber(), 1);
    testkit::WaitUntil([] { return true; });  // what the insertion posted has run

    // "P&revious..." from the pop-up shows the frame's page again.
    form->PopupControl = floating;
    form->Action("FloatingPrevious")->trigger();
    EXPECT_NE(floating->Inner(), nullptr);
    EXPECT_EQ(form->PopupControl, nullptr);

    Select(floating);
    ASSERT_TRUE(form->Action("FloatingEdit")->isEnabled());
    form->Action("FloatingEdit")->trigger();
    testkit::WaitUntil([&] { return form->FrameSet()->MainPageNumber() == 1; });
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), 1);
}

}  // namespace
}  // namespace tavora

namespace tavora {
namespace {

// What a pop-up showed when it opened: each named item's state.
struct ShownItem {
    bool enabled, checked, visible;
};

class MainFormPopups : public MainFormObjectCommands {
protected:
    void TearDown() override {
        SetMenuRunner({});
        MainFormObjectCommands::TearDown();
    }
    // Right-clicks the control; the named items' states are kept as the
    // menu showed them and nothing is chosen.
    QMenu* RightClick(QWidget* control) {
        QMenu* opened = nullptr;
        shown.clear();
        SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            opened = &menu;
            for (QAction* a : menu.actions()) shown[a->objectName()] = {a->isEnabled(), a->isChecked(), a->isVisible()};
            return nullptr;
        });
        QTest::mouseClick(control, Qt::RightButton, {}, QPoint(2, 2));
        SetMenuRunner({});
        return opened;
    }
    TOKWoggetto* SpecialLink(int action) {
        auto* link = testkit::Add(form->mainOKWset(), speclink, "special");
        link->Rec().Set<rec::slink::Action>(std::uint8_t(action));
        return link;
    }
    std::map<QString, ShownItem> shown;
};

TEST_F(MainFormPopups, PictureMenuShowsTheLinkAndPlacementOfItsPicture) {
    Gif("p.gif", 40, 30, Qt::red);
    const auto pictures = InsertPictures({"p.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    TZadImage* picture = pictures[0];
    TOKWoggetto* pageLink = testkit::Add(form->mainOKWset(), internetLink, "page");
    const struct {
        const char* label;
        TOKWoggetto* link;
        bool free;
        bool define, special, plugin;
    } cases[] = {
        {"no link, inline", nullptr, false, false, false, false},
        {"no link, free", nullptr, true, false, false, false},
        {"page link", pageLink, false, true, false, false},
        {"special link", SpecialLink(1), false, false, true, false},
        {"plug-in link", SpecialLink(10), true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        picture->Object()->SetFloating(c.free);
        picture->LinkObject = c.link;
        QMenu* menu = RightClick(picture);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "PopupMenuImmagine");
        EXPECT_EQ(form->PopupControl.data(), picture);
        EXPECT_EQ(shown["Seguicollegamento2"].enabled, c.link != nullptr);
        EXPECT_EQ(shown["Definiscicollegamento1"].checked, c.define);
        EXPECT_EQ(shown["Definiscicollegamentospeciale1"].checked, c.special);
        EXPECT_EQ(shown["Pluginlink2"].checked, c.plugin);
        EXPECT_EQ(shown["Primopiano2"].visible, c.free);
        EXPECT_EQ(shown["Sfondo2"].visible, c.free);
        // The shared link items sit at their places in the menu.
        EXPECT_EQ(menu->actions().value(15)->objectName(), "Pluginlink2");
        EXPECT_EQ(menu->actions().value(16)->objectName(), "Collegamentospecialevelocea5");
        // The main menu's quick links go away while a picture is active;
        // the pop-up's own stay, with the pages to link to.
        EXPECT_FALSE(form->Menu("Collegamentospecialevelocea1")->menuAction()->isVisible());
        EXPECT_TRUE(shown["Collegamentospecialevelocea5"].visible);
        EXPECT_TRUE(shown["Collegamentospecialevelocea5"].enabled);
    }
    picture->LinkObject = nullptr;
}

TEST_F(MainFormPopups, PictureMenuPropertiesEditThePictureItOpenedOn) {
    Gif("a.gif", 40, 30, Qt::red);
    Gif("b.gif", 30, 20, Qt::blue);
    const auto pictures = InsertPictures({"a.gif", "b.gif"});
    ASSERT_EQ(pictures.size(), 2u);
    Select(pictures[0]);
    // The menu opened on the second picture while the first stays active.
    SetMenuRunner([&](QMenu&, const QPoint&) -> QAction* {
        QAction* item = form->findChild<QAction*>("ProprietImmag1");
        item->trigger();
        return item;
    });
    TOKWoggetto* edited = nullptr;
    SetModalRunner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TFPropImm*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        edited = window->PageImage;
        return int(QDialog::Rejected);
    });
    RunMenu(*form->PopupMenuImmagine, QPoint(), pictures[1]);
    SetMenuRunner({});
    SetModalRunner({});
    EXPECT_EQ(edited, pictures[1]->Object());
}

// A link plug-in chosen from the picture's or the area's menu runs on that
// object, not on the text the "&Insert" menu's plug-in items work on.
TEST_F(MainFormPopups, PictureAndAreaMenusRunLinkPluginsOnTheirObject) {
    const std::string key = std::string(PluginRoot) + "PluginLink\\Clock";
    OptionStore().WriteValue(key, "effectName", "Clock");
    OptionStore().WriteValue(key, "effectPath", data.path().toStdString() + "/clock");
    form.reset();
    Start({"tavora"});
    Body()->setFocus();
    QTest::keyClicks(Body(), "x");
    Gif("p.gif", 40, 30, Qt::red);
    const auto pictures = InsertPictures({"p.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    Select(pictures[0]);
    TZadZona* zone = pictures[0]->AddZone();
    ASSERT_NE(zone, nullptr);
    for (QWidget* control : {static_cast<QWidget*>(pictures[0]), static_cast<QWidget*>(zone)}) {
        SCOPED_TRACE(control->metaObject()->className());
        std::string ran;
        SetModalRunner([&](QDialog& d) {
            if (auto* runner = dynamic_cast<TFeditImg*>(&d)) ran = runner->PluginName;
            return int(QDialog::Rejected);
        });
        bool offered = false;
        SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions())
                if (a->menu() && a->text() == "(plugin) Link to...") {
                    offered = a->isVisible() && a->isEnabled();
                    for (QAction* item : a->menu()->actions())
                        if (item->text() == "Clock") {
                            item->trigger();
                            return item;
                        }
                }
            return nullptr;
        });
        Select(control);  // an area is edited once clicked
        QTest::mouseClick(control, Qt::RightButton, {}, QPoint(2, 2));
        SetMenuRunner({});
        SetModalRunner({});
        EXPECT_TRUE(offered);
        EXPECT_EQ(ran, "Clock");
    }
}

// The click area's menu, opened while the text is being edited: each link
// item works on the area it was opened on.
TEST_F(MainFormPopups, AreaMenuLinkItemsWorkOnTheArea) {
    Gif("p.gif", 40, 30, Qt::red);
    const auto pictures = InsertPictures({"p.gif"});
    ASSERT_EQ(pictures.size(), 1u);
    Select(pictures[0]);
    TZadZona* zone = pictures[0]->AddZone();
    ASSERT_NE(zone, nullptr);
    TOKWoggetto* page = testkit::AddPage(form->mainOKWset(), "<Z S0 >Target");
    TOKWoggetto* special = SpecialLink(1);
    const struct {
        const char* item;
        TOKWoggetto* link;   // the area's link before
        const char* window;  // the window that opens; "" for none
        bool keepsLink;
    } cases[] = {
        {"DefCollZone", nullptr, "tavora::TFCollega", false},
        {"DefCollSpecZone", nullptr, "tavora::TFLinkSpec", false},
        {"Linkproperties2", special, "tavora::TFLinkSpec", true},
        {"RemovelinkZone", page, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        zone->SetLink(c.link);
        Select(Body());
        std::string opened;
        SetModalRunner([&](QDialog& d) {
            opened = d.metaObject()->className();
            return int(QDialog::Rejected);
        });
        SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            EXPECT_EQ(menu.objectName(), "PopupMenuZona");
            for (QAction* a : menu.actions())
                if (a->objectName() == c.item) {
                    EXPECT_TRUE(a->isEnabled());
                    a->trigger();
                    return a;
                }
            return nullptr;
        });
        responder.messages.clear();
        QTest::mouseClick(zone, Qt::RightButton, {}, QPoint(2, 2));
        SetMenuRunner({});
        SetModalRunner({});
        EXPECT_EQ(opened, c.window);
        EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
        EXPECT_EQ(zone->LinkObject, c.keepsLink ? c.link : nullptr);
    }
}

TEST_F(MainFormPopups, PageMenuOffersTheNextSlideOnlyWhenThePageHasOne) {
    TOKWboxView* box = form->FrameSet()->GetActiveBox();
    ASSERT_NE(box, nullptr);
    auto* page = dynamic_cast<TOKWpage*>(box->Page);
    ASSERT_NE(page, nullptr);
    TOKWtesto* text = page->WorkText ? page->WorkText : page->DocText;
    ASSERT_NE(text, nullptr);
    QAction* item = form->findChild<QAction*>("Vaiaprossimaslide1");
    ASSERT_NE(item, nullptr);
    auto* slide = testkit::AddPage(form->mainOKWset(), "slide");
    const std::int32_t slideNumber = slide->Index();
    const struct {
        std::int32_t next;
        bool enabled;
        QString caption;
    } cases[] = {
        {-1, false, "Go to next &slide"},
        {slideNumber, true,
         QString("Go to next &slide (%1 @%2)").arg(QString::fromStdString(slide->GetName())).arg(slideNumber)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        text->Rec().Set<rec::page::SlidePage>(c.next);
        emit form->PopupMenuChPag->aboutToShow();
        EXPECT_EQ(item->isEnabled(), c.enabled);
        EXPECT_EQ(item->text(), c.caption);
    }
    item->trigger();
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), slideNumber);
    text->Rec().Set<rec::page::SlidePage>(-1);
}

// Pages only looked at leave a reopened hypertext unmodified: leaving each
// page puts its text and objects back, and Page properties cancelled writes
// nothing. One letter typed is a change, and the question comes.
TEST_F(MainFormObjectCommands, PagingThroughAReopenedHypertextChangesNothingUntilSomethingIsTyped) {
    ASSERT_NE(InsertTable(2, 3), nullptr);
    Select(Body());
    QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier);
    Gif("look.gif", 12, 8, Qt::red);
    ASSERT_EQ(InsertPictures({"look.gif"}).size(), 1u);
    testkit::AddPage(form->mainOKWset(), "<Z S0 >Second page");
    // Values the page properties window shows put right: Cancel must still
    // leave them as they are.
    TObjectRecord& odd = testkit::AddPage(form->mainOKWset(), "<Z S0 >Third page")->Rec();
    odd.SetByte(rec::page::ExportName::offset, 255);
    odd.Set<rec::page::BackMode>(7);
    odd.Set<rec::page::SlideInterval>(5);
    saveAs = data.path().toStdString() + "/looked.okw";
    form->Action("FileSave")->trigger();
    ASSERT_FALSE(form->IsModified());
    const std::string file = saveAs;
    saveAs.clear();

    const auto reopen = [&] {
        form.reset();
        Start({"tavora", file});
        ASSERT_EQ(form->mainOKWset().CountUsed(testoHtml), 3);
        ASSERT_FALSE(form->IsModified());
    };
    const auto show = [&](std::int32_t page) {
        form->FrameSet()->SetMainPageNumber(page);
        QApplication::processEvents();
    };
    const auto cancelPageProperties = [&] {
        bool opened = false;
        SetModalRunner([&](QDialog& dialog) {
            opened = true;
            dialog.show();
            QApplication::processEvents();
            return int(QDialog::Rejected);
        });
        form->Action("Proprietpagina1")->trigger();
        SetModalRunner({});
        EXPECT_TRUE(opened);
    };

    reopen();
    for (const std::int32_t page : {1, 2, 0, 2, 1, 0}) {
        SCOPED_TRACE(page);
        show(page);
        cancelPageProperties();
        EXPECT_FALSE(form->IsModified());
        EXPECT_EQ(form->PanelText(1), "");
    }
    // The picture and the table are still there, in the same places.
    EXPECT_EQ(PageObjects(immagineNew).size(), 1u);
    EXPECT_EQ(PageObjects(tabellaHtml).size(), 1u);
    responder.messages.clear();
    form->Action("FileNew")->trigger();
    EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();

    // A letter on a page is kept when the page is left: modified, and a new
    // hypertext asks first (Cancel keeps the document and its change).
    reopen();
    show(1);
    Body()->setFocus();
    QTest::keyClicks(Body(), "q");
    show(0);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(form->PanelText(1), "HY modified");
    responder.messages.clear();
    responder.answers = {idCancel};
    form->Action("FileNew")->trigger();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(form->mainOKWset().CountUsed(testoHtml), 3);
}

}  // namespace
}  // namespace tavora
