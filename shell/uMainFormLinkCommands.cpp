// The commands that put links on text, pictures and click areas, edit and
// remove them, and follow them from the menus.
#include <QAction>
#include <QDialog>
#include <QPointer>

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
#include "platform/TextBytes.h"
#include "foundation/uMessageText.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "platform/Environment.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// The same key is stamped on every action bound in ConnectLinkCommands and handed to
// SetFeatureBuilt at its end, so the two uses must stay equal.
constexpr const char* fLink = "link";
constexpr const char* NoSelection = "Select a text block or image first!";
// Special-link window modes: a new link, an edited one, a new cart item.

bool IsSpecial(const TOKWoggetto* link) { return link && link->Kind() == speclink; }

// The kind is tested first: a null link, or one of another kind, never has its record read through
// the special link's Action field.
bool IsPluginLink(const TOKWoggetto* link) {
    return IsSpecial(link) && link->Rec().Get<rec::slink::Action>() == status::slink::Plugin;
}

// A null sender matches no name. Removelink1Click relies on that when it calls LinkImmagineClick
// with nullptr, so none of the branches reserved for a certain button is taken.
bool SenderIs(QObject* sender, const char* name) { return sender && sender->objectName() == FromUtf8(name); }

// The picture a control stands for: the picture itself, or a click area's.
TZadImage* PictureOf(QObject* control) {
    // Any other control, or none, gives null, and the callers take that as "no picture here".
    if (auto* zone = dynamic_cast<TZadZona*>(control)) return zone->Image();
    return dynamic_cast<TZadImage*>(control);
}

// The album tab that lists objects of the link's kind (-1: leave it).
int AlbumTabOf(const TOKWoggetto& link) {
    switch (link.Kind()) {
        case testoHtml: return 3;
        case internetLink: return 4;
        case genLink: return 1;
        default: return -1;
    }
}

}  // namespace

// Each name is looked up once and tied to its handler. An action that doesn't exist is passed
// over, so a menu without one of these entries costs nothing but that command.
void TMainForm::ConnectLinkCommands() {
    auto bind = [this](const char* name, std::function<void(QAction*)> handler) {
        QAction* action = Action(name);
        if (!action) return;
        action->setProperty("tavoraFeature", FromUtf8(fLink));
        connect(action, &QAction::triggered, this, [action, handler] { handler(action); });
    };
    // The tool buttons show the link state: a click first puts back the
    // state Qt toggled, the command then decides it.
    auto untoggle = [](QAction* button) {
        // Qt flips a checkable action before it emits triggered. For a linked selection the button
        // is on, the click turns it off, and this turns it on again. setChecked emits toggled but
        // not triggered, so the handler isn't entered a second time.
        if (button->isCheckable()) button->setChecked(!button->isChecked());
    };
    if (QAction* image = Action("LinkImmagine")) image->setCheckable(true);
    bind("LinkButton", [this, untoggle](QAction* a) {
        // Tested ahead of untoggle, so a trigger that comes while the tools are being refreshed
        // leaves the button's state alone.
        if (UpdatingTools) return;
        untoggle(a);
        LinkTextCommand(0);
    });
    // These four differ only in the tab the dialog opens at, 0 to 3. The number matters just for a
    // selection without a link: on a linked selection each of them takes the link away.
    bind("InsertLink", [this](QAction*) { LinkTextCommand(0); });
    bind("Linktoexternalfile1", [this](QAction*) { LinkTextCommand(1); });
    bind("Linktoembeddedfile1", [this](QAction*) { LinkTextCommand(2); });
    bind("InsertEmailLink", [this](QAction*) { LinkTextCommand(3); });
    // The action is passed along because SpecialLinkCommand tells a cart link from a plain special
    // link by the sender's name.
    bind("InsertSpecialLink", [this](QAction* a) { SpecialLinkCommand(a); });
    bind("InsertCartLink", [this](QAction* a) { SpecialLinkCommand(a); });
    bind("InsertAutoLink", [this](QAction*) { Collegamentoautoreferente1Click(); });
    bind("LinkZone", [this](QAction* a) { LinkZoneClick(a); });
    // The click area's pop-up.
    bind("DefCollZone", [this](QAction* a) { LinkZoneClick(a); });
    bind("DefCollSpecZone", [this](QAction* a) { DefCollSpecZoneClick(a); });
    // Shares its handler with DefCollSpecZone, but under this name DefCollSpecZoneClick only edits
    // a special link that exists and creates none.
    bind("Linkproperties2", [this](QAction* a) { DefCollSpecZoneClick(a); });
    bind("RemovelinkZone", [this](QAction*) { RemovelinkZoneClick(); });
    bind("Linkultimaancora", [this](QAction*) { Definiscicollancora1Click(); });
    bind("LinkImmagine", [this, untoggle](QAction* a) {
        if (UpdatingTools) return;
        untoggle(a);
        LinkImmagineClick(a);
    });
    bind("Definiscicollegamento1", [this](QAction* a) { LinkImmagineClick(a); });
    bind("Definiscicollegamentospeciale1", [this](QAction* a) { DefCollSpecImageClick(a); });
    bind("Linkproperties3", [this](QAction* a) { DefCollSpecImageClick(a); });
    bind("Removelink2", [this](QAction*) { Removelink1Click(); });
    bind("FormatLinkProperties", [this](QAction*) { Proprietcollegamento2Click(); });
    bind("FormatFollowLink", [this](QAction*) { Seguicollegamentodoppioclic1Click(); });
    bind("FormatRemoveLink", [this](QAction*) { Removelink4Click(); });
    SetFeatureBuilt(fLink);
}

