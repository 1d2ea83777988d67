// The picture commands on the running main window: inserting two pictures,
// undoing a resize, deleting an unused image and a scripted image editor
// changing a picture everywhere it appears.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QSpinBox>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <optional>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3album.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3imgFromClip.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3propImmF.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uRvTransCustom.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

using testkit::WaitUntil;

class MainFormImages : public testkit::MainWindowFixture {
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
    std::vector<TOKWoggetto*> chosen;
    // Inserts a picture (pasted from the clipboard, or from a file), resamples
    // it in its properties and undoes that.
    void ResampleAndUndo(bool pasted);
    // The images the page being edited uses once its edits are stored.
    int ImagesUsedByPage() {
        form->CommitPage();
        TOKWoggetto* page = form->mainOKWset().GetObjectAt(testoHtml, form->FrameSet()->MainPageNumber());
        int used = 0;
        for (TOKWoggetto* image : chosen)
            if (page && page->UsesObject(image->GetId())) ++used;
        return used;
    }
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::vector<TOKWoggetto*> PageImages() {
        std::vector<TOKWoggetto*> found;
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() == immagineNew) found.push_back(o);
        return found;
    }
    std::string Gif(const std::string& name, int w, int h, QColor color) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(color);
        const std::string path = data.path().toStdString() + "/" + name;
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(path);
        return path;
    }
    // Inserts the pictures through "&Image/map...", choosing them on the disk tab.
    void InsertPictures(const std::vector<std::string>& names) {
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
            chosen = chooser->ChosenImages;
            return chooser->result();
        });
        ASSERT_TRUE(form->Action("Immagine1")->isEnabled());
        ASSERT_NE(form->FrameSet()->GetTextAttributes(), nullptr);
        form->Action("Immagine1")->trigger();
        SetModalRunner({});
    }
};

// The property windows' image buttons are offered only while a chooser is
// installed: the main window installs the insert image dialog in album mode.
TEST_F(MainFormImages, PropertyWindowsChooseImagesThroughTheAlbum) {
    ASSERT_TRUE(ImageChooserAvailable());
    std::optional<TImmaginiMode> mode;
    SetModalRunner([&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<TFimmagini*>(&dialog)) mode = chooser->Mode;
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(ChooseImage(nullptr, form.get()), nullptr);
    EXPECT_EQ(mode, TImmaginiMode::AlbumOnly);
}

// The page shown right after an open is laid out and answers clicks as a
// page turned to does: an anchor at a line start takes its width in the
// line, and a click on a picture selects it.
TEST_F(MainFormImages, ThePageShownAfterAnOpenIsLaidOutAsAPageTurnedTo) {
    Gif("one.gif", 40, 20, Qt::red);
    QTest::keyClicks(Body(), "ong words");
    QTest::keyClick(Body(), Qt::Key_Home);
    form->Action("InsertAnchor")->trigger();
    QTest::keyClick(Body(), Qt::Key_End);
    InsertPictures({"one.gif"});
    ASSERT_EQ(PageImages().size(), 1u);
    const std::int32_t other = testkit::AddPage(form->mainOKWset(), "<Z S0 >Other")->Index();
    saveAs = data.path().toStdString() + "/objects.okw";
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    const std::int32_t start = form->FrameSet()->MainPageNumber();

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        TZadImage* picture = nullptr;
        QWidget* anchor = nullptr;
        std::int32_t anchorWidth = -1;  // in the line
        for (const auto& p : Body()->Paragraphs)
            for (std::size_t i = 0; i < p->Chars.size(); ++i) {
                const std::int32_t index = p->Chars[i].ObjIndex;
                if (index < 0 || std::size_t(index) >= p->Objects.size() || !p->Objects[std::size_t(index)]) continue;
                TOKWoggetto* object = p->Objects[std::size_t(index)];
                if (object->Kind() == immagineNew) picture = dynamic_cast<TZadImage*>(object->Visual());
                if (object->Kind() == shortObj) {
                    anchor = dynamic_cast<QWidget*>(object->Visual());
                    anchorWidth = p->Chars[i].Width;
                }
            }
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(anchor, nullptr);
        // Painting places the controls.
        WaitUntil([&] { return picture->isVisible() && picture->x() >= 0 && anchor->x() >= 0; });
        EXPECT_GE(picture->x(), 0);
        EXPECT_GE(anchor->x(), 0);
        EXPECT_GT(anchor->width(), 1);
        EXPECT_EQ(anchorWidth, anchor->width());
        EXPECT_FALSE(picture->ReadOnly());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, picture->rect().center());
        WaitUntil([&] { return picture->Selected(); });
        EXPECT_TRUE(picture->Selected());
    };
    check("after the open");
    form->FrameSet()->SetMainPageNumber(other);
    form->FrameSet()->SetMainPageNumber(start);
    check("after a page turn");
}

