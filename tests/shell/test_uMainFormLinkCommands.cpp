// The link commands on the running main window: text links set, removed and
// followed, self links, the link of a picture saved with the document, and
// the links of click areas (special, plug-in and last-anchor links).
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/uOKWtoHtml.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3album.h"
#include "dialogs/widgets/u3editLinkF.h"
#include "dialogs/widgets/u3linkSpecF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uAImage.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class MainFormLinkCommands : public testkit::PageWindowFixture {
protected:
    void SetUp() override {
        PageWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        Body()->setFocus();
        QTest::keyClicks(Body(), "one two three");
    }
    void TearDown() override {
        if (form) form->LinkPluginRunner = nullptr;
        PageWindowFixture::TearDown();
    }
    TOKWTextAttributes* Text() { return form->FrameSet()->GetTextAttributes(); }
    void Select(int from, int to) {
        TOKWboxView* box = Body();
        form->FrameSet()->SetActiveControl(box);
        box->SetSelectionAndRepaint({box->FirstBodyIndex(), from}, {box->FirstBodyIndex(), to});
        form->UpdateTextTools();
    }
    void CaretAt(int at) {
        TOKWboxView* box = Body();
        form->FrameSet()->SetActiveControl(box);
        box->SetSelectionAndRepaint({box->FirstBodyIndex(), at}, {box->FirstBodyIndex(), at});
        form->UpdateTextTools();
    }
    TOKWoggetto* LinkOf(int from, int to) {
        Select(from, to);
        return Text()->GetLink();
    }
    void Trigger(const char* name) {
        QAction* action = form->Action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    TOKWoggetto* NewPage(const char* name) {
        TOKWtesto* page = testkit::AddPage(form->mainOKWset(), "<Z S0 >" + std::string(name));
        page->SetName(name);
        return page;
    }
    bool InGoToMenu(std::int32_t page) {
        for (QAction* item : form->Menu("GoToPage")->actions())
            if (item->property("tavoraGoPage").isValid() && item->property("tavoraGoPage").toInt() == page) return true;
        return false;
    }
    // A picture at the end of the first line (or placed freely), shown.
    TZadImage* InsertPicture(bool floating = false) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const std::string path = data.path().toStdString() + "/pic.gif";
        TGifImage::FromImage(image, TColorReduction::Octree).SaveToFile(path);
        TOKWoggetto* library = form->mainOKWset().AddImageFile(path);
        if (!library) return nullptr;
        TOKWoggetto* object = form->mainOKWset().AddImmagineNew(library).release();
        if (floating) object->SetFloating(true);
        CaretAt(13);
        if (!Text()->InsertObject(object, false)) {
            delete object;
            return nullptr;
        }
        Body()->repaint();
        QApplication::processEvents();
        return dynamic_cast<TZadImage*>(object->Visual());
    }
    // Records the dialogs shown (class name and mode) and answers each.
    struct Seen {
        std::string kind;
        int mode = -1, tab = -1;
        TOKWoggetto* object = nullptr;
        bool hideAnchor = false;
    };
    std::vector<Seen> seen;
    void Answer(std::function<int(QDialog&)> answer) {
        SetModalRunner([this, answer](QDialog& dialog) {
            Seen s;
            if (auto* d = dynamic_cast<TFCollega*>(&dialog)) {
                s = {"link", int(d->Mode), d->StartTab, d->StartObject, d->HideAnchorPanel};
            } else if (auto* d = dynamic_cast<TFLinkSpec*>(&dialog)) {
                s = {"special", int(d->Mode), -1, d->LinkObject};
            } else if (auto* d = dynamic_cast<TFalbum*>(&dialog)) {
                s = {"album", -1, d->Tab(), d->StartObject};
            } else if (dynamic_cast<TFeditLink*>(&dialog)) {
                s.kind = "question";
            } else {
                s.kind = dialog.objectName().toStdString();
            }
            seen.push_back(s);
            return answer(dialog);
        });
    }
    // The link dialog links to `page` through its link handler.
    void ChoosePage(TOKWoggetto* page) {
        Answer([page](QDialog& dialog) {
            auto* links = dynamic_cast<TFCollega*>(&dialog);
            if (!links) return int(QDialog::Rejected);
            links->ChosenObject = page;
            if (links->OnLink) links->OnLink(links, page);
            return int(QDialog::Accepted);
        });
    }
    // Links the picture to a page through the image tool button, saves and
    // reopens the document, checks the link and removes it by "&Remove link".
    void PictureLinkSavedAndRemoved(bool floating) {
        TOKWoggetto* page = NewPage("Target");
        const std::int32_t pageIndex = page->Index();
        TZadImage* picture = InsertPicture(floating);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->Free, floating);
        form->FrameSet()->SetActiveWidget(picture);
        ChoosePage(page);
        Trigger("LinkImmagine");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, "link");
        EXPECT_EQ(UpdateImageLink(*picture), page);
        EXPECT_TRUE(form->Action("LinkImmagine")->isChecked());
        EXPECT_EQ(LinkOf(4, 7), nullptr);

        saveAs = data.path().toStdString() + "/linked.okw";
        form->SaveDocument();
        ASSERT_TRUE(form->SaveSucceeded);
        ASSERT_TRUE(form->LoadDocument(saveAs, false));
        Body()->repaint();
        QApplication::processEvents();
        TZadImage* loaded = nullptr;
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() == immagineNew) loaded = dynamic_cast<TZadImage*>(o->Visual());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->Free, floating);
        TOKWoggetto* link = UpdateImageLink(*loaded);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Kind(), testoHtml);
        EXPECT_EQ(link->Index(), pageIndex);

        seen.clear();
        form->FrameSet()->SetActiveWidget(loaded);
        Trigger("Removelink2");
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(UpdateImageLink(*loaded), nullptr);
    }
};

