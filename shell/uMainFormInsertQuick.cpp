// Commands that work without a dialog of their own: a Flash movie from a
// chosen file, an anchor, the "(continue...)" link to the following page,
// the copy of the selection to a new template hypertext, and the jumps to
// the shown page's header and footer, and the quick special links.
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "dialogs/widgets/u3CollegaF.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWpaste.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "document/uOKWwrapperStream.h"
#include "document/uOKWstatus.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uDataFolders.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

constexpr const char* fQuickInsert = "quickinsert";
constexpr const char* FlashTemplateName = "Utils/flash.txt";

std::string Lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The one page of a new hypertext, its cover page.
void AddCoverPage(TOKWset& set) {
    auto* page = new TOKWtesto;
    page->SetKind(testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->Register(-1);
    set.Header().SetI32(hdr::CoverPage, page->Index());
}

}  // namespace

std::string FlashMovieText(const std::string& templateText, const std::string& fileName, std::int32_t fileId) {
    std::string text = templateText;
    char index[8];
    std::snprintf(index, sizeof index, "%06x", unsigned(fileId) & 0xFFFFFFu);
    ReplaceAll(text, "!RefL:xx000000", std::string("!RefF:03") + index);
    std::string name = std::filesystem::path(fileName).stem().string();
    name = LettersDigitsBlank(UnderscoreUnsafe(name));
    if (name == "OndixName") name = "HyperName";
    // One pass: a name that contains the placeholder must not be replaced again.
    ReplaceAll(text, "OndixName", name);
    return text;
}

void TMainForm::ConnectQuickInsertCommands() {
    auto bind = [this](const char* name, std::function<void()> handler) {
        QAction* action = Action(name);
        if (!action) return;
        action->setProperty("tavoraFeature", FromUtf8(fQuickInsert));
        connect(action, &QAction::triggered, this, handler);
    };
    bind("InsertFlash", [this] { Flash1Click(); });
    bind("InsertAnchor", [this] { Ancora1Click(); });
    bind("Linktofollowingpage1", [this] { Linktofollowingpage1Click(); });
    bind("Copytotemplate1", [this] { Copytotemplate1Click(); });
    bind("QuickLinkCover", [this] { QuickSpecialLinkClick(mainOKWset().GetCoverPage()); });
    QuickSpecialLink = [this](std::int32_t page) { QuickSpecialLinkClick(page); };
    SetFeatureBuilt(fQuickInsert);
}

void TMainForm::Flash1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !frameSet->GetTextAttributes()) return;
    QPointer<TOKWboxView> box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    RunCommand([&] {
        TOKWoggetto* file = nullptr;
        {
            TFCollega dialog(this, frameSet->Measurer());
            dialog.Mode = TCollegaMode::ChooseFile;
            if (RunModal(dialog) == QDialog::Accepted) file = dialog.ChosenObject;
        }
        if (!file) return;
        const std::string fileName = file->GetName();
        if (Lowered(std::filesystem::path(fileName).extension().string()) != ".swf")
            ShowWarning("Flash file extension should be .swf!");

        std::string text;
        const std::string path = FindDataFile(FlashTemplateName);
        if (path.empty()) {
            ShowInfo("File not found: " + FileNameText(DataFolders().back() + FlashTemplateName));
        } else {
            std::ifstream in(std::filesystem::path(path), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            text = FlashMovieText(text, fileName, file->GetId());
        }

        auto* movie = new TOKWoggetto;
        movie->SetKind(multiMedia);
        movie->SetHypertext(&mainOKWset());
        movie->Release();
        movie->InitNew();
        movie->SetStatus(status::media::Embedded);
        TObjectRecord& r = movie->Rec();
        r.Set<rec::media::Width>(50);
        r.Set<rec::media::Height>(50);
        r.Set<rec::media::InPercent>(1);
        r.Set<rec::media::Media>(file->GetId());
        // The movie's HTML is its code block, where the multimedia dialog
        // edits it and the site export writes it from.
        movie->SetSecondBlock(std::make_unique<TMemoryStream>(MakeWrapperStream(text)));
        InsertMadeObject(box, movie);
    });
    frameSet->FocusFrameSet();
}

void TMainForm::Ancora1Click() {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    RunCommand([&] {
        auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
        if (!box || !box->GetTextAttributes()) return;
        auto* page = dynamic_cast<TOKWpage*>(box->Page);
        if (!page) return;
        const std::int32_t number = page->NextAnchorNumber();
        auto* anchor = new TOKWoggetto;
        anchor->SetKind(shortObj);
        anchor->SetHypertext(&mainOKWset());
        anchor->Release();
        anchor->InitNew();
        anchor->SetStatus(status::small::Anchor);
        anchor->Rec().Set<rec::small::Reference>(number);
        InsertMadeObject(box, anchor);
        LastAnchorNumber = number;
    });
    frameSet->FocusFrameSet();
}

