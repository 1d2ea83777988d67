// The property commands of the main window: a header page chosen in the page
// properties shows once the editor has reloaded the page, and an edit
// password set in the hypertext options is asked for when the saved
// document is opened again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormProperties : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();
        testkit::MainWindowFixture::SetUp();
    }
    void TearDown() override {
        SetModalRunner({});
        testkit::MainWindowFixture::TearDown();
    }
    TOKWpage* Shown() { return form->FrameSet()->GetShownPages().front(); }
};

TEST_F(MainFormProperties, AChosenHeaderPageShowsAfterTheReload) {
    TOKWset& set = form->mainOKWset();
    auto* header = new TOKWtesto;
    header->SetKind(testoHtml);
    header->SetHypertext(&set);
    header->Release();
    header->InitNew();
    header->SetName("Header");
    header->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >Top line") + '\0'));
    header->Register(-1);
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->HeaderCopy(), nullptr);
    const std::int32_t before = Shown()->WorkText->Rec().Get<rec::page::HeaderPage>();

    SetModalRunner([header](QDialog& d) {
        if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
            chooser->ChosenObject = header;
            return int(QDialog::Accepted);
        }
        auto* dialog = dynamic_cast<TFpropTesto*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->ActiveTab(), TFpropTesto::tabHeader);
        dialog->BheadClick(false);
        dialog->BOkClick();
        return d.result();
    });
    form->Action("FormatHeaderFooter")->trigger();
    SetModalRunner({});
    // The reload is queued: nothing changes until the events run.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->Rec().Get<rec::page::HeaderPage>(), header->GetId());
    EXPECT_NE(Shown()->WorkText->HeaderCopy(), nullptr);

    // The change is one undo step, which takes the header away again; a
    // redo brings it back.
    TOKWundoList& undo = set.UndoList();
    ASSERT_FALSE(undo.UndoCaptions().empty());
    EXPECT_EQ(undo.UndoCaptions().front(), "Header and footer");
    ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
    form->Action("EditUndo")->trigger();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->Rec().Get<rec::page::HeaderPage>(), before);
    EXPECT_EQ(Shown()->WorkText->HeaderCopy(), nullptr);
    undo.RedoStep();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->Rec().Get<rec::page::HeaderPage>(), header->GetId());
    EXPECT_NE(Shown()->WorkText->HeaderCopy(), nullptr);
}

TEST_F(MainFormProperties, APasswordSetInTheOptionsIsAskedOnReopening) {
    SetModalRunner([](QDialog& d) {
        auto* dialog = dynamic_cast<TFopzHyp*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        dialog->Epass->setText("secret");
        dialog->BOkClick();
        return d.result();
    });
    form->Action("HypertextProperties")->trigger();
    SetModalRunner({});
    saveAs = (data.path() + "/locked.okw").toStdString();
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);

    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    EXPECT_FALSE(form->EditorModeEntered);
    int asked = 0;
    SetModalRunner([&asked](QDialog& d) {
        ++asked;
        auto* edit = d.findChild<QLineEdit*>("ValueEdit");
        if (!edit) return int(QDialog::Rejected);
        edit->setText("secret");
        return int(QDialog::Accepted);
    });
    form->Action("EditButton")->trigger();
    SetModalRunner({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(form->Action("EditButton")->isChecked());
}

}  // namespace
}  // namespace tavora
TAVORA_TEST_APPLICATION(QApplication);
