// Windows that keep a hypertext of their own beside an editor that shows it
// (the special-link window, the new-table window, the album, the page chooser,
// the gallery, the reader windows, the presentation, the cart) are opened and
// closed with Cancel and with OK. Whatever order a
// window frees them in, no editor reaches its hypertext after it went: the
// sanitized build runs this too and fails on such a read or write.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/Streams.h"
#include "shell/u3cart.h"
#include "shell/u3separatoF.h"
#include "shell/uMainForm.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

void Settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// The first push button a user would take for OK, or for Cancel.
QPushButton* Button(QDialog& dialog, bool ok) {
    const std::vector<QString> names = ok ? std::vector<QString>{"BOk", "BOK", "Bok", "OkButton", "BitBtn1"}
                                          : std::vector<QString>{"BCancel", "BAnnulla", "CancelButton", "BitBtn2"};
    for (const QString& name : names)
        if (auto* b = dialog.findChild<QPushButton*>(name); b && b->isEnabled()) return b;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        const QString text = b->text().remove('&').trimmed().toLower();
        if (b->isEnabled() && (ok ? text == "ok" : text == "cancel" || text == "close")) return b;
    }
    return nullptr;
}

class MainFormOwnHypertexts : public testkit::PageWindowFixture {
protected:
    void TearDown() override {
        std::vector<QPointer<TFseparato>> readers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* reader = qobject_cast<TFseparato*>(w)) readers.emplace_back(reader);
        for (const QPointer<TFseparato>& reader : readers) delete reader.data();
        delete CartWindow();
        PageWindowFixture::TearDown();
    }
};

TEST_F(MainFormOwnHypertexts, WindowsWithAHypertextOfTheirOwnCloseCleanlyWithCancelAndOk) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t second = testkit::AddPage(set, "<Z S0 >Second page")->Index();
    TOKWboxView* body = Body();
    body->setFocus();
    QTest::keyClicks(body, "word");
    const std::vector<const char*> commands{"InsertSpecialLink", "Tabella1", "HypertextAlbum", "GoToPagePreview",
                                            "InsertGallery"};
    for (const bool ok : {false, true})
        for (const char* command : commands) {
            SCOPED_TRACE(std::string(command) + (ok ? ", OK" : ", Cancel"));
            QAction* action = form->Action(command);
            ASSERT_NE(action, nullptr);
            // The command's own window is answered; any window it opens in turn is cancelled.
            int opened = 0, depth = 0;
            SetModalRunner([&](QDialog& dialog) {
                if (depth > 0) return int(QDialog::Rejected);
                ++opened;
                ++depth;
                dialog.show();
                Settle();
                if (QPushButton* b = Button(dialog, ok)) b->click();
                if (dialog.isVisible()) dialog.reject();
                --depth;
                return dialog.result();
            });
            saveAs.clear();  // a save the command asks for first is cancelled
            body = Body();
            if (body) body->SetSelectionAndRepaint({body->FirstBodyIndex(), 0}, {body->FirstBodyIndex(), 4});
            if (action->isEnabled()) action->trigger();
            SetModalRunner({});
            Settle();
            EXPECT_NE(form->FrameSet()->LinkedOKWset(), nullptr);
            EXPECT_TRUE(form->CommandReady);
        }

    // The reader windows (a named one and a new one) and the presentation,
    // opened and closed; the cart opened and closed.
    TOKWCustomFrameSet* fs = form->FrameSet();
    fs->SetReadOnly(true);
    for (const std::uint8_t kind : {2, 3}) {
        auto* link = testkit::Add(set, speclink, "special");
        link->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
        link->Rec().Set<rec::slink::Anchor>(-1);
        link->Rec().Set<rec::slink::Target>(set.GetObjectAt(testoHtml, second)->GetId());
        link->Rec().Set<rec::slink::OpenMode>(kind);
        link->Rec().SetStr<rec::slink::WindowName>(kind == 2 ? "side" : "");
        form->EditorDoLink(*fs, fs->GetMainPageBox(), link);
        Settle();
    }
    ASSERT_EQ(form->ReaderWindows().size(), 2u);
    for (TFseparato* reader : form->ReaderWindows()) reader->close();
    Settle();
    EXPECT_TRUE(form->ReaderWindows().empty());
    auto* item = testkit::Add(set, speclink, "cart");
    item->Rec().Set<rec::slink::Action>(status::slink::CartItem);
    item->SetMainBlock(std::make_unique<TMemoryStream>(std::string("A-1\r\n2.50\r\nEUR\r\nA thing\r\n")));
    form->FollowSpecialLink(item);
    Settle();
    ASSERT_NE(CartWindow(), nullptr);
    CartWindow()->close();
    Settle();
    fs->SetReadOnly(false);

    // The presentation plays the saved document from a copy of its own.
    saveAs = data.path().toStdString() + "/shown.okw";
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    int played = 0;
    SetModalRunner([&](QDialog& dialog) {
        ++played;
        dialog.show();
        Settle();
        dialog.reject();
        return dialog.result();
    });
    ASSERT_TRUE(form->PresentationViewer);
    form->PresentationViewer(saveAs);
    SetModalRunner({});
    Settle();
    EXPECT_EQ(played, 1);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