// Runs body at most once and tells whether it ran. The bodies capture their callers' locals by
// reference, so they have to finish before this returns and can't be kept for later.
bool TMainForm::RunLinkCommand(const std::function<void()>& body) {
    if (HelpMode) return false;
    // A command started by another link command runs inside its guard.
    if (linkCommandDepth_ > 0) {
        // A nested body skips the readiness and resource tests, RunCommand and the focus call,
        // which belong to the outermost command. LinkImmagineClick calling LinkTextCommand comes
        // through here with the depth at 1.
        body();
        return true;
    }
    if (!CommandReady || LowResourcesStop(true)) return false;
    ++linkCommandDepth_;
    // The destructor lowers the count when body throws as well. A count left at 1 would make each
    // later command look nested and run without the tests below the nesting check.
    struct TDepth {
        int& depth;
        ~TDepth() { --depth; }
    } depth{linkCommandDepth_};
    // Set from inside the lambda, so it stays false when RunCommand returns without having called
    // it.
    bool ran = false;
    RunCommand(
        [&] {
            ran = true;
            body();
        },
        false);
    // The frame set is asked for again after the command instead of being kept from before it, and
    // it gets the focus whether or not the body ran.
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
    return ran;
}

QObject* TMainForm::PopupTarget() const {
    // The control the pop-up was opened on wins over the active one, as the two can differ.
    if (PopupControl) return PopupControl.data();
    const TOKWCustomFrameSet* frameSet = FrameSet();
    return frameSet ? frameSet->ActiveControl() : nullptr;
}

void TMainForm::RefreshImageLink(QObject* control) {
    if (TZadImage* image = PictureOf(control)) {
        // The remembered link is dropped first so that UpdateImageLink works it out anew.
        // LinkImmagineClick reads LinkObject straight after this call to set its button.
        image->LinkObject = nullptr;
        UpdateImageLink(*image);
    }
    UpdateImageTools();
}

bool TMainForm::RunLinkPlugin(const std::string& name, TOKWoggetto*& link) {
    // An installed runner replaces the built-in route completely, its answer included.
    if (LinkPluginRunner) return LinkPluginRunner(name, link);
    bool done = false;
    // The name is a plug-in's key, in the user's code page as installers
    // register it.
    TOKWoggetto* result = RunLinkPlugin(link, LocalText(name), done);
    // The caller's pointer changes only when the plug-in reports it is done. Otherwise it still
    // holds the old link, and the callers go on to the standard dialog.
    if (done) link = result;
    return done;
}

// ---- text links ------------------------------------------------------------------