// Each "&Link..." variant: on an unlinked selection the dialog opens on its
// tab and a page link goes to the go-to menus; cancelling links nothing; on
// a linked selection the command only removes the link.
TEST_F(MainFormLinkCommands, TextLinkCommandsSetAndRemove) {
    const struct {
        const char* action;
        int tab;
    } cases[] = {{"InsertLink", 0},
                 {"LinkButton", 0},
                 {"Linktoexternalfile1", 1},
                 {"Linktoembeddedfile1", 2},
                 {"InsertEmailLink", 3}};
    TOKWoggetto* page = NewPage("Target");
    QAction* button = form->Action("LinkButton");
    for (const auto& c : cases) {
        seen.clear();
        Answer([](QDialog&) { return int(QDialog::Rejected); });
        Select(4, 7);
        Trigger(c.action);
        ASSERT_EQ(seen.size(), 1u) << c.action;
        EXPECT_EQ(seen[0].kind, "link");
        EXPECT_EQ(seen[0].mode, int(TCollegaMode::LinkSelection));
        EXPECT_EQ(seen[0].tab, c.tab) << c.action;
        EXPECT_EQ(LinkOf(4, 7), nullptr) << c.action;
        EXPECT_FALSE(button->isChecked());

        seen.clear();
        ChoosePage(page);
        Select(4, 7);
        Trigger(c.action);
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(LinkOf(4, 7), page) << c.action;
        EXPECT_EQ(LinkOf(0, 3), nullptr);
        EXPECT_TRUE(InGoToMenu(page->Index()));
        Select(4, 7);
        EXPECT_TRUE(button->isChecked());

        seen.clear();
        Trigger(c.action);
        EXPECT_TRUE(seen.empty()) << c.action;
        EXPECT_EQ(LinkOf(4, 7), nullptr) << c.action;
        EXPECT_FALSE(button->isChecked()) << c.action;
    }
}