TEST_F(MainFormImages, TwoPicturesInsertedAndAResizeUndone) {
    Gif("one.gif", 40, 20, Qt::red);
    Gif("two.gif", 10, 10, Qt::blue);
    InsertPictures({"one.gif", "two.gif"});
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(ImagesUsedByPage(), 2);
    const std::vector<TOKWoggetto*> inserted = PageImages();
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_NE(std::find(responder.messages.begin(), responder.messages.end(), "Ok"), responder.messages.end());
    for (TOKWoggetto* o : inserted) EXPECT_TRUE(o->GetImage() && o->GetImage()->Registered());

    Body()->repaint();  // the pictures take their places when painted
    QApplication::processEvents();
    auto* picture = dynamic_cast<TZadImage*>(inserted[0]->Visual());
    ASSERT_NE(picture, nullptr);
    const std::int16_t width = inserted[0]->Rec().Get<rec::pimg::Width>();
    SetImageZoom(*picture, 50);
    EXPECT_EQ(inserted[0]->Rec().Get<rec::pimg::Width>(), width / 2);
    form->Action("UndoButton")->trigger();
    const std::vector<TOKWoggetto*> after = PageImages();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]->Rec().Get<rec::pimg::Width>(), width);
}

// A picture resampled in its properties is one step: undone, the picture
// is there again as it was, at its size; undone again, it goes.
TEST_F(MainFormImages, AResampleIsUndoneAloneAndThePictureStays) {
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "inserted");
        ResampleAndUndo(pasted);
        if (HasFatalFailure()) return;
    }
}

void MainFormImages::ResampleAndUndo(bool pasted) {
    if (pasted) {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QGuiApplication::clipboard()->setImage(picture);
        // The picture from the clipboard, then its properties, as they come.
        SetModalRunner([](QDialog& dialog) {
            dialog.show();
            if (auto* clip = qobject_cast<TFimgFromClip*>(&dialog))
                clip->BOkClick();
            else if (auto* properties = qobject_cast<TFPropImm*>(&dialog))
                properties->BOkClick();
            return dialog.result();
        });
        Body()->setFocus();
        Body()->PasteFromClipboard();
        SetModalRunner({});
        QGuiApplication::clipboard()->clear();
    } else {
        Gif("one.gif", 40, 20, Qt::red);
        InsertPictures({"one.gif"});
    }
    ASSERT_EQ(PageImages().size(), 1u);
    Body()->repaint();
    QApplication::processEvents();
    TOKWoggetto* pageImage = PageImages()[0];
    TOKWoggetto* before = pageImage->GetImage();
    SetModalRunner([](QDialog& dialog) {
        auto* window = qobject_cast<TFPropImm*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        window->findChild<QSpinBox*>("SEx")->setValue(20);
        window->findChild<QSpinBox*>("SEy")->setValue(10);
        window->BResampleClick();
        window->BOkClick();
        return window->result();
    });
    form->EditPictureProperties(pageImage, false);
    SetModalRunner({});
    QApplication::processEvents();
    ASSERT_EQ(PageImages().size(), 1u);
    ASSERT_NE(PageImages()[0]->GetImage(), before);
    EXPECT_EQ(PageImages()[0]->GetImage()->GetPicture()->Width(), 20);
    form->Action("UndoButton")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(PageImages().size(), 1u);
    EXPECT_EQ(PageImages()[0]->GetImage(), before);
    EXPECT_EQ(PageImages()[0]->Rec().Get<rec::pimg::Width>(), 40);
    // Undone again, the picture goes: the page is as it was.
    form->Action("UndoButton")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(PageImages().empty());
}

