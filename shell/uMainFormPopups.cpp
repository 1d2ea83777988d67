// The editor's pop-up menus: the picture, click-area, table and page-number
// menus, what they show for the control they open on, and the link states
// they share with the "&Image" menu. Link and insert commands are the main
// menu's own actions; a Qt action can sit in several menus, so each pop-up
// lists them where they belong instead of borrowing them at opening.
#include "shell/uMainForm.h"

#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uDocText.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/u3Utils.h"
#include "platform/Environment.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWcursor.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "platform/TextBytes.h"

#include <QMenu>

namespace tavora {

namespace {

bool IsPluginLink(const TOKWoggetto& link) {
    return link.Kind() == speclink && link.Rec().Get<rec::slink::Action>() == status::slink::Plugin;
}

}  // namespace

QAction* TMainForm::PopupItem(QMenu* menu, const char* name, const char* caption, std::function<void()> handler) {
    auto* action = new QAction(FromUtf8(caption), this);
    action->setObjectName(name);
    menu->addAction(action);
    if (handler) connect(action, &QAction::triggered, this, std::move(handler));
    return action;
}

void TMainForm::ConnectPopupMenus() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    auto share = [this](QMenu* menu, const char* name) {
        if (QAction* action = Action(name)) menu->addAction(action);
    };
    auto shareMenu = [this](QMenu* menu, const char* name) {
        if (auto* sub = findChild<QMenu*>(FromUtf8(name))) menu->addAction(sub->menuAction());
    };
    auto made = [this](const char* name) {
        auto* menu = new QMenu(this);
        menu->setObjectName(name);
        return menu;
    };
    for (const char* name : {"Definiscicollegamento1", "Definiscicollegamentospeciale1"})
        if (QAction* action = Action(name)) action->setCheckable(true);
    for (const char* name : {"Pluginlink1", "Pluginlink2"})
        if (auto* plugin = findChild<QMenu*>(FromUtf8(name))) plugin->menuAction()->setCheckable(true);
    if (QAction* follow = Action("Seguicollegamento2"))
        connect(follow, &QAction::triggered, this, &TMainForm::Segui1Click);

    // The pop-ups' own "&Quick special link to". The main menu's one is
    // hidden with the text menus while a picture or an area is active, which
    // is exactly when these pop-ups open: shared, it would vanish from them.
    // The go-to-page menus list the pages after its separator.
    auto* quick = new QMenu(QStringLiteral("&Quick special link to"), this);
    quick->setObjectName("Collegamentospecialevelocea5");
    quick->menuAction()->setObjectName("Collegamentospecialevelocea5");
    PopupItem(quick, "QuickLinkCoverPopup", "Cover", [this] { QuickSpecialLinkClick(mainOKWset().GetCoverPage()); });
    quick->addSeparator();
    // The "&Image" menu offers them too, after its plug-in links (index 11),
    // and shows the active picture's link as it opens.
    if (QMenu* image = Menu("Immagine2")) {
        image->insertMenu(image->actions().value(11), quick);
        connect(image, &QMenu::aboutToShow, this, &TMainForm::Immagine2Click);
    }

    // Pictures.
    PopupMenuImmagine = made("PopupMenuImmagine");
    QMenu* m = PopupMenuImmagine;
    PopupItem(m, "ProprietImmag1", "&Image properties...", [this] { PopupPictureProperties(false); });
    PopupItem(m, "Edita1", "&Edit...", [this] { EditaImgClick(); });
    PopupItem(m, "Rollover1", "&Rollover...", [this] { PopupPictureProperties(true); });
    PopupItem(m, "Saveas1", "&Save as...", [this] { Saveas1Click(); });
    m->addSeparator();
    PopupItem(m, "AggiungiZona2", "&Add area / hot spot", [this] { AddClickZoneClick(); });
    PopupItem(m, "Img100perc", "100%", [this] { Img100percClick(); });
    PopupItem(m, "Img50perc", "50%", [this] { Img50percClick(); });
    PopupItem(m, "Primopiano2", "&Bring to front", [this] { PrimoPianoClick(); });
    PopupItem(m, "Sfondo2", "&Send to back", [this] { SecondoPianoClick(); });
    m->addSeparator();
    share(m, "Definiscicollegamento1");
    share(m, "Definiscicollegamentospeciale1");
    share(m, "Linkproperties3");
    share(m, "Removelink2");
    // The "&Image" menu's link plug-ins, which run on the picture or area;
    // the "&Insert" menu's run on the selected text and are off meanwhile.
    shareMenu(m, "Pluginlink2");        // index 15
    m->addAction(quick->menuAction());  // index 16
    share(m, "Seguicollegamento2");
    connect(m, &QMenu::aboutToShow, this, [this] { PopupMenuImmaginePopup(PopupMenuImmagine); });

