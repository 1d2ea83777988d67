// The editor's pop-up menus: the picture, click-area, table and page-number
// menus, what they show for the control they open on, and the link states
// they share with the "&Image" menu. Link and insert commands are the main
// menu's own actions; a Qt action can sit in several menus, so each pop-up
// lists them where they belong instead of borrowing them at opening.
#include "shell/uMainForm.h"

#include "document/uOKWrecord.h"
#include "foundation/CodePage.h"
#include "platform/Environment.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"

#include <QMenu>

namespace tavora {

namespace {

bool IsPluginLink(const TOKWoggetto& link) {
    return link.Kind() == speclink && link.Rec().Get<rec::slink::Action>() == 10;
}

}  // namespace

QAction* TMainForm::PopupItem(QMenu* menu, const char* name, const char* caption, std::function<void()> handler) {
    auto* action = new QAction(QString::fromLatin1(caption), this);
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
        if (auto* sub = findChild<QMenu*>(name)) menu->addAction(sub->menuAction());
    };
    auto made = [this](const char* name) {
        auto* menu = new QMenu(this);
        menu->setObjectName(name);
        return menu;
    };
    for (const char* name : {"Definiscicollegamento1", "Definiscicollegamentospeciale1"})
        if (QAction* action = Action(name)) action->setCheckable(true);
    for (const char* name : {"Pluginlink1", "Pluginlink2"})
        if (auto* plugin = findChild<QMenu*>(name)) plugin->menuAction()->setCheckable(true);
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
    shareMenu(m, "Pluginlink2");                   // index 15
    m->addAction(quick->menuAction());             // index 16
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
    for (const auto& [name, caption] : {std::pair{"DefCollZone", "&Define link..."},
                                        std::pair{"DefCollSpecZone", "D&efine special link..."},
                                        std::pair{"Linkproperties2", "&Link properties..."},
                                        std::pair{"RemovelinkZone", "&Remove link"},
                                        std::pair{"Linkultimaancora", "Define link to last inserted anchor"}}) {
        // The link commands of an area come with the link feature.
        QAction* action = AddItem(m, name, caption, "link");
        action->setCheckable(QByteArray(name).startsWith("DefColl"));
    }
    shareMenu(m, "Pluginlink2");                   // index 11
    m->addAction(quick->menuAction());             // index 12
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

    if (!frameSet) return;
    frameSet->ObjectMenus[int(TObjectPopup::Image)] = PopupMenuImmagine;
    frameSet->ObjectMenus[int(TObjectPopup::MapZone)] = PopupMenuZona;
    if (!frameSet->MenuTable) frameSet->MenuTable = PopupMenuTabella;
    if (!frameSet->MenuTableChild) frameSet->MenuTableChild = PopupMenuTabella;
}

void TMainForm::PopupDefocusFormPopup(QMenu* menu) {
    if (!menu) return;
    if (QObject* component = PopupComponent(*menu)) PopupControl = component;
}

void TMainForm::SetLinkStates(TOKWoggetto* link, QAction* follow, QAction* remove, QAction* properties,
                              QAction* define, QAction* plugin, QAction* defineSpecial) {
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

void TMainForm::PopupMenuImmaginePopup(QMenu* menu) {
    auto* picture = qobject_cast<TZadImage*>(PopupComponent(*menu));
    if (!HelpMode && picture) {
        auto* plugin = findChild<QMenu*>("Pluginlink2");
        SetLinkStates(UpdateImageLink(*picture), Action("Seguicollegamento2"), Action("Removelink2"),
                      Action("Linkproperties3"), Action("Definiscicollegamento1"), plugin ? plugin->menuAction() : nullptr,
                      Action("Definiscicollegamentospeciale1"));
        const bool free = picture->Object() && picture->Object()->IsFloating();
        for (const char* name : {"Primopiano2", "Sfondo2"})
            if (QAction* action = findChild<QAction*>(name)) action->setVisible(free);
    }
    PopupDefocusFormPopup(menu);
}

void TMainForm::PopupMenuZonaPopup(QMenu* menu) {
    auto* zone = qobject_cast<TZadZona*>(PopupComponent(*menu));
    if (!HelpMode && zone) {
        if (QAction* last = Action("Linkultimaancora")) last->setEnabled(FeatureBuilt("link") && LastAnchorNumber != -1);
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
            item->setText(QStringLiteral("Go to next &slide (%1 @%2)").arg(ToUnicode(target->GetName(), CurrentEnvironment().codePage)).arg(next));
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

}  // namespace tavora