// What the page shows of its one picture (or that it has none): the size it
// is shown at, the size of its picture and the picture's bytes.
struct TShownPicture {
    int pictures = 0;
    int shownWidth = 0, pictureWidth = 0;
    std::string bytes;
    bool operator==(const TShownPicture&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TShownPicture& p) {
    return out << p.pictures << " picture(s), shown " << p.shownWidth << " wide, picture " << p.pictureWidth
               << " wide, " << p.bytes.size() << " bytes";
}

TShownPicture PictureOf(TOKWoggetto* image, int shownWidth) {
    TShownPicture shown{1, shownWidth, 0, {}};
    if (!image) return shown;
    shown.pictureWidth = image->Rec().Get<rec::image::Width>();
    image->ReadMainData(shown.bytes);
    if (TOKWpicture* picture = image->GetPicture())
        EXPECT_EQ(picture->Width(), shown.pictureWidth);
    else
        ADD_FAILURE() << "no picture: registered " << image->Registered() << " set " << image->Hypertext();
    return shown;
}

// Each thing the user does is one undo step. A picture put in (pasted,
// dropped, inserted) is one; a resample in the properties window that comes
// with it, or that is opened on it later, is the next. Undone, the picture is
// back with the size and bytes it came with; undone again, it goes; redone,
// each comes back in order. A window cancelled changes nothing and adds no
// step.
TEST_F(MainFormImages, AResampleIsAStepOfItsOwnAfterThePictureCame) {
    enum class How { Pasted, Dropped, Inserted };
    const struct {
        const char* name;
        How how;
        bool ok;
    } cases[] = {{"pasted, resampled in its window", How::Pasted, true},
                 {"dropped, resampled in its window", How::Dropped, true},
                 {"inserted, resampled in its properties", How::Inserted, true},
                 {"inserted, resampled in its properties, cancelled", How::Inserted, false},
                 {"pasted, resampled in its window, cancelled", How::Pasted, false}};
    auto shown = [&] {
        QApplication::processEvents();
        const std::vector<TOKWoggetto*> images = PageImages();
        if (images.size() != 1) return TShownPicture{int(images.size()), 0, 0, {}};
        return PictureOf(images[0]->GetImage(), images[0]->Rec().Get<rec::pimg::Width>());
    };
    TOKWundoList& undo = form->mainOKWset().UndoList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (!PageImages().empty() && undo.CanUndo()) form->Action("UndoButton")->trigger();
        form->FrameSet()->FocusBox(*Body());
        ASSERT_NE(form->FrameSet()->GetTextAttributes(), nullptr);
        const TShownPicture empty = shown();
        ASSERT_EQ(empty.pictures, 0);
        // The properties window: a resample to half the size, then Ok or Cancel.
        TShownPicture came;
        auto properties = [&](TFPropImm& window) {
            window.show();
            came = PictureOf(window.ShownImage(), window.findChild<QSpinBox*>("SEx")->value());
            window.findChild<QSpinBox*>("SEx")->setValue(20);
            window.findChild<QSpinBox*>("SEy")->setValue(10);
            window.BResampleClick();
            if (c.ok)
                window.BOkClick();
            else
                window.reject();
            return window.result();
        };
        const std::int32_t steps = undo.UndoCount();
        if (c.how == How::Inserted) {
            Gif("one.gif", 40, 20, Qt::red);
            InsertPictures({"one.gif"});
            ASSERT_EQ(PageImages().size(), 1u);
            Body()->repaint();
            QApplication::processEvents();
            const TShownPicture inserted = shown();
            SetModalRunner([&](QDialog& dialog) {
                auto* window = qobject_cast<TFPropImm*>(&dialog);
                return window ? properties(*window) : int(QDialog::Rejected);
            });
            form->EditPictureProperties(PageImages()[0], false);
            EXPECT_EQ(came, inserted);  // the window showed the picture on the page
        } else {
            SetModalRunner([&](QDialog& dialog) {
                dialog.show();
                if (auto* clip = qobject_cast<TFimgFromClip*>(&dialog)) clip->BOkClick();
                if (auto* chooser = qobject_cast<TFimmagini*>(&dialog)) chooser->BOkClick();
                if (auto* window = qobject_cast<TFPropImm*>(&dialog)) return properties(*window);
                return dialog.result();
            });
            if (c.how == How::Pasted) {
                QImage picture(40, 20, QImage::Format_RGB32);
                picture.fill(Qt::green);
                QGuiApplication::clipboard()->setImage(picture);
                form->Action("EditPaste")->trigger();
                QGuiApplication::clipboard()->clear();
            } else {
                form->DropPicture(Gif("dropped.gif", 40, 20, Qt::blue));
            }
        }
        SetModalRunner({});
        ASSERT_EQ(came.pictureWidth, 40);
        const std::int32_t added = c.ok ? 2 : c.how == How::Inserted ? 1 : 0;
        EXPECT_EQ(undo.UndoCount() - steps, added);
        if (!c.ok) {
            // Nothing of the window stays: the page is as it was before it.
            EXPECT_EQ(shown(), c.how == How::Inserted ? came : empty);
            continue;
        }
        const TShownPicture resampled = shown();
        EXPECT_EQ(resampled.pictures, 1);
        EXPECT_EQ(resampled.shownWidth, 20);
        EXPECT_EQ(resampled.pictureWidth, 20);
        EXPECT_NE(resampled.bytes, came.bytes);

        form->Action("UndoButton")->trigger();
        EXPECT_EQ(shown(), came) << "one undo takes back the resample only";
        form->Action("UndoButton")->trigger();
        EXPECT_EQ(shown(), empty) << "the second takes the picture away";
        undo.RedoStep();
        EXPECT_EQ(shown(), came) << "redone, the picture comes as it came";
        undo.RedoStep();
        EXPECT_EQ(shown(), resampled) << "and then resampled";
        EXPECT_FALSE(undo.CanRedo());
    }
}