bool TMainForm::LinkTextCommand(std::uint8_t startTab) {
    // Works as a switch on the text box that is active. A linked selection loses its link, an
    // unlinked one gets the dialog, and without a selection only a special link at the caret can
    // be edited. The result is true only when a link was removed or the dialog accepted.
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || UpdatingTools) return false;
    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    TOKWTextAttributes* text = box ? box->GetTextAttributes() : nullptr;
    if (!text) return false;
    bool result = false;
    RunLinkCommand([&] {
        if (box->HasSelection) {
            if (text->GetLink()) {
                ApplyLink(nullptr);
                result = true;
            } else {
                TFCollega dialog(this, frameSet->Measurer());
                dialog.Mode = TCollegaMode::LinkSelection;
                dialog.StartTab = startTab;
                // The dialog doesn't touch the text itself: it reports the chosen link here, and
                // ApplyLink puts it on the selection.
                dialog.OnLink = [this](QObject*, TOKWoggetto* link) { ApplyLink(link); };
                result = RunModal(dialog) == QDialog::Accepted;
            }
            UpdateTextTools();
            return;
        }
        TOKWoggetto* link = text->GetLink();
        if (IsSpecial(link))
            EditSpecialLink(link);
        else
            ShowInfo(NoSelection);
    });
    // Also reached when RunLinkCommand refused to run, so the tools are brought back in line with
    // the text either way.
    UpdateTextTools();
    return result;
}

// Follows the same pattern as LinkTextCommand, with two differences: a new link comes from the
// special-link dialog, and an ordinary link at the caret is passed to EditFileLink instead of
// being answered with a message.
bool TMainForm::SpecialLinkCommand(QObject* sender) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || UpdatingTools) return false;
    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    TOKWTextAttributes* text = box ? box->GetTextAttributes() : nullptr;
    if (!text) return false;
    bool result = false;
    RunLinkCommand([&] {
        if (box->HasSelection) {
            box->setToolTip(QString());
            if (text->GetLink()) {
                ApplyLink(nullptr);
                result = true;
            } else {
                TFLinkSpec dialog(this, frameSet->Measurer());
                dialog.Mode = SenderIs(sender, "InsertCartLink") ? TLinkSpecMode::NewCartLink : TLinkSpecMode::NewLink;
                result = RunModal(dialog) == QDialog::Accepted;
            }
            UpdateTextTools();
            return;
        }
        TOKWoggetto* link = text->GetLink();
        if (!link)
            ShowInfo(NoSelection);
        else if (IsSpecial(link))
            EditSpecialLink(link);
        else
            EditFileLink(link, box);
    });
    UpdateTextTools();
    return result;
}

// Makes a link out of the selected words themselves, without a dialog. It doesn't go through
// RunLinkCommand, so it tests HelpMode on its own.
void TMainForm::Collegamentoautoreferente1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (HelpMode || !frameSet) return;
    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    TOKWTextAttributes* text = box ? box->GetTextAttributes() : nullptr;
    if (text && box->HasSelection) {
        try {
            // The smart pointer holds the object until registration has succeeded. If Register
            // throws or doesn't take, the object is deleted here and the selection stays unlinked.
            std::unique_ptr<TOKWoggetto> link = mainOKWset().NewLinkObject(text->GetSelectedText());
            if (link) {
                link->Register(-1);
                // Once registered the hypertext owns it.
                if (link->Registered()) text->SetLink(link.release());
            }
        } catch (...) {
            // A link that cannot be made leaves the text as it was.
        }
    }
    frameSet->FocusFrameSet();
    UpdateTextTools();
}

// ---- pictures and click areas -------------------------------------------------------

void TMainForm::LinkZoneClick(QObject* sender) {
    // Serves click areas and free pictures. LinkImmagineClick sends free pictures here because
    // their link sits on the picture and not on a character of the text.
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    RunLinkCommand([&] {
        QObject* active = frameSet->ActiveControl();
        TFCollega dialog(this, frameSet->Measurer());
        dialog.Mode = TCollegaMode::LinkSelection;
        TOKWoggetto* current = nullptr;
        if (auto* zone = dynamic_cast<TZadZona*>(active)) {
            current = zone->LinkObject;
        } else if (auto* image = dynamic_cast<TZadImage*>(active)) {
            current = UpdateImageLink(*image);
            // The image button on a linked free picture takes the link away.
            if (SenderIs(sender, "LinkImmagine") && current && image->Free) {
                // Only the tool button works as a switch. The menu command on the same linked
                // picture goes on to the dialog, with the present link as its starting point.
                ApplyLink(nullptr);
                return;
            }
        } else {
            return;
        }
        // This dialog isn't given a special link to start from; for such a link it opens with no
        // object chosen.
        if (!IsSpecial(current)) dialog.StartObject = current;
        dialog.OnLink = [this](QObject*, TOKWoggetto* link) { ApplyLink(link); };
        RunModal(dialog);
    });
}

