// The object library: pages, deleting, replacing, the code tabs and an
// external editor taken early with Apply; and its screenshot.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QEventLoop>
#include <QTest>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "dialogs/widgets/u3album.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "document/uOKWgallery.h"
#include "document/uOKWpicture.h"
#include "document/widgets/uOKWListView.h"
#include "document/uOKWstatus.h"
#include "document/uOKWtagscan.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/dialogs/widgets/WrapperCodeKit.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/PictureKit.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

class Scripted : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        asked.push_back(request.text);
        if (request.kind >= MessageKind::YesNo && !answers.empty()) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> asked;
    std::vector<int> answers;
};

using testkit::WaitUntil;

class Album : public ::testing::Test {
protected:
    QTemporaryDir config, folder;
    Scripted responder;
    TOKWset set;
    testkit::FakeDialogHost host;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    std::unique_ptr<TFalbum> album;
    TOKWtesto* cover = nullptr;
    TOKWtesto* second = nullptr;
    TOKWoggetto* logo = nullptr;

    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        set.NewDocument();
        cover = testkit::AddPage(set, "<Z S0 >Cover");
        cover->SetName("Cover");
        second = testkit::AddPage(set, "<Z S0 >Second");
        second->SetName("Second");
        logo = set.AddImageFile(Gif("logo.gif", 40, 30, Qt::red));
        set.AddImageFile(Gif("photo.gif", 64, 48, Qt::darkCyan));
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(300, 200);
        editor->SetMainPageNumber(cover->Index());
        host.Set = &set;
        host.EditorView = editor.get();
        host.DeleteAvailable = true;
        SetDialogHost(&host);
    }
    void TearDown() override {
        album.reset();
        SetModalRunner({});
        SetDialogHost(nullptr);
        editor->Clear();
        editor.reset();
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    std::string Gif(const std::string& name, int w, int h, QColor color) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(color);
        const std::string path = folder.path().toStdString() + "/" + name;
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(path);
        return path;
    }
    TFalbum& Open(int tab) {
        album = std::make_unique<TFalbum>();
        album->SetTab(tab);
        album->show();
        return *album;
    }
};

TEST_F(Album, AnUnregisteredStartObjectIsFoundByItsAccentedName) {
    TOKWtesto* step = testkit::AddPage(set, "<Z S0 >Step");
    step->SetName("\xc9tape 2");
    TOKWoggetto probe;  // a copy of the page's name, not in the document
    probe.SetKind(testoHtml);
    probe.SetHypertext(&set);
    probe.SetName("\xc9tape 2");
    ASSERT_FALSE(probe.Registered());
    album = std::make_unique<TFalbum>();
    album->StartObject = &probe;
    album->SetTab(3);
    album->show();
    EXPECT_EQ(album->List()->GetSelectedId(), step->GetId());
    ASSERT_NE(album->List()->currentItem(), nullptr);
    EXPECT_EQ(album->List()->currentItem()->text(0), QStringLiteral("\u00c9tape 2"));
}

TEST_F(Album, EditOnThePagesTabShowsThePageAndCloses) {
    Open(3);
    album->List()->SelectObject(second->GetId());
    album->BeditaClick();
    EXPECT_EQ(album->result(), QDialog::Accepted);
    EXPECT_EQ(editor->MainPageNumber(), second->Index());
}

TEST_F(Album, DeletingWithNothingSelectedAsksAndNeverTakesTheFirstPage) {
    Open(3);
    album->List()->clearSelection();
    responder.answers = {idNo};
    album->BcancClick(false);
    EXPECT_EQ(responder.asked.back(), "Select all?");
    EXPECT_TRUE(host.Deleted.empty());
    responder.answers = {idYes};
    album->BcancClick(false);
    ASSERT_EQ(host.Deleted.size(), 1u);
    EXPECT_EQ(host.Deleted[0], std::vector<TOKWoggetto*>{second});
    EXPECT_TRUE(host.Modified);
}