// The status bar shows a picture's size after a drag on its handles, not
// the size it had when it was selected.
TEST_F(MainFormImages, TheStatusBarFollowsAPictureResizedByItsHandles) {
    Gif("one.gif", 40, 20, Qt::red);
    InsertPictures({"one.gif"});
    const std::vector<TOKWoggetto*> inserted = PageImages();
    ASSERT_EQ(inserted.size(), 1u);
    Body()->repaint();
    QApplication::processEvents();
    auto* picture = dynamic_cast<TZadImage*>(inserted[0]->Visual());
    ASSERT_NE(picture, nullptr);
    TDragBorderGroup* handles = picture->BorderGroup();
    handles->SetDragging(true);
    handles->SetBounds(picture->x(), picture->y(), 80, 60);
    handles->SetDragging(false);
    QApplication::processEvents();
    EXPECT_EQ(form->PanelText(0), QStringLiteral("80x60"));
    SetImageZoom(*picture, 50);
    QApplication::processEvents();
    EXPECT_EQ(form->PanelText(0), QStringLiteral("20x10")) << picture->width() << "x" << picture->height();
}

TEST_F(MainFormImages, AnUnusedImageIsDeletedAndAUsedOneStays) {
    Gif("used.gif", 12, 12, Qt::green);
    InsertPictures({"used.gif"});
    ASSERT_EQ(PageImages().size(), 1u);
    form->CommitPage();
    TOKWoggetto* used = PageImages()[0]->GetImage();
    TOKWoggetto* spare = form->mainOKWset().AddImageFile(Gif("spare.gif", 8, 8, Qt::black));
    ASSERT_NE(spare, nullptr);
    SetModalRunner([](QDialog& dialog) {
        auto* window = qobject_cast<TFCancella*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        WaitUntil([&] { return !window->Searching(); });
        window->BOkClick();
        return window->result();
    });
    ASSERT_TRUE(DialogHost().CanDeleteObjects());
    DialogHost().DeleteObjectsDialog({used, spare}, true);
    EXPECT_TRUE(spare->IsFree());
    EXPECT_FALSE(used->IsFree());
}