// Without a selection: a plain link or none is refused with a message; the
// Format menu follows the link at the caret and removes its whole run.
TEST_F(MainFormLinkCommands, LinkAtTheCaretIsFollowedAndRemoved) {
    TOKWoggetto* page = NewPage("Target");
    CaretAt(5);
    EXPECT_FALSE(form->LinkTextCommand(0));
    EXPECT_EQ(responder.messages.back(), "Select a text block or image first!");

    ChoosePage(page);
    Select(4, 7);
    Trigger("InsertLink");
    ASSERT_EQ(LinkOf(4, 7), page);
    const std::int32_t before = form->FrameSet()->MainPageNumber();
    responder.messages.clear();
    CaretAt(5);
    EXPECT_FALSE(form->LinkTextCommand(0));
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Select a text block or image first!"});

    Trigger("FormatRemoveLink");
    EXPECT_EQ(LinkOf(4, 7), nullptr);
    EXPECT_EQ(LinkOf(5, 6), nullptr);

    ChoosePage(page);
    Select(4, 7);
    Trigger("InsertLink");
    CaretAt(5);
    Trigger("FormatFollowLink");
    QApplication::processEvents();
    EXPECT_NE(before, page->Index());
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), page->Index());
}

TEST_F(MainFormLinkCommands, SelfLinksTakeTheStatusOfTheirScheme) {
    TOKWboxView* box = Body();
    box->SelectAll();
    Text()->DeleteSelection();
    QTest::keyClicks(box, "ondix:a http:b mailto:c HTTP:d");
    const struct {
        int from, to;
        const char* address;
        int status;
    } cases[] = {{0, 7, "ondix:a", 6}, {8, 14, "http:b", 7}, {15, 23, "mailto:c", 8}};
    for (const auto& c : cases) {
        Select(c.from, c.to);
        Trigger("InsertAutoLink");
        TOKWoggetto* link = LinkOf(c.from, c.to);
        ASSERT_NE(link, nullptr) << c.address;
        EXPECT_EQ(link->Kind(), internetLink);
        EXPECT_EQ(link->Rec().GetStr<rec::link::Address>(), c.address);
        EXPECT_EQ(link->Status(), c.status) << c.address;
        EXPECT_TRUE(link->Registered());
    }
    // Only the selection is linked.
    EXPECT_EQ(LinkOf(24, 30), nullptr);
}

