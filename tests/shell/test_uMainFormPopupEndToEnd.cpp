// The editor's pop-up menus driven as a user drives them: a saved two-page
// hypertext is opened, its picture right-clicked where it stands on the
// page, its properties and its link set from the picture's menu through the
// windows those items open, the link followed from the same menu and the
// way back taken; then a row added to a table from the table's menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <string>
#include <vector>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3propImmF.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uAImage.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class MainFormPopupEndToEnd : public testkit::PageWindowFixture {
protected:
    MainFormPopupEndToEnd() { windowSize = QSize(1000, 700); }
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    template <typename T>
    T* Shown(TOggettiHel kind) {
        Body()->repaint();  // objects take their places when painted
        Settle();
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() == kind)
                    if (auto* control = dynamic_cast<T*>(o->Visual())) return control;
        return nullptr;
    }

    // Page 1: a line of text with a picture, then a 2x2 table; page 2 named
    // "Étape 2" (in the document's code page). Saved and opened again, as
    // the user would find it.
    void MakeAndOpenHypertext() {
        TOKWset& set = form->mainOKWset();
        TOKWtesto* second = testkit::AddPage(set, "<Z S0 >The second page");
        second->SetName("\xC9tape 2");
        secondPage = second->Index();

        Body()->setFocus();
        QTest::keyClicks(Body(), "Logo ");
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const std::string file = data.path().toStdString() + "/logo.gif";
        TGifImage::FromImage(image, TColorReduction::Octree).SaveToFile(file);
        TOKWoggetto* library = set.AddImageFile(file);
        ASSERT_NE(library, nullptr);
        TOKWoggetto* object = set.AddImmagineNew(library).release();
        if (!form->FrameSet()->GetTextAttributes()->InsertObject(object, false)) {
            delete object;
            FAIL() << "picture not inserted";
        }
        QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier);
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
        QTest::keyClick(Body(), Qt::Key_T, Qt::ControlModifier);
        SetModalRunner({});
        Settle();

        file_ = data.path().toStdString() + "/two.okw";
        saveAs = file_;
        form->SaveDocument();
        ASSERT_TRUE(form->SaveSucceeded);
        // tools/screenshot-popup.sh starts the program on this document.
        if (const QByteArray keep = qgetenv("TAVORA_KEEP_DOCUMENT"); !keep.isEmpty()) {
            QFile::remove(QString::fromLocal8Bit(keep));
            QFile::copy(QString::fromStdString(file_), QString::fromLocal8Bit(keep));
        }
        Reopen();
    }
    void Reopen() {
        ASSERT_TRUE(form->LoadDocument(file_, false));
        Settle();
        ASSERT_EQ(form->FrameSet()->MainPageNumber(), 0);
    }

    // A right button click where `control` shows on the window, at `at` in
    // its own coordinates; the menu that opens chooses the named item. The
    // click goes to whichever widget the user would hit there. Returns the
    // name of the menu that opened ("" for none).
    QString RightClickAndChoose(QWidget* control, QPoint at, const char* item) {
        const QPoint inWindow = control->mapTo(form.get(), at);
        QWidget* hit = form->childAt(inWindow);
        EXPECT_EQ(hit, control) << "something else lies over the control";
        if (!hit) return {};
        QString opened;
        SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            opened = menu.objectName();
            for (QAction* a : menu.actions())
                if (a->objectName() == item) {
                    EXPECT_TRUE(a->isEnabled()) << item;
                    if (!a->isEnabled()) return nullptr;
                    a->trigger();
                    return a;
                }
            ADD_FAILURE() << item << " is not in " << opened.toStdString();
            return nullptr;
        });
        QTest::mouseClick(hit, Qt::RightButton, {}, hit->mapFrom(form.get(), inWindow));
        SetMenuRunner({});
        Settle();
        return opened;
    }
    QPoint Middle(QWidget* w) { return w->rect().center(); }

    std::string file_;
    std::int32_t secondPage = -1;
};