void TMainForm::LinkImmagineClick(QObject* sender) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || UpdatingTools) return;
    TZadImage* image = PictureOf(frameSet->ActiveControl());
    if (!image) return;
    // From here on the picture is a character in a text box: it is selected there and the text
    // command does the work.
    if (image->Free) {
        LinkZoneClick(sender);
        return;
    }
    // The link command can lead to the page's controls being built again, which may destroy the
    // picture. This pointer then turns null, so what follows the command uses it and not the plain
    // one.
    QPointer<TZadImage> picture = image;
    const std::int32_t pageShown = frameSet->MainPageNumber();
    RunLinkCommand([&] {
        if (!SelectObjectInBox(image)) return;
        // Runs nested, on the selection just made. A linked picture loses its link here and an
        // unlinked one gets the dialog.
        LinkTextCommand(0);
    });
    if (!picture) return;
    RefreshImageLink(picture);
    if (QAction* button = Action("LinkImmagine"); button && button->isCheckable())
        button->setChecked(picture->LinkObject != nullptr);
    // When the command ended on another page, the focus isn't pulled back to a picture of the page
    // that was left.
    if (frameSet->MainPageNumber() == pageShown) {
        if (picture->focusPolicy() != Qt::NoFocus && picture->isVisible()) picture->setFocus(Qt::OtherFocusReason);
        frameSet->FocusFrameSet();
    }
}

void TMainForm::DefCollSpecZoneClick(QObject* sender) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode) return;
    QObject* active = frameSet->ActiveControl();
    auto* zone = dynamic_cast<TZadZona*>(active);
    auto* image = dynamic_cast<TZadImage*>(active);
    if (!zone && !image) {
        ShowInfo("Problem detected #2. (DefCollSpecZoneClick)");
        return;
    }
    RunLinkCommand([&] {
        // A click area keeps its link itself, while a picture's is brought up to date before it is
        // used.
        TOKWoggetto* link = zone ? zone->LinkObject : UpdateImageLink(*image);
        if (IsSpecial(link)) {
            if (IsPluginLink(link)) {
                TOKWoggetto* edited = link;
                if (RunLinkPlugin("", edited)) {
                    // The plug-in may hand back a different object, so its result is applied as
                    // the area's link. If it declines, the standard dialog below opens on the old
                    // link.
                    ApplyLink(edited);
                    return;
                }
            }
            TFLinkSpec dialog(this, frameSet->Measurer());
            dialog.Mode = TLinkSpecMode::EditLink;
            dialog.LinkObject = link;
            RunModal(dialog);
        } else if (!SenderIs(sender, "Linkproperties2")) {
            // Reached for no link and for an ordinary one alike: the dialog then makes a new
            // special link.
            TFLinkSpec dialog(this, frameSet->Measurer());
            dialog.Mode = TLinkSpecMode::NewLink;
            RunModal(dialog);
        }
    });
    if (image) RefreshImageLink(image);
}

void TMainForm::DefCollSpecImageClick(QObject* sender) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode) return;
    TZadImage* image = PictureOf(frameSet->ActiveControl());
    if (!image) return;
    if (image->Free) {
        // PictureOf also accepts a click area and yields its picture. The callee looks at the
        // active control again, so there the area's own link is edited, not the picture's.
        DefCollSpecZoneClick(sender);
        return;
    }
    QPointer<TZadImage> picture = image;
    RunLinkCommand([&] {
        if (!SelectObjectInBox(image)) return;
        // Read after SelectObjectInBox, because the attributes then describe the picture's
        // character and give its link.
        TOKWTextAttributes* text = frameSet->GetTextAttributes();
        TOKWoggetto* link = text ? text->GetLink() : nullptr;
        if (IsSpecial(link)) {
            // A plug-in edits its link in place.
            TOKWoggetto* edited = link;
            if (IsPluginLink(link) && RunLinkPlugin("", edited)) return;
            TFLinkSpec dialog(this, frameSet->Measurer());
            dialog.Mode = TLinkSpecMode::EditLink;
            dialog.LinkObject = link;
            RunModal(dialog);
        } else if (!SenderIs(sender, "Linkproperties1")) {
            TFLinkSpec dialog(this, frameSet->Measurer());
            dialog.Mode = TLinkSpecMode::NewLink;
            const bool made = RunModal(dialog) == QDialog::Accepted;
            // The button follows the dialog's result: on after a link was made, off after a
            // cancel.
            if (QAction* button = Action("LinkImmagine"); button && button->isCheckable()) button->setChecked(made);
        }
    });
    if (picture) RefreshImageLink(picture);
    frameSet->FocusFrameSet();
}