// "&Link properties..." of a plain link asks whether to edit this occurrence
// or the object: Cancel stops, the first choice opens the link dialog on the
// link, the second the album on the external links.
TEST_F(MainFormLinkCommands, EditingAPlainLinkAsksWhatToEdit) {
    auto web = form->mainOKWset().NewLinkObject("http://example.test/");
    TOKWoggetto* link = web.get();
    link->Register(-1);
    ASSERT_TRUE(link->Registered());
    (void)web.release();
    Select(4, 7);
    Text()->SetLink(link);
    const struct {
        int answer;  // -1 cancel, else the choice
        std::vector<std::string> dialogs;
    } cases[] = {{-1, {"question"}}, {0, {"question", "link"}}, {1, {"question", "album"}}};
    for (const auto& c : cases) {
        seen.clear();
        Answer([&](QDialog& dialog) {
            if (auto* question = dynamic_cast<TFeditLink*>(&dialog)) {
                if (c.answer < 0) return int(QDialog::Rejected);
                question->RGtipoM->SetItemIndex(c.answer);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        CaretAt(5);
        form->Editafile1Click();
        std::vector<std::string> kinds;
        for (const Seen& s : seen) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.dialogs) << c.answer;
        if (kinds.size() == 2) {
            EXPECT_EQ(seen[1].object, link);
            if (c.answer == 0) {
                EXPECT_EQ(seen[1].mode, int(TCollegaMode::EditLink));
                EXPECT_TRUE(seen[1].hideAnchor);
            } else {
                EXPECT_EQ(seen[1].tab, 4);
            }
        }
        // Nothing was changed by looking (storing the page for the album
        // may give the text its own copy of the link).
        TOKWoggetto* after = LinkOf(4, 7);
        ASSERT_NE(after, nullptr) << c.answer;
        EXPECT_EQ(after->Rec().GetStr<rec::link::Address>(), "http://example.test/") << c.answer;
    }
    EXPECT_TRUE(form->CommandReady);
}

// The special-link commands: a new link in the mode of the command, a
// linked selection only loses its link, and without a selection the link at
// the caret is edited (a plug-in link by its plug-in first, a plain link
// after the question what to edit).
TEST_F(MainFormLinkCommands, SpecialLinkCommands) {
    const struct {
        const char* action;
        int mode;
    } made[] = {{"InsertSpecialLink", int(TLinkSpecMode::NewLink)},
                {"InsertCartLink", int(TLinkSpecMode::NewCartLink)}};
    Answer([](QDialog&) { return int(QDialog::Rejected); });
    for (const auto& c : made) {
        seen.clear();
        Select(4, 7);
        Trigger(c.action);
        ASSERT_EQ(seen.size(), 1u) << c.action;
        EXPECT_EQ(seen[0].kind, "special");
        EXPECT_EQ(seen[0].mode, c.mode) << c.action;
        EXPECT_EQ(LinkOf(4, 7), nullptr);
    }

    auto* special = new TOKWoggetto;
    special->SetHypertext(&form->mainOKWset());
    special->SetKind(speclink);
    special->Release();
    special->InitNew();
    special->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
    Select(4, 7);
    Text()->SetLink(special);
    ASSERT_EQ(LinkOf(4, 7), special);

    int runs = 0;
    bool pluginRuns = false;
    form->LinkPluginRunner = [&](const std::string&, TOKWoggetto*&) {
        ++runs;
        return pluginRuns;
    };
    const struct {
        const char* action;
        int action10;  // the link's sub-kind is the plug-in one
        bool pluginRuns;
        int runs, dialogs;
    } edits[] = {
        {"InsertSpecialLink", 0, false, 0, 1},   {"FormatLinkProperties", 0, false, 0, 1},
        {"InsertLink", 1, false, 1, 1},          {"FormatLinkProperties", 1, false, 1, 1},
        {"FormatLinkProperties", 1, true, 1, 0},
    };
    for (const auto& c : edits) {
        special->Rec().Set<rec::slink::Action>(c.action10 ? 10 : 1);
        pluginRuns = c.pluginRuns;
        runs = 0;
        seen.clear();
        CaretAt(5);
        Trigger(c.action);
        EXPECT_EQ(runs, c.runs) << c.action << " " << c.action10;
        ASSERT_EQ(int(seen.size()), c.dialogs) << c.action << " " << c.action10;
        if (c.dialogs) {
            EXPECT_EQ(seen[0].kind, "special");
            EXPECT_EQ(seen[0].mode, int(TLinkSpecMode::EditLink));
            EXPECT_EQ(seen[0].object, special);
        }
        EXPECT_EQ(LinkOf(4, 7), special);
    }

    // A linked selection loses its link without a dialog.
    seen.clear();
    Select(4, 7);
    Trigger("InsertSpecialLink");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(LinkOf(4, 7), nullptr);

    // A plain link at the caret (the menu item is off then) is edited in the
    // link dialog.
    Select(4, 7);
    Text()->SetLink(NewPage("Target"));
    seen.clear();
    CaretAt(5);
    form->SpecialLinkCommand(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "link");  // a page link needs no question
    EXPECT_EQ(seen[0].mode, int(TCollegaMode::EditLink));
    EXPECT_TRUE(form->CommandReady);
}

// An inline picture is linked through its character, a free one keeps its
// link in its own record; both links are kept by the saved document and
// removed by "&Remove link" without a dialog.
TEST_F(MainFormLinkCommands, AnInlinePictureLinkIsSavedAndRemoved) { PictureLinkSavedAndRemoved(false); }

TEST_F(MainFormLinkCommands, AFreePictureLinkIsSavedAndRemoved) {
    PictureLinkSavedAndRemoved(true);
    // The image button on a linked free picture takes the link away.
    TZadImage* picture = dynamic_cast<TZadImage*>(form->FrameSet()->ActiveControl());
    ASSERT_NE(picture, nullptr);
    ChoosePage(NewPage("Other"));
    Trigger("LinkImmagine");
    ASSERT_NE(UpdateImageLink(*picture), nullptr);
    seen.clear();
    Trigger("LinkImmagine");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(UpdateImageLink(*picture), nullptr);
    EXPECT_FALSE(form->Action("LinkImmagine")->isChecked());
}

// The links of a click area: a plug-in link goes to its plug-in and, when
// that does not run, to the special-link dialog on the link; the anchor
// inserted last becomes a link to it on the same page; a command for a
// click area finds a text box and says so.
TEST_F(MainFormLinkCommands, ClickAreaLinks) {
    TZadImage* picture = InsertPicture();
    ASSERT_NE(picture, nullptr);
    form->FrameSet()->SetActiveWidget(picture);
    TZadZona* zone = picture->AddZone();
    ASSERT_NE(zone, nullptr);

    auto* plugin = new TOKWoggetto;
    plugin->SetHypertext(&form->mainOKWset());
    plugin->SetKind(speclink);
    plugin->Release();
    plugin->InitNew();
    plugin->Rec().Set<rec::slink::Action>(status::slink::Plugin);
    zone->SetLink(plugin);
    ASSERT_EQ(zone->LinkObject, plugin);

    TOKWoggetto* replacement = nullptr;
    int runs = 0;
    form->LinkPluginRunner = [&](const std::string&, TOKWoggetto*& link) {
        ++runs;
        EXPECT_EQ(link, plugin);
        if (!replacement) return false;
        link = replacement;
        return true;
    };
    Answer([](QDialog&) { return int(QDialog::Rejected); });
    form->FrameSet()->SetActiveWidget(zone);
    form->DefCollSpecZoneClick(nullptr);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "special");
    EXPECT_EQ(seen[0].mode, int(TLinkSpecMode::EditLink));
    EXPECT_EQ(seen[0].object, plugin);
    EXPECT_EQ(zone->LinkObject, plugin);

    // A plug-in that ran gives the area its link; no dialog.
    replacement = testkit::Add(form->mainOKWset(), speclink, "made by plug-in");
    seen.clear();
    form->DefCollSpecZoneClick(nullptr);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(zone->LinkObject, replacement);

    // The anchor inserted last.
    CaretAt(3);
    Trigger("InsertAnchor");
    const int anchor = form->LastAnchorNumber;
    ASSERT_GE(anchor, 0);
    form->FrameSet()->SetActiveWidget(zone);
    form->Definiscicollancora1Click();
    TOKWoggetto* link = zone->LinkObject;
    ASSERT_TRUE(link && link->Kind() == speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 1);
    EXPECT_EQ(link->Rec().Get<rec::slink::OpenMode>(), 6);
    EXPECT_EQ(link->Rec().Get<rec::slink::Anchor>(), anchor);
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), -1);

    form->RemovelinkZoneClick();
    EXPECT_EQ(zone->LinkObject, nullptr);

    // Not a click area.
    responder.messages.clear();
    Select(0, 3);
    form->DefCollSpecZoneClick(nullptr);
    form->Definiscicollancora1Click();
    EXPECT_EQ(responder.messages, (std::vector<std::string>{"Problem detected #2. (DefCollSpecZoneClick)",
                                                            "Problem detected #3. (Definiscicollancora1)"}));

    // A page link through the tool button, followed from the area.
    TOKWoggetto* page = NewPage("Target");
    form->FrameSet()->SetActiveWidget(zone);
    ChoosePage(page);
    seen.clear();
    Trigger("LinkZone");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "link");
    EXPECT_EQ(seen[0].mode, int(TCollegaMode::LinkSelection));
    EXPECT_EQ(seen[0].object, nullptr);
    EXPECT_EQ(zone->LinkObject, page);
    EXPECT_TRUE(InGoToMenu(page->Index()));

    // The area's link is kept by the saved document.
    const std::int32_t pageIndex = page->Index();
    saveAs = data.path().toStdString() + "/areas.okw";
    form->SaveDocument();
    ASSERT_TRUE(form->SaveSucceeded);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    Body()->repaint();
    QApplication::processEvents();
    picture = nullptr;
    for (const auto& p : Body()->Paragraphs)
        for (TOKWoggetto* o : p->Objects)
            if (o && o->Kind() == immagineNew) picture = dynamic_cast<TZadImage*>(o->Visual());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->Zones.size(), 1u);
    zone = picture->Zones[0];
    ASSERT_NE(zone->LinkObject, nullptr);
    EXPECT_EQ(zone->LinkObject->Kind(), testoHtml);
    EXPECT_EQ(zone->LinkObject->Index(), pageIndex);
    page = zone->LinkObject;
    form->FrameSet()->SetActiveWidget(zone);
    form->SeguiCollZoneClick();
    QApplication::processEvents();
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), page->Index());
}