void TMainForm::Linktofollowingpage1Click() {
    if (LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    TOKWTextAttributes* attributes = frameSet->GetTextAttributes();
    if (!attributes) return;
    RunCommand([&] {
        TOKWset& set = mainOKWset();
        const std::int32_t pageSlots = set.Count(testoHtml);
        std::int32_t page = frameSet->MainPageNumber();
        if (page < 0) page = set.GetCoverPage();
        auto isFree = [&](std::int32_t at) {
            TOKWoggetto* object = set.GetObjectAt(testoHtml, at);
            return !object || object->IsFree();
        };
        do ++page;
        while (page < pageSlots && isFree(page));
        if (page >= pageSlots) {
            ShowInfo("The program is unable to find the \"following\" page. You might use CTRL + to add a page.");
            page = 0;
        }
        attributes->InsertTextParagraph("(continue...)", page);
        UpdateTextTools();
    });
    frameSet->FocusFrameSet();
}

void TMainForm::Copytotemplate1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    auto* box = frameSet ? dynamic_cast<TOKWboxView*>(frameSet->ActiveControl()) : nullptr;
    if (!box || !box->HasSelection) {
        ShowInfo("Select a text block or image first!");
        return;
    }
    TOKWboxView* body = frameSet->GetActiveBox();
    if (!body) body = box;

    // The selection goes into a page of its own hypertext, through an editor
    // nobody sees; the open document is not touched.
    auto hypertext = std::make_unique<TOKWset>(&mainOKWset().Env());
    // The copy keeps the document's bytes: the template reads them in the
    // same character set.
    hypertext->NewDocumentFor(mainOKWset());
    AddCoverPage(*hypertext);
    std::unique_ptr<TOKWCustomFrameSet> hidden(new TOKWCustomFrameSet(this, frameSet->Measurer()));
    hidden->hide();
    hidden->SetLinkedOKWset(hypertext.get());
    hidden->SetReadOnly(false);
    hidden->SetMainPageNumber(hypertext->GetCoverPage());
    auto unlink = [&] {
        if (hidden) hidden->SetLinkedOKWset(nullptr);
        hidden.reset();
    };
    try {
        TMemoryStream background, selection;
        body->SaveBackground(background);
        CopyToStream(*box, selection, cmOutside);
        if (selection.Size() > 0) {
            if (TOKWboxView* target = hidden->GetMainPageBox()) {
                selection.SetPosition(0);
                PasteFromStream(*target, selection, "Copy page to save as template", false);
                background.SetPosition(0);
                target->LoadBackground(background);
            }
        }
        // Leaving the page stores it in the hidden hypertext.
        hidden->SetSaveOnExit(true);
        hidden->SetMainPageNumber(-1);

        const std::string folder = UserDataFolder() + "Templates/";
        QDir().mkpath(FromFileName(folder));
        const std::string document = FileName == "Untitled" ? std::string("Untitled_1.okw")
                                                            : std::filesystem::path(FileName).filename().string();
        std::string chosen = folder + "Template_" + document;
        int filterIndex = 1;
        bool confirmed = false;
        if (ChooseSaveFile) {
            confirmed = ChooseSaveFile(chosen, filterIndex);
        } else {
            TRavoSaveDialog dialog;
            dialog.Filter =
                "Save TAVORA hypertext (*.okw)|*.okw|Save hypertext other "
                "formats|*.htm;*.rtf;*.txt;*.asc;*.c;*.pas;*.doc|"
                "Save current page in HTML|*.htm|Save current page in RTF|*.rtf|Save current page in "
                "TXT|*.txt;*.asc;*.c;*.pas|"
                "All files (*.*)|*.*";
            dialog.DefaultExt = "okw";
            dialog.Options |= Opt(ofOverwritePrompt);
            dialog.SetInitialDir(folder);
            dialog.SetFileName(std::filesystem::path(chosen).filename().string());
            confirmed = dialog.Execute();
            if (confirmed) chosen = dialog.FileName();
        }
        if (confirmed) hypertext->SaveToFile(chosen);
    } catch (...) {
        unlink();
        throw;
    }
    unlink();
}