// Gives the active click area a link to the last anchor without asking anything, by filling a
// special link's record by hand.
void TMainForm::Definiscicollancora1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode) return;
    auto* zone = dynamic_cast<TZadZona*>(frameSet->ActiveControl());
    if (!zone) {
        ShowInfo("Problem detected #3. (Definiscicollancora1)");
        return;
    }
    auto* link = new TOKWoggetto;
    link->SetHypertext(&mainOKWset());
    link->SetKind(speclink);
    link->Release();
    link->InitNew();
    TObjectRecord& r = link->Rec();
    r.Set<rec::slink::Action>(status::slink::ShowPage);
    r.Set<rec::slink::OpenMode>(6);  // an anchor of the page itself
    r.Set<rec::slink::Anchor>(LastAnchorNumber);
    // No target page is needed: with OpenMode 6 FollowSpecialLink in the editor goes straight to
    // the anchor of the page shown.
    r.Set<rec::slink::Target>(-1);
    // Ownership passes only if the link is really taken up. When it has neither an owner text nor
    // a registration afterwards, nobody holds it and it is deleted here.
    ApplyLink(link);
    // The page text took it when it became the area's link.
    if (!link->OwnerText && !link->Registered()) delete link;
}

void TMainForm::Removelink1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode) return;
    TZadImage* image = PictureOf(frameSet->ActiveControl());
    // Without a link there is nothing to do. Going on would make LinkImmagineClick open the dialog
    // for a new link, the opposite of removing one.
    if (!image || !UpdateImageLink(*image)) return;
    if (image->Free) {
        // The picture itself is active: its link goes, no dialog.
        if (dynamic_cast<TZadImage*>(frameSet->ActiveControl()) == image) {
            ApplyLink(nullptr);
            RefreshImageLink(image);
        }
        return;
    }
    // The character's link is removed: the selection shows as linked.
    LinkImmagineClick(nullptr);
}

void TMainForm::RemovelinkZoneClick() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode) return;
    if (dynamic_cast<TZadZona*>(frameSet->ActiveControl())) ApplyLink(nullptr);
}

// ---- editing a link -----------------------------------------------------------------

void TMainForm::EditSpecialLink(TOKWoggetto* link) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    // Null and other kinds are turned away here, so the property commands can pass whatever link
    // they find without testing it.
    if (!frameSet || !IsSpecial(link)) return;
    RunLinkCommand([&] {
        if (IsPluginLink(link)) {
            TOKWoggetto* edited = link;
            if (RunLinkPlugin("", edited)) return;
        }
        TFLinkSpec dialog(this, frameSet->Measurer());
        dialog.Mode = TLinkSpecMode::EditLink;
        dialog.LinkObject = link;
        RunModal(dialog);
    });
}

void TMainForm::EditFileLink(TOKWoggetto* link, QObject* box) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !link) return;
    RunLinkCommand([&] {
        bool album = false;
        // A link to a page goes straight to the link dialog. For other kinds the user first
        // chooses between the link and the object behind it, and the second choice opens the
        // album.
        if (link->Kind() != testoHtml) {
            TFeditLink question(this);
            if (RunModal(question) != QDialog::Accepted) return;
            album = question.RGtipoM->ItemIndex() == 1;
        }
        if (album) {
            CommitPage();
            TFalbum albumWindow(this);
            if (const int tab = AlbumTabOf(*link); tab >= 0) albumWindow.SetTab(tab);
            albumWindow.StartObject = link;
            RunModal(albumWindow);
            return;
        }
        auto* textBox = dynamic_cast<TOKWboxView*>(box);
        if (!textBox) return;
        // Selects the whole run of the link around the caret, which ApplyLink needs later, and
        // returns its reference. A negative value means the caret is in no link.
        const std::int32_t ref = textBox->SelectLinkAtCaret();
        if (ref < 0) return;
        frameSet->SetActiveControl(textBox);
        // The run's reference is one of the page text being edited.
        TOKWtesto* pageText = textBox->WorkingText();
        if (!pageText) pageText = CurrentPageText();
        TFCollega dialog(this, frameSet->Measurer());
        dialog.Mode = TCollegaMode::EditLink;
        // A reference has meaning only within one text, so it is resolved in the text the box is
        // working on. Without a text the dialog starts with no object.
        dialog.StartObject = pageText ? pageText->GetObjectByRef(ref) : nullptr;
        dialog.HideAnchorPanel = true;
        dialog.OnLink = [this](QObject*, TOKWoggetto* chosen) { ApplyLink(chosen); };
        RunModal(dialog);
    });
    UpdateTextTools();
}