    // Click areas.
    PopupMenuZona = made("PopupMenuZona");
    m = PopupMenuZona;
    share(m, "CancelClickZone");
    PopupItem(m, "ZoneToFront", "&Bring to front", [this] { PrimoPianoClick(); });
    PopupItem(m, "ZoneToBack", "&Send to back", [this] { SecondoPianoClick(); });
    m->addSeparator();
    PopupItem(m, "ProprietImmagZone", "&Image properties...", [this] { PopupPictureProperties(false); });
    m->addSeparator();
    for (const auto& [name, caption] :
         {std::pair{"DefCollZone", "&Define link..."}, std::pair{"DefCollSpecZone", "D&efine special link..."},
          std::pair{"Linkproperties2", "&Link properties..."}, std::pair{"RemovelinkZone", "&Remove link"},
          std::pair{"Linkultimaancora", "Define link to last inserted anchor"}}) {
        // The link commands of an area come with the link feature.
        QAction* action = AddItem(m, name, caption, "link");
        action->setCheckable(QByteArray(name).startsWith("DefColl"));
    }
    shareMenu(m, "Pluginlink2");        // index 11
    m->addAction(quick->menuAction());  // index 12
    PopupItem(m, "SeguiCollZone", "&Follow link", [this] { FollowZoneLink(); });
    connect(m, &QMenu::aboutToShow, this, [this] { PopupMenuZonaPopup(PopupMenuZona); });

    // Tables and their cells.
    PopupMenuTabella = made("PopupMenuTabella");
    m = PopupMenuTabella;
    share(m, "TableProperties");
    m->addSeparator();
    share(m, "TableAddRow");
    share(m, "TableDeleteRow");
    share(m, "TableAddColumn");
    share(m, "TableDeleteColumn");
    share(m, "TableAdd");
    m->addSeparator();
    share(m, "TableSelect");
    share(m, "TableSelectCellText");
    // The insert entry second, the quick special links and the plug-in
    // links last (indexes 1, 11 and 12).
    if (QMenu* entry = Menu("Inserisci2")) m->insertMenu(m->actions().value(1), entry);
    shareMenu(m, "Collegamentospecialevelocea1");
    shareMenu(m, "Pluginlink1");
    connect(m, &QMenu::aboutToShow, this, [this] { PopupDefocusFormPopup(PopupMenuTabella); });

    // The page-number box of the editing tool bar.
    PopupMenuChPag = made("PopupMenuChPag");
    m = PopupMenuChPag;
    PopupItem(m, "Vaiaintestazione1", "Go to &header", [this] { JumpToHeaderOrFooter(false); });
    PopupItem(m, "Vaiapiedipagina1", "Go to &footer", [this] { JumpToHeaderOrFooter(true); });
    PopupItem(m, "Vaiaprossimaslide1", "Go to next sli&de", [this] { Vaiaprossimaslide1Click(); });
    connect(m, &QMenu::aboutToShow, this, &TMainForm::PopupMenuChPagPopup);
    if (QWidget* box = ToolControl("PageNumber")) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](const QPoint& at) { RunMenu(*PopupMenuChPag, box->mapToGlobal(at), box); });
    }

    ConnectObjectPopups();
    if (!frameSet) return;
    frameSet->ObjectMenus[int(TObjectPopup::Image)] = PopupMenuImmagine;
    frameSet->ObjectMenus[int(TObjectPopup::MapZone)] = PopupMenuZona;
    if (!frameSet->MenuTable) frameSet->MenuTable = PopupMenuTabella;
    if (!frameSet->MenuTableChild) frameSet->MenuTableChild = PopupMenuTabella;
}