TEST_F(Album, ReplaceWithChangesTheImageEverywhere) {
    const std::string wide = Gif("wide.gif", 90, 10, Qt::blue);
    Open(0);
    album->List()->SelectObject(logo->GetId());
    SetModalRunner([&](QDialog& dialog) {
        auto* chooser = qobject_cast<TFimmagini*>(&dialog);
        if (!chooser) return int(QDialog::Rejected);
        chooser->show();
        chooser->SelectDiskFile(wide);
        chooser->DiskList()->setFocus();
        chooser->BOkClick();
        return chooser->result();
    });
    album->BReplaceClick();
    EXPECT_EQ(logo->GetPicture()->Width(), 90);
    EXPECT_TRUE(logo->Registered());
    EXPECT_TRUE(host.Modified);
}

// A picture added again, by any way into the library, is the library's own
// image: the same object under its own name, also after it was shown (its
// data then lies in the temporary folder) and also for a PNG, which is
// stored converted to GIF.
TEST_F(Album, ThePicturePickedAgainIsTheLibrarysOwnByEveryPath) {
    const std::string png = folder.path().toStdString() + "/big.png";
    {
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
    }
    TOKWoggetto* big = set.AddImageFile(png);
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->GetName(), "big");
    const std::string gif = folder.path().toStdString() + "/logo.gif";

    // The disk tab of the picture chooser, as the album's Add and Replace
    // and the main window's Insert image open it.
    const auto chooseFromDisk = [&](const std::string& file, TOKWoggetto** chosen) {
        SetModalRunner([file, chosen](QDialog& dialog) {
            auto* chooser = qobject_cast<TFimmagini*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->show();
            chooser->SelectDiskFile(file);
            chooser->DiskList()->setFocus();
            chooser->ShowDiskPreview();
            chooser->BOkClick();
            if (chosen) *chosen = chooser->ChosenImage;
            return chooser->result();
        });
    };
    const struct {
        const char* path;
        std::function<TOKWoggetto*(const std::string& file)> add;
        int thumbnails = 0;  // made besides: the gallery's thumbnail is a new picture
    } paths[] = {
        {"album Add from disk",
         [&](const std::string& file) -> TOKWoggetto* {
             Open(0);
             chooseFromDisk(file, nullptr);
             album->BAddClick();
             return set.GetObject(album->List()->GetSelectedId());
         }},
        {"Insert image",
         [&](const std::string& file) -> TOKWoggetto* {
             TFimmagini chooser;
             chooser.Mode = TImmaginiMode::SeveralPictures;
             chooser.show();
             chooser.SelectDiskFile(file);
             chooser.DiskList()->setFocus();
             chooser.ShowDiskPreview();
             chooser.BOkClick();
             return chooser.ChosenImages.size() == 1 ? chooser.ChosenImages[0] : nullptr;
         }},
        {"gallery",
         [&](const std::string& file) -> TOKWoggetto* {
             TGalleryMaker maker(set, TGallerySettings{});
             if (!maker.Make({file}, cover->Index()) || maker.Copies.size() != 1) return nullptr;
             return maker.Copies[0];
         },
         1},
        {"album Replace with",
         [&](const std::string& file) -> TOKWoggetto* {
             // A picture of its own, shown on a page and as its background,
             // replaced by one the library holds: the page shows the
             // library's image and the replaced picture goes, so that no two
             // images share a name or a stored file name.
             static int made = 0;
             ++made;
             TOKWoggetto* replaced = set.AddImageFile(
                 Gif("replaced" + std::to_string(made) + ".gif", 8 + made, 8, QColor::fromHsv(made * 40, 255, 255)));
             if (!replaced) return nullptr;
             const std::int32_t replacedId = replaced->GetId();
             TOKWoggetto* placed = testkit::Add(set, immagineNew, "");
             placed->Rec().Set<rec::pimg::MainPicture>(replaced->Index());
             second->SetMainBlock(std::make_unique<TMemoryStream>(
                 "<Z S0 >" + MakeRefTag(std::uint32_t(placed->GetId())) + std::string(1, '\0')));
             second->Rec().Set<rec::page::BackImage>(replaced->Index());
             Open(0);
             album->List()->SelectObject(replacedId);
             TOKWoggetto* chosen = nullptr;
             chooseFromDisk(file, &chosen);
             album->BReplaceClick();
             if (!chosen) return nullptr;
             EXPECT_TRUE(replaced->IsFree());
             EXPECT_EQ(second->UsesObject(replacedId), 0);
             EXPECT_EQ(placed->Rec().Get<rec::pimg::MainPicture>(), chosen->Index());
             EXPECT_EQ(second->Rec().Get<rec::page::BackImage>(), chosen->Index());
             // The album's row is the image the page shows now, at once.
             EXPECT_EQ(album->List()->GetSelectedId(), chosen->GetId());
             if (QTreeWidgetItem* row = album->List()->currentItem())
                 EXPECT_EQ(row->text(0).toStdString(), chosen->GetName());
             std::set<std::string> stored;
             for (std::int32_t i = 0; i < set.Count(immagine); ++i)
                 if (TOKWoggetto* o = set.GetObjectAt(immagine, i); o && !o->IsFree())
                     EXPECT_TRUE(stored.insert(o->GetFileName()).second) << o->GetFileName();
             return chosen;
         }},
    };
    for (const auto& path : paths) {
        for (const auto& [file, own] : {std::pair{gif, logo}, std::pair{png, big}}) {
            SCOPED_TRACE(std::string(path.path) + " " + file);
            // Shown once: its data went out to the temporary folder.
            ASSERT_NE(own->GetPicture(), nullptr);
            const int images = set.CountUsed(immagine);
            TOKWoggetto* added = path.add(file);
            SetModalRunner({});
            EXPECT_EQ(added, own);
            EXPECT_EQ(set.CountUsed(immagine), images + path.thumbnails);
            EXPECT_EQ(own->GetName(), file == gif ? "logo" : "big");
            album.reset();
        }
    }
}