void TMainForm::JumpToHeaderOrFooter(bool footer) {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    TOKWboxView* box = frameSet->GetActiveBox();
    auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
    TOKWtesto* text = page ? (page->WorkText ? page->WorkText : page->DocText) : nullptr;
    if (text && (footer ? text->FooterCopy() : text->HeaderCopy())) {
        // The page the copy came from: -1 stands for the document's own.
        std::int32_t number =
            footer ? text->Rec().Get<rec::page::FooterPage>() : text->Rec().Get<rec::page::HeaderPage>();
        if (number == -1) number = mainOKWset().Header().I32(footer ? hdr::FooterPage : hdr::HeaderPage);
        // Through link following, so that the history records the jump.
        frameSet->JumpToPage(number);
        return;
    }
    frameSet->FocusFrameSet();
}

void TMainForm::VaiATestata1Click() { JumpToHeaderOrFooter(false); }

void TMainForm::VaiAPie1Click() { JumpToHeaderOrFooter(true); }

void TMainForm::ApplyLink(TOKWoggetto* link) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    const bool wasReady = Ready;
    Ready = false;
    QObject* active = frameSet->ActiveControl();
    if (auto* box = dynamic_cast<TOKWboxView*>(active)) {
        if (box->HasSelection)
            if (TOKWTextAttributes* text = box->GetTextAttributes()) text->SetLink(link);
    } else if (auto* image = dynamic_cast<TZadImage*>(active)) {
        image->SetFreeLink(link);
        // The control alone would lose the link when the page is stored.
        if (image->Free) {
            image->StoreToObject();
            frameSet->MarkModified();
        }
        UpdateImageTools();
    } else if (auto* zone = dynamic_cast<TZadZona*>(active)) {
        zone->SetLink(link);
    }
    if (link && link->Kind() == testoHtml) AddPageToGoMenus(link->Index());
    Ready = wasReady;
    frameSet->FocusFrameSet();
}

void TMainForm::QuickSpecialLinkClick(std::int32_t page) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    // A menu entry chosen while the page is being changed would link into
    // a page that is going away.
    if (!frameSet || HelpMode || frameSet->ChangingPage()) return;
    Ready = false;
    RunCommand(
        [&] {
            QObject* active = frameSet->ActiveControl();
            if (!active) {
                ShowInfo("? Select a text block or image first!");
                return;
            }
            if (auto* box = dynamic_cast<TOKWboxView*>(active); box && !box->HasSelection) {
                ShowInfo("Select a text block or image first!");
                return;
            }
            // An object standing in a text box's line is linked as its one character.
            if (!dynamic_cast<TOKWboxView*>(active) && !dynamic_cast<TZadImage*>(active) &&
                !dynamic_cast<TZadZona*>(active)) {
                auto* control = dynamic_cast<TDragCustomControl*>(active);
                if (!control || !SelectObjectInBox(control)) return;
            }
            TOKWoggetto* target = mainOKWset().GetObject(page);
            // The target is listed in the text that will hold the link: the
            // working copy being edited, where the link's references resolve.
            TOKWtesto* pageText = nullptr;
            active = frameSet->ActiveControl();
            if (auto* box = dynamic_cast<TOKWboxView*>(active))
                pageText = box->WorkingText();
            else if (auto* image = dynamic_cast<TZadImage*>(active))
                pageText = image->PageText();
            else if (auto* zone = dynamic_cast<TZadZona*>(active); zone && zone->Image())
                pageText = zone->Image()->PageText();
            if (!pageText) pageText = CurrentPageText();
            if (!target || !pageText) return;
            // The text that takes the link owns it from then on; a link
            // refused (an inline picture takes its link from the text) is
            // dropped here, on every path.
            struct TDropUnowned {
                TOKWoggetto* object;
                ~TDropUnowned() {
                    if (!object->OwnerText && !object->Registered()) delete object;
                }
            } drop{new TOKWoggetto};
            TOKWoggetto* special = drop.object;
            special->SetHypertext(&mainOKWset());
            special->SetKind(speclink);
            special->Release();
            special->InitNew();
            TObjectRecord& r = special->Rec();
            // A released record is all 0xFF: every field the link's writers
            // read is set (a page shown single, in the same window).
            r.Set<rec::slink::Action>(status::slink::ShowPage);
            r.Set<rec::slink::Anchor>(-1);
            r.Set<rec::slink::TargetKind>(0);
            r.Set<rec::slink::OpenMode>(0);
            r.SetStr<rec::slink::WindowName>("");
            r.Set<rec::slink::Target>(target->IsContainedIn(pageText));
            ApplyLink(special);
        },
        false);
    Ready = true;
}

}  // namespace tavora