// The first page's id is 0, which in a click area's record also means "no
// link": an area linked to the page that shows the picture and an area never
// linked keep exactly that through saving, reopening, copying and the
// export, where the unlinked area writes no address.
TEST_F(MainFormLinkCommands, ClickAreaLinkedToTheFirstPageAndUnlinkedArea) {
    TZadImage* picture = InsertPicture();
    ASSERT_NE(picture, nullptr);
    TOKWoggetto* home = form->mainOKWset().GetObjectAt(testoHtml, form->FrameSet()->MainPageNumber());
    ASSERT_TRUE(home && home->GetId() == 0);
    form->FrameSet()->SetActiveWidget(picture);
    TZadZona* unlinked = picture->AddZone();
    ASSERT_NE(unlinked, nullptr);
    unlinked->setGeometry(0, 0, 10, 10);
    form->FrameSet()->SetActiveWidget(picture);
    TZadZona* linked = picture->AddZone();
    ASSERT_NE(linked, nullptr);
    linked->setGeometry(15, 5, 10, 10);
    form->FrameSet()->SetActiveWidget(linked);
    ChoosePage(home);
    Trigger("LinkZone");
    ASSERT_EQ(linked->LinkObject, home);

    const auto reopened = [&]() -> TZadImage* {
        Body()->repaint();
        QApplication::processEvents();
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() == immagineNew) return dynamic_cast<TZadImage*>(o->Visual());
        return nullptr;
    };
    const auto check = [&](TZadImage* shown, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->Zones.size(), 2u);
        for (TZadZona* zone : shown->Zones) {
            if (zone->x() == 15) {
                ASSERT_NE(zone->LinkObject, nullptr);
                EXPECT_EQ(zone->LinkObject->Kind(), testoHtml);
                EXPECT_EQ(zone->LinkObject->Index(), 0);
            } else {
                EXPECT_EQ(zone->LinkObject, nullptr);
            }
        }
    };
    saveAs = data.path().toStdString() + "/home.okw";
    Trigger("FileSave");
    ASSERT_TRUE(form->SaveSucceeded);
    check(reopened(), "after saving");
    Trigger("FileSave");
    ASSERT_TRUE(form->SaveSucceeded);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    TZadImage* shown = reopened();
    check(shown, "reopened");

    // The export: one area, to the first page; none for the unlinked area.
    TOKWtoHtml html;
    html.SetLinkedOKWset(&form->mainOKWset());
    const std::string out = data.path().toStdString() + "/site";
    html.SetExportPath(out);
    html.ExportPages({0});
    home = form->mainOKWset().GetObjectAt(testoHtml, 0);
    std::ifstream in(out + "/" + html.PageHref(home, wmPage), std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> areas;
    for (std::size_t at = page.find("<area"); at != std::string::npos; at = page.find("<area", at + 1))
        areas.push_back(page.substr(at, page.find('>', at) - at));
    ASSERT_EQ(areas.size(), 1u) << page;
    EXPECT_NE(areas[0].find("coords=\"15,5,25,15\""), std::string::npos) << areas[0];
    EXPECT_NE(areas[0].find("href=\"" + html.PageHref(home, wmPage) + "\""), std::string::npos) << areas[0];

    // Copied and pasted, the linked area keeps its link and the other none.
    for (TZadZona* zone : std::vector<TZadZona*>(shown->Zones)) {
        zone->SetSelected(true);
        shown->CopyToClipboard();
        zone->SetSelected(false);
        shown->PasteFromClipboard();
    }
    ASSERT_EQ(shown->Zones.size(), 4u);
    int linkedAreas = 0;
    for (TZadZona* zone : shown->Zones)
        if (zone->LinkObject) {
            ++linkedAreas;
            EXPECT_EQ(zone->LinkObject->GetId(), 0);
        }
    EXPECT_EQ(linkedAreas, 2);
}

}  // namespace
}  // namespace tavora