void TMainForm::RemoveLinkAt(QObject* box) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || UpdatingTools || HelpMode) return;
    auto* textBox = dynamic_cast<TOKWboxView*>(box);
    // Has to stop here when no link was selected: LinkTextCommand on an unlinked selection would
    // offer to create one.
    if (!textBox || textBox->SelectLinkAtCaret() < 0) return;
    // LinkTextCommand works on the active control, and a box reached through the pop-up may not be
    // it yet. With the linked run selected, the call then removes the link.
    frameSet->SetActiveControl(textBox);
    LinkTextCommand(0);
}

void TMainForm::Removelink4Click() {
    if (TOKWCustomFrameSet* frameSet = FrameSet()) RemoveLinkAt(frameSet->ActiveControl());
}

// The pop-up versions act on the control under the menu, while Removelink4Click always takes the
// active one.
void TMainForm::Removelink3Click() { RemoveLinkAt(PopupTarget()); }

void TMainForm::removespeclink4Click() { RemoveLinkAt(PopupTarget()); }

void TMainForm::Proprietcollegamento1Click() {
    if (TOKWCustomFrameSet* frameSet = FrameSet()) EditSpecialLink(frameSet->PopupLink);
}

void TMainForm::Proprietcollegamento2Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWTextAttributes* text = frameSet ? frameSet->GetTextAttributes() : nullptr;
    if (text && dynamic_cast<TOKWboxView*>(frameSet->ActiveControl())) EditSpecialLink(text->GetLink());
}

void TMainForm::Editafile1Click() {
    QObject* control = PopupTarget();
    auto* box = dynamic_cast<TOKWboxView*>(control);
    TOKWTextAttributes* text = box ? box->GetTextAttributes() : nullptr;
    // The box goes along with its link because EditFileLink has to select the run in that same
    // box.
    if (text) EditFileLink(text->GetLink(), box);
}

// ---- following -----------------------------------------------------------------------

void TMainForm::FollowInBox(TOKWoggetto* link) {
    auto* box = dynamic_cast<TOKWboxView*>(PopupTarget());
    TOKWtesto* text = box ? box->WorkingText() : nullptr;
    if (!link || !text) return;
    const bool ready = Ready;
    Ready = false;
    // The box follows a reference, not an object, so the link is first translated into the
    // reference its text knows it by.
    box->FollowLink(link->IsContainedIn(text));
    Ready = ready;
}

void TMainForm::Seguicollegamento1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode) return;
    if (IsSpecial(frameSet->PopupLink)) FollowInBox(frameSet->PopupLink);
}

void TMainForm::SeguiGenLinkClick() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode) return;
    // Takes a link of any kind, where Seguicollegamento1Click passes on special links only.
    FollowInBox(frameSet->PopupLink);
}

void TMainForm::SeguiCollZoneClick() {
    if (HelpMode) return;
    if (auto* zone = dynamic_cast<TZadZona*>(PopupTarget())) zone->FollowLink();
}

void TMainForm::Seguicollegamentodoppioclic1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || HelpMode || UpdatingTools) return;
    if (!dynamic_cast<TOKWboxView*>(frameSet->ActiveControl())) return;
    TOKWTextAttributes* text = frameSet->GetTextAttributes();
    try {
        // Skips the box and gives the link straight to the window's own handler, with the frame
        // set standing in as the control that was clicked.
        if (TOKWoggetto* link = text ? text->GetLink() : nullptr) EditorDoLink(*frameSet, frameSet, link);
    } catch (...) {
        // A link that cannot be followed from here is left alone.
    }
}

}  // namespace tavora