TEST_F(Album, ApplyTakesTheEditorsStateAndItsEndTakesItAgain) {
    const std::string first = Gif("first.gif", 11, 11, Qt::green), last = Gif("last.gif", 77, 7, Qt::black);
    const std::string gate = folder.path().toStdString() + "/gate";
    const std::string script = folder.path().toStdString() + "/editor.py";
    std::ofstream(script) << "#!/usr/bin/python3\nimport os, shutil, sys, time\n"
                          << "shutil.copy('" << first << "', sys.argv[-1])\n"
                          << "while not os.path.exists('" << gate << "'): time.sleep(0.01)\n"
                          << "shutil.copy('" << last << "', sys.argv[-1])\n";
    fs::permissions(script, fs::perms::owner_all);
    WriteProgramString("ext\\.gif", "comp", "3");
    WriteProgramString("ext\\.gif", "appPath", script);
    Open(0);
    album->List()->SelectObject(logo->GetId());
    album->BeditaClick();
    ASSERT_FALSE(album->Idle());
    const std::string work = album->WorkFile();
    EXPECT_TRUE(TOKWset::IsProgramTempFile(work));
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    WaitUntil([&] { return bytes(work) == bytes(first); });
    album->BapplicaClick();
    EXPECT_EQ(logo->GetPicture()->Width(), 11);
    EXPECT_FALSE(album->Idle());  // still waiting for the editor
    std::ofstream(gate) << "x";
    WaitUntil([&] { return album->Idle(); });
    EXPECT_EQ(logo->GetPicture()->Width(), 77);
}

TEST_F(Album, LeavingTheHtmlTabKeepsTheStoredCode) {
    TOKWoggetto* code = testkit::Add(set, shortObj, "Banner code");
    code->SetStatus(status::small::HtmlCode);
    code->SetSecondBlock(std::make_unique<TMemoryStream>(std::string("<b>!RefI:05000000</b>\r\n")));
    Open(6);
    ASSERT_EQ(album->List()->topLevelItemCount(), 1);
    album->List()->SelectObject(code->GetId());
    album->SetTab(0);
    EXPECT_EQ(code->SecondBlock()->Bytes(), "<b>!RefI:05000000</b>\r\n");
}