// Objects deleted through the delete window change a saved hypertext while
// its page is put aside, whether or not the caller announces it afterwards
// (the album does): the mark survives the marks being read again (as a
// closing window does), a new hypertext asks first, and Cancel keeps all.
TEST_F(MainFormImages, ObjectsDeletedThroughTheWindowLeaveTheHypertextModified) {
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        form->SetModified(false);
        testkit::AddPage(form->mainOKWset(), "<Z S0 >Second page");
        testkit::AddPage(form->mainOKWset(), "<Z S0 >Third page");
        saveAs = data.path().toStdString() + "/deleted.okw";
        form->Action("FileSave")->trigger();
        saveAs.clear();
        ASSERT_FALSE(form->IsModified());
        const std::int32_t pages = form->mainOKWset().CountUsed(testoHtml);
        TOKWoggetto* going = form->mainOKWset().GetObjectAt(testoHtml, pages - 1);
        ASSERT_NE(going, nullptr);
        SetModalRunner([](QDialog& dialog) {
            auto* window = qobject_cast<TFCancella*>(&dialog);
            if (!window) return int(QDialog::Rejected);
            window->show();
            window->BOkClick();
            return window->result();
        });
        DialogHost().DeleteObjectsDialog({going}, false);
        SetModalRunner({});
        if (announced) DialogHost().SetModified(true);
        ASSERT_EQ(form->mainOKWset().CountUsed(testoHtml), pages - 1);
        EXPECT_EQ(form->FrameSet()->MainPageNumber(), 0);

        form->RefreshModified();
        EXPECT_TRUE(form->IsModified());
        EXPECT_EQ(form->PanelText(1), QStringLiteral("HY modified"));
        responder.messages.clear();
        responder.answers = {idCancel};
        form->Action("FileNew")->trigger();
        QApplication::processEvents();
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.front().rfind("Save modifications to ", 0), 0u) << responder.messages.front();
        EXPECT_EQ(form->mainOKWset().CountUsed(testoHtml), pages - 1);
        EXPECT_TRUE(form->IsModified());
    }
}

// "Delete pages..." whose confirmation is cancelled deletes nothing and
// leaves a saved hypertext unchanged; confirmed, it is changed.
TEST_F(MainFormImages, DeletePagesCancelledLeavesTheHypertextUnchanged) {
    testkit::AddPage(form->mainOKWset(), "<Z S0 >Second page");
    saveAs = data.path().toStdString() + "/pages.okw";
    form->Action("FileSave")->trigger();
    saveAs.clear();
    const std::int32_t pages = form->mainOKWset().CountUsed(testoHtml);
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        form->SetModified(false);
        form->RefreshModified();
        ASSERT_FALSE(form->IsModified());
        int albums = 0;
        SetModalRunner([&](QDialog& dialog) {
            if (auto* album = qobject_cast<TFalbum*>(&dialog)) {
                ++albums;
                album->show();
                QApplication::processEvents();
                responder.answers = {idYes};  // "Select all?"
                album->BcancClick(false);
                return int(QDialog::Rejected);
            }
            auto* window = qobject_cast<TFCancella*>(&dialog);
            if (!window) return int(QDialog::Rejected);
            if (!confirm) return int(QDialog::Rejected);
            window->show();
            WaitUntil([&] { return !window->Searching(); });
            window->BOkClick();
            return window->result();
        });
        form->Action("HypertextDeletePages")->trigger();
        SetModalRunner({});
        QApplication::processEvents();
        EXPECT_EQ(albums, 1);
        form->RefreshModified();
        EXPECT_EQ(form->IsModified(), confirm);
        EXPECT_EQ(form->mainOKWset().CountUsed(testoHtml) < pages, confirm);
    }
}

TEST_F(MainFormImages, AScriptedEditorChangesThePictureEverywhere) {
    Gif("logo.gif", 20, 20, Qt::red);
    InsertPictures({"logo.gif"});
    ASSERT_EQ(PageImages().size(), 1u);
    TOKWoggetto* pageImage = PageImages()[0];
    TOKWoggetto* image = pageImage->GetImage();
    ASSERT_EQ(image->GetPicture()->Width(), 20);
    // The user's editor for GIF pictures: a script that paints a wider picture.
    const std::string wide = Gif("wide.gif", 60, 20, Qt::blue);
    const std::string editor = data.path().toStdString() + "/editor.py";
    std::ofstream(editor) << "#!/usr/bin/python3\nimport shutil, sys\nshutil.copy('" << wide << "', sys.argv[-1])\n";
    fs::permissions(editor, fs::perms::owner_all);
    WriteProgramString("ext\\.gif", "comp", "3");
    WriteProgramString("ext\\.gif", "appPath", editor);
    form->FrameSet()->SetActiveWidget(dynamic_cast<QObject*>(pageImage->Visual()));
    SetModalRunner([](QDialog& dialog) {
        auto* window = qobject_cast<TFeditImg*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        window->SetEditChoice(1);
        window->BokClick();
        WaitUntil([&] { return window->Idle(); });
        return window->result();
    });
    form->Action("ImageEdit")->trigger();
    EXPECT_EQ(image->GetPicture()->Width(), 60);
    EXPECT_EQ(pageImage->GetImage(), image);  // the same library image, changed everywhere
}