void TMainForm::ConnectObjectPopups() {
    auto made = [this](const char* name) {
        auto* menu = new QMenu(this);
        menu->setObjectName(name);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { PopupDefocusFormPopup(menu); });
        return menu;
    };
    auto share = [this](QMenu* menu, const char* name) {
        if (QAction* action = Action(name)) menu->addAction(action);
    };
    auto shareMenu = [this](QMenu* menu, const char* name) {
        if (QMenu* sub = Menu(name)) menu->addAction(sub->menuAction());
    };
    auto related = [this](QMenu* menu, const char* name) {
        QAction* item = PopupItem(menu, name, "&Go to related page...", nullptr);
        connect(item, &QAction::triggered, this, [this, item] {
            Vaiapaginariferita1Click(reinterpret_cast<TOKWoggetto*>(item->data().value<quintptr>()));
        });
        item->setVisible(false);
    };

    // Form fields and multimedia objects; annotations, HTML and scripts.
    // Their properties are the "&Object" menu's, which edit the object the
    // pop-up opened on.
    PopupMenuInput = made("PopupMenuInput");
    share(PopupMenuInput, "ObjectProperties");
    related(PopupMenuInput, "Vaiapaginariferita2");
    PopupMenuSemplice = made("PopupMenuSemplice");
    share(PopupMenuSemplice, "ObjectProperties");
    related(PopupMenuSemplice, "Vaiapaginariferita1");

    PopupMenuButton = made("PopupMenuButton");
    share(PopupMenuButton, "ButtonProperties");
    PopupMenuButton->addSeparator();
    share(PopupMenuButton, "ButtonFollowLink");

    // "P&revious..." stays in the "&Floating frame" menu only.
    PopupMenuFloating = made("PopupMenuFloating");
    share(PopupMenuFloating, "FloatingProperties");
    PopupMenuFloating->addSeparator();
    share(PopupMenuFloating, "FloatingEdit");

    // A header, footer or locked object of the page: its page's header and
    // footer.
    PopupHeader = made("PopupHeader");
    QAction* header = AddItem(PopupHeader, "Testata1", "H&eader and footer...", "properties");
    connect(header, &QAction::triggered, this, [this] { DiPagina1Click(3); });

    // The links of a text: their own commands, the insert entry second, the
    // page's commands, the quick special links and the plug-in links last
    // (indexes 1, 12 and 13).
    auto linkMenu = [&](const char* name, const char* prefix, const char* follow, void (TMainForm::*onFollow)(),
                        void (TMainForm::*onProperties)(), void (TMainForm::*onRemove)()) {
        QMenu* m = made(name);
        const QByteArray p(prefix);
        connect(AddItem(m, (p + "Follow").constData(), follow, "link"), &QAction::triggered, this, onFollow);
        if (QMenu* entry = Menu("Inserisci2")) m->addAction(entry->menuAction());
        connect(AddItem(m, (p + "Properties").constData(), "&Link properties...", "link"), &QAction::triggered, this,
                onProperties);
        connect(AddItem(m, (p + "Remove").constData(), "&Remove link", "link"), &QAction::triggered, this, onRemove);
        m->addSeparator();
        share(m, "EditCut");
        share(m, "EditPaste");
        m->addSeparator();
        share(m, "Proprietpagina1");
        share(m, "Selezionatutto3");
        share(m, "CopiaSfondoincartellaappunti");
        share(m, "Caricadisposizionecornici1");
        shareMenu(m, "Collegamentospecialevelocea1");
        shareMenu(m, "Pluginlink1");
        return m;
    };
    PopupGenLink = linkMenu("PopupGenLink", "GenLink", "Follow lin&k", &TMainForm::SeguiGenLinkClick,
                            &TMainForm::Editafile1Click, &TMainForm::Removelink3Click);
    PopupSpecLink = linkMenu("PopupSpecLink", "SpecLink", "&Follow link", &TMainForm::Seguicollegamento1Click,
                             &TMainForm::Proprietcollegamento1Click, &TMainForm::removespeclink4Click);

    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    for (TObjectPopup kind :
         {TObjectPopup::Input, TObjectPopup::Din, TObjectPopup::FormStart, TObjectPopup::Multimedia})
        frameSet->ObjectMenus[int(kind)] = PopupMenuInput;
    frameSet->ObjectMenus[int(TObjectPopup::Comment)] = PopupMenuSemplice;
    frameSet->ObjectMenus[int(TObjectPopup::Button)] = PopupMenuButton;
    frameSet->ObjectMenus[int(TObjectPopup::Floating)] = PopupMenuFloating;
    if (!frameSet->MenuInactive) frameSet->MenuInactive = PopupHeader;
    if (!frameSet->MenuGenLink) frameSet->MenuGenLink = PopupGenLink;
    if (!frameSet->MenuSpecLink) frameSet->MenuSpecLink = PopupSpecLink;
}

