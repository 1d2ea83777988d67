// Insert commands that make their object without a dialog of their own: a
// Flash movie from a chosen file, an anchor, and the "(continue...)" link to
// the following page.
#include <QAction>
#include <QDialog>
#include <QPointer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dialogs/widgets/u3CollegaF.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uDataFolders.h"
#include "foundation/uMsgDir.h"
#include "platform/Streams.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

constexpr const char* fQuickInsert = "quickinsert";
constexpr const char* FlashTemplateName = "Utils/flash.txt";
constexpr std::uint8_t FlashSubtype = 5;
constexpr std::uint8_t AnchorSubtype = 14;

std::string Lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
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
        action->setProperty("tavoraFeature", QString::fromLatin1(fQuickInsert));
        connect(action, &QAction::triggered, this, handler);
    };
    bind("InsertFlash", [this] { Flash1Click(); });
    bind("InsertAnchor", [this] { Ancora1Click(); });
    bind("Linktofollowingpage1", [this] { Linktofollowingpage1Click(); });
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
            dialog.Mode = 12;
            if (RunModal(dialog) == QDialog::Accepted) file = dialog.ChosenObject;
        }
        if (!file) return;
        const std::string fileName = file->GetName();
        if (Lowered(std::filesystem::path(fileName).extension().string()) != ".swf")
            ShowWarning("Flash file extension should be .swf!");

        std::string text;
        const std::string path = FindDataFile(FlashTemplateName);
        if (path.empty()) {
            ShowInfo("File not found: " + DataFolders().back() + FlashTemplateName);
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
        movie->SetStatus(FlashSubtype);
        TObjectRecord& r = movie->Rec();
        r.Set<rec::media::Width>(50);
        r.Set<rec::media::Height>(50);
        r.Set<rec::media::InPercent>(1);
        r.Set<rec::media::Media>(file->GetId());
        auto data = std::make_unique<TMemoryStream>();
        const std::int32_t zero = 0;
        data->Write(&zero, sizeof zero);
        data->WriteBytes(text);
        movie->SetMainBlock(std::move(data));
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
        anchor->SetStatus(AnchorSubtype);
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

}  // namespace tavora