TEST_F(MainFormPopupEndToEnd, PicturePropertiesAndLinkFromItsMenuThenFollowedAndBack) {
    MakeAndOpenHypertext();
    if (HasFatalFailure()) return;
    TZadImage* picture = Shown<TZadImage>(immagineNew);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->isVisible());
    // The picture's menu offers quick links to the document's pages, by
    // their names as typed.
    QStringList quickLinks;
    for (QAction* a : form->Menu("Collegamentospecialevelocea5")->actions()) quickLinks << a->text();
    EXPECT_TRUE(quickLinks.contains(QString::fromUtf8("\u00c9tape 2 (@%1)").arg(secondPage)))
        << quickLinks.join('|').toStdString();

    // "&Image properties..." from the picture's menu: alternative text with
    // a letter outside ASCII, and a border.
    const QString alt = QString::fromUtf8("Caf\u00e9 logo");
    int propertyWindows = 0;
    SetModalRunner([&](QDialog& d) {
        auto* dialog = dynamic_cast<TFPropImm*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        ++propertyWindows;
        EXPECT_EQ(dialog->PageImage, picture->Object());
        d.show();
        QApplication::processEvents();
        d.findChild<QLineEdit*>("EAlt")->setText(alt);
        d.findChild<QSpinBox*>("SEborder")->setValue(3);
        dialog->BOkClick();
        return d.result();
    });
    EXPECT_EQ(RightClickAndChoose(picture, Middle(picture), "ProprietImmag1"), "PopupMenuImmagine");
    SetModalRunner({});
    EXPECT_EQ(propertyWindows, 1);
    auto check = [&](TOKWoggetto* object) {
        ASSERT_NE(object, nullptr);
        // Document text is in the document's code page: "é" is one byte.
        EXPECT_EQ(object->Rec().GetStr<rec::pimg::AltText>(), "Caf\xE9 logo");
        EXPECT_EQ(object->Rec().Get<rec::pimg::Byte14>(), 3);
    };
    check(picture->Object());

    // Kept through a save and opening again.
    form->SaveDocument();
    ASSERT_TRUE(form->SaveSucceeded);
    Reopen();
    picture = Shown<TZadImage>(immagineNew);
    ASSERT_NE(picture, nullptr);
    check(picture->Object());

    // The window shows the stored text back as it was typed.
    QString shownAlt;
    SetModalRunner([&](QDialog& d) {
        if (!dynamic_cast<TFPropImm*>(&d)) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        shownAlt = d.findChild<QLineEdit*>("EAlt")->text();
        return int(QDialog::Rejected);
    });
    RightClickAndChoose(picture, Middle(picture), "ProprietImmag1");
    SetModalRunner({});
    EXPECT_EQ(shownAlt, alt);
    check(picture->Object());  // cancelled: nothing changed

    // "&Define link..." from the menu; the link window picks page 2.
    int linkWindows = 0;
    SetModalRunner([&](QDialog& d) {
        auto* links = dynamic_cast<TFCollega*>(&d);
        if (!links) return int(QDialog::Rejected);
        ++linkWindows;
        links->show();
        QApplication::processEvents();
        links->SelectPage(secondPage);
        // Clicked, as the user does: the button takes the focus from the
        // page search box, where Enter only searches.
        QTest::mouseClick(links->findChild<QPushButton*>("BokNotChange"), Qt::LeftButton);
        return links->result();
    });
    RightClickAndChoose(picture, Middle(picture), "Definiscicollegamento1");
    SetModalRunner({});
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), 0);  // linked, not jumped
    EXPECT_EQ(linkWindows, 1);
    TOKWoggetto* link = UpdateImageLink(*picture);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Kind(), testoHtml);
    EXPECT_EQ(link->Index(), secondPage);

    // "&Follow link" from the menu shows page 2.
    RightClickAndChoose(picture, Middle(picture), "Seguicollegamento2");
    Settle();
    ASSERT_EQ(form->FrameSet()->MainPageNumber(), secondPage);
    std::string text;
    Body()->GetPlainText(text);
    EXPECT_NE(text.find("The second page"), std::string::npos) << text;
    EXPECT_EQ(Shown<TZadImage>(immagineNew), nullptr);

    // Back: page 1 with its picture, properties and link.
    QAction* back = form->Action("BPrecedente");
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    Settle();
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), 0);
    picture = Shown<TZadImage>(immagineNew);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    check(picture->Object());
    link = UpdateImageLink(*picture);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Index(), secondPage);
}

TEST_F(MainFormPopupEndToEnd, ARowAddedFromTheTablesMenuIsUndone) {
    MakeAndOpenHypertext();
    if (HasFatalFailure()) return;
    TZadTable* table = Shown<TZadTable>(tabellaHtml);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RowCount(), 2);
    ASSERT_EQ(table->ColumnCount(), 2);
    TZadCell* cell = table->Cell(1, 0);
    ASSERT_NE(cell, nullptr);

    EXPECT_EQ(RightClickAndChoose(cell, Middle(cell), "TableAddRow"), "PopupMenuTabella");
    table = Shown<TZadTable>(tabellaHtml);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->ColumnCount(), 2);
    EXPECT_TRUE(form->Action("TableAddRow")->isEnabled());  // on again after the command

    QAction* undo = form->Action("EditUndo");
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    Settle();
    table = Shown<TZadTable>(tabellaHtml);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->ColumnCount(), 2);
}

}  // namespace
}  // namespace tavora