void TMainForm::MoveInsertItems(QMenu* target) {
    QMenu* insert = Menu("Inserisci1");
    if (!target || !insert) return;
    // The sub-menus go whole, their first items (Cover, the hidden Find
    // placeholders, the head items) with them.
    for (QAction* action : target->actions()) target->removeAction(action);
    target->addActions(insert->actions());
}

void TMainForm::ShowRelatedPageItems(QObject* control) {
    QAction* first = Action("Vaiapaginariferita1");
    QAction* second = Action("Vaiapaginariferita2");
    for (QAction* item : {first, second})
        if (item) {
            item->setVisible(false);
            item->setData(QVariant::fromValue<quintptr>(0));
        }
    auto* visual = dynamic_cast<TZadVisual*>(control);
    TOKWoggetto* object = visual ? visual->Object() : nullptr;
    TOKWtesto* text = visual && visual->Page() ? visual->Page()->WorkingText() : nullptr;
    if (!object || !text) return;
    TOKWoggetto* link = nullptr;
    bool both = false;
    if (object->Kind() == dbloc) {
        // A local data component's first link field names its page.
        const std::int32_t ref = object->Rec().At<std::int32_t>(rec::db::LinksOffset);
        if (ref != -1) link = text->GetObjectByRef(ref);
        both = true;
    } else if (object->Kind() == shortObj && object->Rec().Get<rec::small::Status>() == status::small::Reference) {
        link = text->GetObjectByRef(object->Rec().Get<rec::small::Reference>());
    }
    if (!link) return;
    // Each item holds the link it follows.
    for (QAction* item : {first, both ? second : nullptr})
        if (item) {
            item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(link)));
            item->setVisible(true);
        }
}

void TMainForm::PopupDefocusFormPopup(QMenu* menu) {
    if (!menu) return;
    QObject* component = PopupComponent(*menu);
    if (!HelpMode) {
        if (menu == PopupMenuCorniceFiglia || menu == PopupMenuCornice) {
            // A page not stored yet has no number to show it alone by.
            auto* box = dynamic_cast<TOKWboxView*>(component);
            auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
            if (QAction* edit = Action("Editacornicedasola1"))
                edit->setEnabled(FeatureBuilt("pages") && !(page && (page->IsNew || !page->DocText)));
        } else if (menu == PopupMenuSemplice || menu == PopupMenuInput) {
            ShowRelatedPageItems(component);
        }
    }
    if (!component) return;
    PopupControl = component;
    // The caret of the text box being edited would blink under the menu.
    auto* widget = qobject_cast<QWidget*>(component);
    auto* box = widget ? dynamic_cast<TOKWboxView*>(widget->window()->focusWidget()) : nullptr;
    if (box && box->CaretControl()) box->CaretControl()->Show(false);
}

void TMainForm::SetLinkStates(TOKWoggetto* link, QAction* follow, QAction* remove, QAction* properties, QAction* define,
                              QAction* plugin, QAction* defineSpecial) {
    const bool linkBuilt = FeatureBuilt("link");
    for (QAction* action : {remove, properties})
        if (action) action->setEnabled(link && linkBuilt);
    if (follow) follow->setEnabled(link != nullptr);
    const bool special = link && link->Kind() == speclink;
    const bool pluginLink = link && IsPluginLink(*link);
    if (define) define->setChecked(link && !special);
    if (plugin) plugin->setChecked(pluginLink);
    if (defineSpecial) defineSpecial->setChecked(special && !pluginLink);
}

void TMainForm::Immagine2Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    auto* picture = frameSet ? qobject_cast<TZadImage*>(frameSet->ActiveControl()) : nullptr;
    if (!picture) return;
    auto* plugin = Menu("Pluginlink2");
    SetLinkStates(UpdateImageLink(*picture), Action("Seguicollegamento2"), Action("Removelink2"),
                  Action("Linkproperties3"), Action("Definiscicollegamento1"), plugin ? plugin->menuAction() : nullptr,
                  Action("Definiscicollegamentospeciale1"));
}

void TMainForm::PopupMenuImmaginePopup(QMenu* menu) {
    auto* picture = qobject_cast<TZadImage*>(PopupComponent(*menu));
    if (!HelpMode && picture) {
        auto* plugin = findChild<QMenu*>("Pluginlink2");
        SetLinkStates(UpdateImageLink(*picture), Action("Seguicollegamento2"), Action("Removelink2"),
                      Action("Linkproperties3"), Action("Definiscicollegamento1"),
                      plugin ? plugin->menuAction() : nullptr, Action("Definiscicollegamentospeciale1"));
        const bool free = picture->Object() && picture->Object()->IsFloating();
        for (const char* name : {"Primopiano2", "Sfondo2"})
            if (QAction* action = findChild<QAction*>(FromUtf8(name))) action->setVisible(free);
    }
    PopupDefocusFormPopup(menu);
}