// The frame pop-up's "Copy background in clipboard": the page's background
// picture, and nothing for a page without one.
TEST_F(MainFormImages, ThePageBackgroundPictureGoesToTheClipboard) {
    QMenu* popup = form->PopupMenuCornice;
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Body()->PopupMenu, popup);  // the page shown at start has it too
    QAction* copy = nullptr;
    for (QAction* item : popup->actions())
        if (item->objectName() == "CopiaSfondoincartellaappunti") copy = item;
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());

    QApplication::clipboard()->setText("before");
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    TOKWoggetto* image = form->mainOKWset().AddImageFile(Gif("back.gif", 16, 12, Qt::green));
    ASSERT_NE(image, nullptr);
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    const std::int32_t shown = frameSet->MainPageNumber();
    frameSet->SetMainPageNumber(-1);
    form->mainOKWset().GetObjectAt(testoHtml, shown)->Rec().Set<rec::page::BackImage>(image->Index());
    frameSet->SetMainPageNumber(shown);
    ASSERT_NE(Body(), nullptr);
    frameSet->FocusBox(*Body());
    copy->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(16, 12));
}

// Choosing a picture takes the text bars out of sight and brings the picture
// bar; the page under the bars stays where it was.
TEST_F(MainFormImages, ChoosingAPictureLeavesThePageWhereItWas) {
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    settle();
    TRvToolBar97* format = form->Toolbar("ToolbarFormato");
    ASSERT_TRUE(format->isVisible() && !format->Blanked());  // the caret is in the page
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    const QPoint page = frameSet->mapTo(form.get(), QPoint());

    // An inserted picture is the one chosen.
    Gif("still.gif", 30, 30, Qt::red);
    InsertPictures({"still.gif"});
    ASSERT_EQ(PageImages().size(), 1u);
    auto* picture = dynamic_cast<TZadImage*>(PageImages()[0]->Visual());
    ASSERT_NE(picture, nullptr);
    settle();
    ASSERT_TRUE(picture->Selected());
    EXPECT_TRUE(format->Blanked());
    EXPECT_TRUE(form->Toolbar("ToolBarImage")->isVisible());
    EXPECT_EQ(frameSet->mapTo(form.get(), QPoint()), page);
}

// A quick special link on a picture that stands in the text (which takes its
// link from the text) is refused; nothing is linked.
TEST_F(MainFormImages, AQuickLinkOnAPictureInTheTextIsRefused) {
    Gif("inline.gif", 20, 20, Qt::red);
    InsertPictures({"inline.gif"});
    ASSERT_EQ(PageImages().size(), 1u);
    TOKWoggetto* pageImage = PageImages()[0];
    auto* picture = dynamic_cast<TZadImage*>(pageImage->Visual());
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(pageImage->IsFloating());
    form->FrameSet()->SetActiveWidget(picture);
    const std::int32_t cover = form->mainOKWset().GetCoverPage();
    const std::size_t locals = Body()->WorkingText()->LocalObjects.size();
    responder.messages.clear();
    form->QuickSpecialLinkClick(cover);
    EXPECT_EQ(picture->LinkObject, nullptr);
    EXPECT_EQ(Body()->WorkingText()->LocalObjects.size(), locals);
    EXPECT_FALSE(responder.messages.empty());  // the picture says why
    EXPECT_TRUE(form->CommandReady);
    EXPECT_TRUE(form->Ready);
}

}  // namespace
}  // namespace tavora