TEST_F(Album, TheCodePanelShowsTheSelectedCodeAndItKeepsOnlyAnEdit) {
    enum Leave { SelectOther, SwitchTab, Ok };
    struct Case {
        int tab;             // 6 code objects, 7 page head code
        const char* stored;  // nullptr: no second block
        const char* typed;   // nullptr: no edit
        Leave leave;
        const char* after;  // the code the object holds afterwards
    };
    const Case cases[] = {
        {6, "<b>!RefI:ffffffff</b>", nullptr, SelectOther, "<b>!RefI:ffffffff</b>"},
        {6, "<b>old</b>", "<i>new</i>\r\n<p>two</p>", SelectOther, "<i>new</i>\r\n<p>two</p>"},
        {6, "<b>old</b>", "<i>new</i>", SwitchTab, "<i>new</i>"},
        {6, nullptr, nullptr, Ok, "<none>"},
        {6, nullptr, "<hr>", Ok, "<hr>"},
        {7, "<meta name=\"k\">", nullptr, SelectOther, "<meta name=\"k\">"},
        {7, "<meta name=\"k\">", "<script>x=1;</script>", Ok, "<script>x=1;</script>"},
    };
    InstallPageObjectFactory();  // the placeholders of the code
    TOKWtesto* third = testkit::AddPage(set, "<Z S0 >Third");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " " + (c.stored ? c.stored : "(none)") + " / " +
                     (c.typed ? c.typed : "(no edit)") + " / " + std::to_string(int(c.leave)));
        TOKWoggetto* object = second;  // the first page (id 0) is never listed as selected
        TOKWoggetto* other = third;
        if (c.tab == 6) {
            object = testkit::Add(set, shortObj, "Code");
            object->SetStatus(status::small::HtmlCode);
            other = testkit::Add(set, shortObj, "Other code");
            other->SetStatus(status::small::HtmlCode);
        }
        if (c.stored)
            object->SetSecondBlock(testkit::WrapperStream(c.stored));
        else
            object->DropSecondBlock();
        const std::string before = object->SecondBlock() ? object->SecondBlock()->Bytes() : "<none>";
        const bool hadMain = object->HasMainBlock();
        Open(c.tab);
        auto* panel = album->findChild<TWrapperPanel*>("CodePanel");
        ASSERT_NE(panel, nullptr);
        album->List()->SelectObject(object->GetId());
        album->ShowSelection();
        EXPECT_EQ(testkit::PanelCode(*panel), c.stored ? c.stored : "");
        if (c.typed) testkit::TypeCode(*panel, c.typed);
        switch (c.leave) {
            case SelectOther:
                album->List()->SelectObject(other->GetId());
                album->ShowSelection();
                break;
            case SwitchTab: album->SetTab(0); break;
            case Ok: album->BOkClick(); break;
        }
        EXPECT_EQ(testkit::WrapperCode(object->SecondBlock()), c.after);
        if (!c.typed) {
            EXPECT_EQ(object->SecondBlock() ? object->SecondBlock()->Bytes() : "<none>", before);
        }
        if (c.tab == 7) {  // a page keeps its text
            EXPECT_EQ(object->HasMainBlock(), hadMain);
        }
        album.reset();
    }
}

TEST_F(Album, Screenshot) {
    Open(0);
    album->List()->SelectObject(logo->GetId());
    album->ShowSelection();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(album.get()));
    testkit::WaitUntilShown(*album);
    const bool onScreen = QGuiApplication::platformName() == "xcb";
    const QPixmap shot = testkit::SavePicture(*album, onScreen ? "album_xcb.png" : "album.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 300);
}

}  // namespace
}  // namespace tavora