void TMainForm::PopupMenuZonaPopup(QMenu* menu) {
    auto* zone = qobject_cast<TZadZona*>(PopupComponent(*menu));
    if (!HelpMode && zone) {
        if (QAction* last = Action("Linkultimaancora"))
            last->setEnabled(FeatureBuilt("link") && LastAnchorNumber != -1);
        auto* plugin = findChild<QMenu*>("Pluginlink2");
        SetLinkStates(zone->LinkObject, Action("SeguiCollZone"), Action("RemovelinkZone"), Action("Linkproperties2"),
                      Action("DefCollZone"), plugin ? plugin->menuAction() : nullptr, Action("DefCollSpecZone"));
    }
    PopupDefocusFormPopup(menu);
}

void TMainForm::FollowZoneLink() {
    auto* zone = qobject_cast<TZadZona*>(PopupControl.data());
    PopupControl = nullptr;
    if (HelpMode || !zone || !zone->LinkObject) return;
    const bool wasReady = Ready;
    Ready = false;
    zone->FollowLink();
    Ready = wasReady;
}

void TMainForm::Segui1Click() {
    QObject* control = PopupControl.data();
    PopupControl = nullptr;
    auto* picture = qobject_cast<TZadImage*>(control);
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!picture && frameSet) picture = qobject_cast<TZadImage*>(frameSet->ActiveControl());
    if (!picture) return;
    Ready = false;
    FollowImageLink(*picture);
    Ready = true;
}

void TMainForm::PopupPictureProperties(bool rollover) {
    // The picture the menu opened on, even when another control is active.
    QObject* control = PopupControl.data();
    if (auto* zone = qobject_cast<TZadZona*>(control)) control = zone->Image();
    auto* picture = qobject_cast<TZadImage*>(control);
    if (!picture || !picture->Object()) {
        ProprietImmag1Click(rollover);
        return;
    }
    EditPictureProperties(picture->Object(), rollover);
}

void TMainForm::PopupMenuChPagPopup() {
    if (!HelpMode) {
        QAction* item = Action("Vaiaprossimaslide1");
        if (!item) return;
        item->setEnabled(false);
        item->setText(QStringLiteral("Go to next &slide"));
        item->setData(-1);
        TOKWCustomFrameSet* frameSet = FrameSet();
        TOKWboxView* box = frameSet ? frameSet->GetActiveBox() : nullptr;
        auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
        TOKWtesto* text = page ? (page->WorkText ? page->WorkText : page->DocText) : nullptr;
        const std::int32_t next = text ? text->Rec().Get<rec::page::SlidePage>() : -1;
        TOKWoggetto* target = next >= 0 ? mainOKWset_->GetObjectAt(testoHtml, next) : nullptr;
        if (target) {
            item->setEnabled(true);
            item->setText(
                QStringLiteral("Go to next &slide (%1 @%2)").arg(ShownText(*mainOKWset_, target->GetName())).arg(next));
            item->setData(next);
        }
    }
    PopupDefocusFormPopup(PopupMenuChPag);
}

void TMainForm::Vaiaprossimaslide1Click() {
    QAction* item = Action("Vaiaprossimaslide1");
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (HelpMode || !item || !frameSet || item->data().toInt() < 0) return;
    const bool wasReady = Ready;
    Ready = false;
    ShowPageOrRefuse(item->data().toInt());
    Ready = wasReady;
}

// ---- the panel under the editor and the kept windows ----------------------------

void TMainForm::PanelSottoInsiemeCorniciResize() {
    if (!ProgramClosing && Ruler) Ruler->update();
}

void TMainForm::ReleaseFreeableWindows() {
    // Last kept first. A window may be on the call stack (a command it
    // started), so it goes once the event that runs now has ended; its
    // variable forgets it at once, so nothing reaches it meanwhile.
    for (auto entry = FreeableWindows.rbegin(); entry != FreeableWindows.rend(); ++entry) {
        try {
            if (QWidget* window = entry->window()) {
                window->hide();
                window->deleteLater();
            }
        } catch (...) {
        }
        entry->forget();
    }
    FreeableWindows.clear();
}

void TMainForm::ReleaseFreeableWindowsWhenLow() {
    if (FreeGdiResources() < 20) ReleaseFreeableWindows();
}

}  // namespace tavora
