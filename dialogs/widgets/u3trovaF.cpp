/*
 * Runs the search and replace window, which works on the main hypertext or, when PanelContext says
 * so, on the editor of an owning panel. Showing it picks the target frame set, the options section
 * and the visible controls. Search and replace commands turn the check boxes into flags, look for
 * the word in the target, and go on to further pages or to the owner's next object. running_ keeps
 * one long command from starting inside another, and a QPointer tells such a command whether the
 * window was destroyed meanwhile. Both replace-all commands share ReplaceAllInText, which adds to
 * replaced_.
 */
#include "dialogs/widgets/u3trovaF.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QCoreApplication>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uDocText.h"
#include "document/uOKWrecord.h"
#include "document/uOKWsearch.h"
#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "document/widgets/uOKWListView.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Memory.h"
#include "platform/Messages.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// NoInsert leaves the drop-down list to AddToHistory, so a term enters it when it is searched for
// and not merely typed.
QComboBox* TermCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(180);
    return combo;
}

// Runs `f` when Enter is pressed in the widget; the key is used up.
class TEnterKey : public QObject {
public:
    // The filter is a child of the widget it watches and is deleted with it, which is why the
    // callers keep no pointer to it.
    TEnterKey(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Both the main Enter key and the one on the number pad count. Returning true for them
        // also keeps the dialog from pressing its default button.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        f_();
        return true;
    }

private:
    std::function<void()> f_;
};

// A button disabled for the length of a run, enabled again however it ends
// (while the window still exists).
class TDisabled {
public:
    // Null entries are skipped. The destructor enables every button it holds without looking at
    // its earlier state, so a button that should stay disabled must not be given here.
    explicit TDisabled(std::initializer_list<QPushButton*> buttons) {
        for (QPushButton* b : buttons)
            if (b) {
                buttons_.emplace_back(b);
                b->setEnabled(false);
            }
    }
    ~TDisabled() {
        for (auto& b : buttons_)
            if (b) b->setEnabled(true);
    }

private:
    // Guarded pointers: a button destroyed with the window during the run reads as null and is
    // passed over.
    std::vector<QPointer<QPushButton>> buttons_;
};

}  // namespace

TFcerca::TFcerca(QWidget* parent) : TKeptDialog(parent, "Fcerca") {
    setWindowTitle("Search:");
    // The document stays usable while the window is open, so its state may change between two
    // commands. Activated brings the tabs up to date each time the window is entered.
    setModal(false);
    auto* top = new QVBoxLayout(this);

    PanelTit = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(PanelTit);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    LabelTit = new QLabel(PanelTit);
    LabelTit->setObjectName("LabelTit");
    titleLayout->addWidget(LabelTit);
    PanelTit->hide();
    top->addWidget(PanelTit);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");
    top->addWidget(Tabs, 1);

    // ---- "Page for keyword"
    TSkey = new QWidget;
    TSkey->setObjectName("TSkey");
    {
        auto* l = new QVBoxLayout(TSkey);
        l->addWidget(new QLabel("Search by keyword:", TSkey));
        EpageSearch = new QLineEdit(TSkey);
        EpageSearch->setObjectName("EpageSearch");
        l->addWidget(EpageSearch);
        l->addWidget(new QLabel("Available keywords:", TSkey));
        // Shown links this list to the hypertext. The two page lists stay unlinked until
        // KeywordClick or BAllMeetingClick first needs them.
        OKWListViewKW = new TOKWListView(TSkey);
        OKWListViewKW->setObjectName("OKWListViewKW");
        OKWListViewKW->SetObjects(keyword);
        OKWListViewKW->SetReadOnly(true);
        OKWListViewKW->setSelectionMode(QAbstractItemView::SingleSelection);
        l->addWidget(OKWListViewKW, 1);
        LabelPag = new QLabel("Pages containing selected keyword:", TSkey);
        LabelPag->setObjectName("LabelPag");
        l->addWidget(LabelPag);
        OKWListViewPag = new TOKWListView(TSkey);
        OKWListViewPag->setObjectName("OKWListViewPag");
        OKWListViewPag->SetObjects(testoHtml);
        OKWListViewPag->SetReadOnly(true);
        l->addWidget(OKWListViewPag, 1);
    }
    Tabs->addTab(TSkey, "Page for keyword");

    // ---- "Word"
    TSparola = new QWidget;
    TSparola->setObjectName("TSparola");
    {
        auto* l = new QVBoxLayout(TSparola);
        l->addWidget(new QLabel("Search word (from cursor pos):", TSparola));
        auto* row = new QHBoxLayout;
        Eterm1 = TermCombo(TSparola, "Eterm1");
        row->addWidget(Eterm1, 1);
        Bcancel = PropButton(TSparola, "Bcancel", "<");
        Bcancel->setToolTip("Reset");
        row->addWidget(Bcancel);
        l->addLayout(row);
        // By the labels the terms read: first and second, or third and fourth. The last three
        // share one panel so that ApplyContext can hide them together when searching in a panel.
        PanelOperators = new QWidget(TSparola);
        auto* ops = new QGridLayout(PanelOperators);
        ops->setContentsMargins(0, 0, 0, 0);
        Eterm2 = TermCombo(PanelOperators, "Eterm2");
        Eterm3 = TermCombo(PanelOperators, "Eterm3");
        Eterm4 = TermCombo(PanelOperators, "Eterm4");
        ops->addWidget(new QLabel("and:", PanelOperators), 0, 0);
        ops->addWidget(Eterm2, 0, 1);
        ops->addWidget(new QLabel("Or:", PanelOperators), 1, 0);
        ops->addWidget(Eterm3, 1, 1);
        ops->addWidget(new QLabel("and:", PanelOperators), 2, 0);
        ops->addWidget(Eterm4, 2, 1);
        l->addWidget(PanelOperators);
        auto* buttons = new QHBoxLayout;
        BCNellaPagina = PropButton(TSparola, "BCNellaPagina", searchtext::SearchInPage);
        BContinuaNellOndixtesto = PropButton(TSparola, "BContinuaNellOndixtesto", "In &hypertext  F4");
        BAllHtml = PropButton(TSparola, "BAllHtml", "&All F4");
        for (QPushButton* b : {BCNellaPagina, BContinuaNellOndixtesto, BAllHtml}) buttons->addWidget(b);
        l->addLayout(buttons);
        CBcaps1 = PropCheck(TSparola, "CBcaps1", "ignore caps");
        CBcomp1 = PropCheck(TSparola, "CBcomp1", "whole word only");
        l->addWidget(CBcaps1);
        l->addWidget(CBcomp1);
        BAllMeeting = PropButton(TSparola, "BAllMeeting", "All pages that meet criteria");
        BAllMeeting->setToolTip("Search");
        l->addWidget(BAllMeeting);
        OKWListViewPagPar = new TOKWListView(TSparola);
        OKWListViewPagPar->setObjectName("OKWListViewPagPar");
        OKWListViewPagPar->SetObjects(testoHtml);
        OKWListViewPagPar->SetReadOnly(true);
        l->addWidget(OKWListViewPagPar, 1);
    }
    Tabs->addTab(TSparola, "Word");

    // ---- "Replace"
    TSsost = new QWidget;
    TSsost->setObjectName("TSsost");
    {
        auto* l = new QVBoxLayout(TSsost);
        l->addWidget(new QLabel("Search word:", TSsost));
        EsostSrc = TermCombo(TSsost, "EsostSrc");
        l->addWidget(EsostSrc);
        l->addWidget(new QLabel("Replace with:", TSsost));
        EsostDest = TermCombo(TSsost, "EsostDest");
        l->addWidget(EsostDest);
        auto* buttons = new QGridLayout;
        Bcerca2 = PropButton(TSsost, "Bcerca2", "&Search");
        Bsost = PropButton(TSsost, "Bsost", "Search/&Replace  F3");
        BsostTutte = PropButton(TSsost, "BsostTutte", "Replace &all in page");
        BSostTutteOndixtesto = PropButton(TSsost, "BSostTutteOndixtesto", "All in &hypertext");
        BSostAllHtml = PropButton(TSsost, "BSostAllHtml", "&All F4");
        buttons->addWidget(Bcerca2, 0, 0);
        buttons->addWidget(Bsost, 0, 1);
        buttons->addWidget(BsostTutte, 1, 0);
        buttons->addWidget(BSostTutteOndixtesto, 1, 1);
        buttons->addWidget(BSostAllHtml, 2, 1);
        l->addLayout(buttons);
        CBconferma = PropCheck(TSsost, "CBconferma", "ask confirmation to replace one");
        CBconfT = PropCheck(TSsost, "CBconfT", "ask confirmation to replace all");
        CBcaps = PropCheck(TSsost, "CBcaps", "ignore caps");
        CBcomp = PropCheck(TSsost, "CBcomp", "whole word only");
        for (QCheckBox* b : {CBconferma, CBconfT, CBcaps, CBcomp}) l->addWidget(b);
        RGparti = new TRadioGroup(TSsost, "RGparti", "Start from:");
        RGparti->AddItem("Page 0");
        RGparti->AddItem("present page");
        // The present page is the default, kept when LoadOptions finds no stored number.
        RGparti->SetItemIndex(1);
        l->addWidget(RGparti);
        l->addStretch(1);
    }
    Tabs->addTab(TSsost, "Replace");

    // ---- wiring
    connect(BCNellaPagina, &QPushButton::clicked, this, &TFcerca::BCNellaPaginaClick);
    connect(BContinuaNellOndixtesto, &QPushButton::clicked, this, &TFcerca::BContinuaNellOndixtestoClick);
    // One command with two buttons: ApplyContext shows one or the other, and the handler asks
    // PanelContext which way to go. The two replace-all buttons are paired in the same way.
    connect(BAllHtml, &QPushButton::clicked, this, &TFcerca::BContinuaNellOndixtestoClick);
    connect(BAllMeeting, &QPushButton::clicked, this, &TFcerca::BAllMeetingClick);
    connect(Bcancel, &QPushButton::clicked, this, &TFcerca::BcancelClick);
    connect(Bsost, &QPushButton::clicked, this, &TFcerca::BsostClick);
    connect(Bcerca2, &QPushButton::clicked, this, &TFcerca::Bcerca2Click);
    connect(BsostTutte, &QPushButton::clicked, this, &TFcerca::BsostTutteClick);
    connect(BSostTutteOndixtesto, &QPushButton::clicked, this, &TFcerca::BSostTutteOndixtestoClick);
    connect(BSostAllHtml, &QPushButton::clicked, this, &TFcerca::BSostTutteOndixtestoClick);
    // Each of these options has a box on two tabs. The four connections keep both boxes of a pair
    // equal, so the commands need to read just one of them.
    connect(CBcaps, &QCheckBox::toggled, this, [this] { SyncBoxes(CBcaps, CBcaps1); });
    connect(CBcaps1, &QCheckBox::toggled, this, [this] { SyncBoxes(CBcaps1, CBcaps); });
    connect(CBcomp, &QCheckBox::toggled, this, [this] { SyncBoxes(CBcomp, CBcomp1); });
    connect(CBcomp1, &QCheckBox::toggled, this, [this] { SyncBoxes(CBcomp1, CBcomp); });
    for (QComboBox* term : {Eterm1, Eterm2, Eterm3, Eterm4, EsostSrc, EsostDest})
        connect(term, &QComboBox::editTextChanged, this, [this, term] { TermEdited(term); });
    new TEnterKey(EpageSearch, [this] { KeywordReturn(); });
    new TEnterKey(Eterm1, [this] { BCNellaPaginaClick(); });
    new TEnterKey(EsostSrc, [this] { EsostDest->setFocus(); });
    new TEnterKey(EsostDest, [this] { BsostClick(); });
    OKWListViewKW->OnClick = [this](QObject*) { KeywordClick(); };
    connect(OKWListViewKW, &QTreeWidget::itemClicked, this, [this] { KeywordClick(); });
    // A page passes when one of its keyword slots holds the chosen index. Slots are four bytes
    // wide, so slot 2 is read 8 bytes after the first. With no keyword chosen, -1, every object is
    // refused.
    OKWListViewPag->OnFilter = [this](QObject*, TOKWoggetto& object, bool& accept) {
        accept = false;
        if (ChosenKeyword < 0 || object.Kind() != testoHtml || object.IsFree()) return;
        for (int i = 0; i < rec::page::KeywordSlots; ++i)
            if (object.Rec().At<std::int32_t>(rec::page::KeywordsOffset + 4 * std::size_t(i)) == ChosenKeyword)
                accept = true;
    };
    OKWListViewPagPar->OnFilter = [this](QObject*, TOKWoggetto& object, bool& accept) {
        // The terms are read from the fields for each object, but the flags are those
        // ApplySearchOptions last set; it must therefore run before the list is filled.
        const TSearchTerms terms{Bytes(Eterm1), Bytes(Eterm2), Bytes(Eterm3), Bytes(Eterm4)};
        accept = !PageCriterion(&object, terms, SearchFlags).empty();
    };
    for (TOKWListView* list : {OKWListViewPag, OKWListViewPagPar})
        connect(list, &QTreeWidget::itemClicked, this, [this, list] { PageListClick(list); });
    connect(Tabs, &QTabWidget::currentChanged, this, [this] {
        QWidget* page = Tabs->currentWidget();
        if (page == TSkey)
            EpageSearch->setFocus();
        else if (page == TSparola)
            Eterm1->setFocus();
        else if (page == TSsost)
            EsostSrc->setFocus();
    });

    // The window's own keys: F3 and F4 wherever the focus is inside it.
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3->setContext(Qt::WindowShortcut);
    connect(f3, &QShortcut::activated, this, &TFcerca::KeyF3);
    auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), this);
    f4->setContext(Qt::WindowShortcut);
    connect(f4, &QShortcut::activated, this, &TFcerca::KeyF4);

    BAllHtml->hide();
    BSostAllHtml->hide();
    RestoreFormPlace(*this, "Fcerca");
}

TFcerca::~TFcerca() {
    // The lists are child widgets and are destroyed by the base class, after this class's own
    // fields are gone, while their filters use those fields. Unlinking them here ends their tie to
    // the hypertext first.
    for (TOKWListView* list : {OKWListViewKW, OKWListViewPag, OKWListViewPagPar}) list->SetLinkedOKWset(nullptr);
}

// Asked of the host each time and not stored, so the window follows the host when another
// hypertext becomes the main one.
TOKWset* TFcerca::Set() const { return DialogHost().MainHypertext(); }

// A missing target counts as read-only. Code that runs only when this is false may therefore use
// TargetFrameSet without testing it.
bool TFcerca::ReadOnlyTarget() const { return !TargetFrameSet || TargetFrameSet->IsReadOnly(); }

bool TFcerca::TargetShowsText() const { return TargetFrameSet && TargetFrameSet->MainPageNumber() >= 0; }

// Turns what was typed into the bytes used for searching the document. The main hypertext decides
// the conversion in a panel too.
std::string TFcerca::Bytes(const QComboBox* combo) const {
    return DocumentBytes(DialogHost().MainHypertext(), combo->currentText());
}

void TFcerca::SetStatus(const std::string& text) {
    // In a panel the main window's status line is left alone. The outcome of a page search is then
    // seen only in the caption of its button.
    if (!PanelContext()) DialogHost().SetStatusText(text);
}

void TFcerca::SetReady(bool ready) {
    if (!PanelContext()) DialogHost().SetReady(ready);
}

void TFcerca::SetPageButtonCaption(const char* caption) { BCNellaPagina->setText(FromUtf8(caption)); }

void TFcerca::SyncBoxes(QCheckBox* from, QCheckBox* to) {
    // Setting the partner box fires its toggled signal, which comes back here with the roles
    // swapped; the flag stops it at that point.
    if (syncing_) return;
    syncing_ = true;
    to->setChecked(from->isChecked());
    syncing_ = false;
}

void TFcerca::AddToHistory(QComboBox* combo) {
    const QString text = combo->currentText();
    if (text.isEmpty()) return;
    // The comparison ignores case, so "Word" is not added when "word" is already listed. The first
    // spelling stays in the list.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return;
    combo->addItem(text);
    // Makes sure the field still shows the searched text after the list has grown.
    combo->setCurrentText(text);
}

void TFcerca::ShowTitleStrip(const QString& text) { LabelTit->setText(text); }

// Keeps the terms filled from the front. A letter typed into the empty fourth field while the
// first is empty appears in the first, which takes the focus, and the fourth is emptied again. The
// title strip follows each edit, even when nothing moves.
void TFcerca::TermEdited(QComboBox* source) {
    ShowTitleStrip(source->currentText());
    // While the drop-down list is open the text may change just by moving through it, and no text
    // is shifted between fields then.
    if (source->view() && source->view()->isVisible()) return;
    const QString text = source->currentText();
    if (text.isEmpty()) return;
    if ((source == Eterm2 || source == Eterm3) && Eterm1->currentText().isEmpty()) {
        // Emptying the field would otherwise fire editTextChanged and come back here as a new
        // edit.
        QSignalBlocker block(source);
        source->setCurrentText(QString());
        Eterm1->setCurrentText(text);
        Eterm1->setFocus();
        // Puts the caret after the moved text, so the user's next letter continues the word.
        if (Eterm1->lineEdit()) Eterm1->lineEdit()->end(false);
    } else if (source == Eterm4) {
        bool moved = false;
        if (Eterm1->currentText().isEmpty()) {
            Eterm1->setCurrentText(text);
            Eterm1->setFocus();
            moved = true;
        } else if (!Eterm1->hasFocus() && Eterm3->currentText().isEmpty()) {
            Eterm3->setCurrentText(text);
            moved = true;
        }
        if (moved) {
            QSignalBlocker block(source);
            source->setCurrentText(QString());
        }
    }
}

// ---- options ----

void TFcerca::LoadOptions() {
    const std::string start = ReadProgramString(OptionsSection, "startFrom");
    bool ok = false;
    const int index = FromUtf8(start).toInt(&ok);
    // A missing or unreadable value leaves the choice as it is; toInt reports failure for an empty
    // string as well.
    if (ok) RGparti->SetItemIndex(index);
    const auto flag = [this](const char* name, QCheckBox* box) {
        const std::string value = ReadProgramString(OptionsSection, name);
        // Only "1" and "0" count. Anything else, a value never stored included, leaves the box
        // alone.
        if (value == "1")
            box->setChecked(true);
        else if (value == "0")
            box->setChecked(false);
    };
    flag("wholeword", CBcomp);
    flag("ignorecaps", CBcaps);
    flag("conf1", CBconferma);
    flag("confAll", CBconfT);
    // Set directly, because a box that already had the loaded state fires no toggled signal and
    // would not be mirrored.
    CBcaps1->setChecked(CBcaps->isChecked());
    CBcomp1->setChecked(CBcomp->isChecked());
}

// Writes one box of each mirrored pair, into the section Shown chose, so panel and main window
// keep separate settings. Closing can reach this twice, through closeEvent and done, which just
// writes the same values again.
void TFcerca::SaveOptions() {
    const auto flag = [](QCheckBox* box) { return std::string(box->isChecked() ? "1" : "0"); };
    WriteProgramString(OptionsSection, "wholeword", flag(CBcomp));
    WriteProgramString(OptionsSection, "ignorecaps", flag(CBcaps));
    WriteProgramString(OptionsSection, "conf1", flag(CBconferma));
    WriteProgramString(OptionsSection, "confAll", flag(CBconfT));
    WriteProgramString(OptionsSection, "startFrom", std::to_string(RGparti->ItemIndex()));
}

// Ticking a box changes no flags by itself, so a command has to call this before it searches. The
// flags are also copied into the target, from where the replace loops read them.
void TFcerca::ApplySearchOptions() {
    SearchFlags = 0;
    if (CBcomp->isChecked()) SearchFlags |= SearchBit(stWholeWord);
    // The box and the flag are opposites: an unticked "ignore caps" sets the match-case bit. With
    // both boxes ticked the result is the whole-word bit alone.
    if (!CBcaps->isChecked()) SearchFlags |= SearchBit(stMatchCase);
    if (TargetFrameSet) TargetFrameSet->Search = SearchFlags;
}

// ---- showing ----

void TFcerca::ApplyContext() {
    const bool panel = PanelContext();
    const int keyTab = Tabs->indexOf(TSkey);
    // Keywords belong to the main hypertext, so their tab is hidden when the window works for a
    // panel.
    Tabs->setTabVisible(keyTab, !panel);
    // The casts give the list a single element type, which a braced list in a loop needs.
    for (QWidget* w : {static_cast<QWidget*>(BSostTutteOndixtesto), static_cast<QWidget*>(RGparti),
                       static_cast<QWidget*>(BContinuaNellOndixtesto), static_cast<QWidget*>(BAllMeeting),
                       static_cast<QWidget*>(OKWListViewPagPar), PanelOperators})
        w->setVisible(!panel);
    BAllHtml->setVisible(panel);
    BSostAllHtml->setVisible(panel);
}

void TFcerca::Shown() {
    if (TOKWset* set = Set(); set && set->GetFontCharSet() != 1) {
        PanelTit->show();
        QFont font = LabelTit->font();
        LabelTit->setFont(font);
    } else {
        PanelTit->hide();
    }
    ApplyContext();
    if (PanelContext()) {
        TargetFrameSet = OwnerPanel->EditorFrameSet();
        OptionsSection = "wfinds";
        // Replace stays in front if it was there. Any other tab gives way to Word, since the
        // keyword tab is hidden in a panel.
        if (Tabs->currentWidget() == TSsost) {
            EsostSrc->setFocus();
        } else {
            Tabs->setCurrentWidget(TSparola);
            Eterm1->setFocus();
        }
    } else {
        OptionsSection = "finds";
        TargetFrameSet = DialogHost().Editor();
        if (Tabs->currentWidget() == TSkey)
            EpageSearch->setFocus();
        else if (Tabs->currentWidget() == TSparola)
            Eterm1->setFocus();
        // Linking is for a hypertext the list does not have yet. For the same one a reload is
        // enough to pick up keywords changed while the window was hidden.
        if (OKWListViewKW->LinkedOKWset() != Set())
            OKWListViewKW->SetLinkedOKWset(Set());
        else
            OKWListViewKW->Reload();
    }
    // Has to come after the branches above, which set the section the options are read from.
    LoadOptions();
    Activated();
}

void TFcerca::changeEvent(QEvent* event) {
    TKeptDialog::changeEvent(event);
    // Leaving the window resets the page search, because the user may move the caret or change the
    // page before coming back; the button then offers a fresh search again.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Activated();
        else
            ResetPageSearch();
    }
}

void TFcerca::Activated() {
    if (!PanelContext()) {
        if (!TargetFrameSet) TargetFrameSet = DialogHost().Editor();
        const int replaceTab = Tabs->indexOf(TSsost);
        const bool readOnly = ReadOnlyTarget();
        // Moves off the Replace tab before the tab is hidden, so the current tab is one the user
        // can see.
        if (readOnly && Tabs->currentWidget() == TSsost) Tabs->setCurrentWidget(TSparola);
        Tabs->setTabVisible(replaceTab, !readOnly);
    }
    SetPageButtonCaption(searchtext::SearchInPage);
    BCNellaPagina->setEnabled(true);
}

void TFcerca::closeEvent(QCloseEvent* event) {
    SaveOptions();
    TKeptDialog::closeEvent(event);
}

void TFcerca::done(int result) {
    SaveOptions();
    TKeptDialog::done(result);
}

void TFcerca::ResetPageSearch() {
    SetPageButtonCaption(searchtext::SearchInPage);
    BCNellaPagina->setEnabled(true);
    // Only brings the Replace tab back for a target that can be edited. Hiding it is left to
    // Activated.
    if (!PanelContext() && !ReadOnlyTarget()) Tabs->setTabVisible(Tabs->indexOf(TSsost), true);
}

void TFcerca::ReloadKeywords() {
    if (PanelContext()) return;
    OKWListViewKW->SetLinkedOKWset(Set());
    // The old index may mean nothing in the newly linked hypertext. With -1 the page filter
    // accepts no page until a keyword is chosen, and both page lists stay unlinked until then or
    // until the next search.
    ChosenKeyword = -1;
    OKWListViewPag->SetLinkedOKWset(nullptr);
    OKWListViewPagPar->SetLinkedOKWset(nullptr);
}

void TFcerca::ApplyStayOnTop(bool onTop) {
    // Qt hides a window whose flags change, so the window ends up hidden in any case, and the
    // caller has to show it again.
    hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TFcerca::BcancelClick() {
    // Each field is emptied in turn. TermEdited returns on empty text, so emptying the first does
    // not pull the others forward.
    for (QComboBox* term : {Eterm1, Eterm2, Eterm3, Eterm4}) term->setCurrentText(QString());
}

// ---- searching ----

void TFcerca::CallContinue(bool& done) {
    // The owner says when nothing is left; without an owner's step nothing is.
    done = !OnContinue;
    // With an owner's step done starts as false, so a step that leaves it untouched means that
    // there may be more to come.
    if (OnContinue) OnContinue(this, done);
}

void TFcerca::BCNellaPaginaClick() {
    const std::string word = Bytes(Eterm1);
    // Enter and F3 come here without going through the button, so its enabled state is tested by
    // hand. running_ also stops a second start while events are handled during a search.
    if (word.empty() || !BCNellaPagina->isEnabled() || running_) return;
    // Becomes null if the window is destroyed during the search. It lives on the stack, so it can
    // still be read then, when no field may be touched.
    QPointer<TFcerca> alive(this);
    running_ = true;
    ApplySearchOptions();
    AddToHistory(Eterm1);
    SetReady(false);
    SetStatus("");
    BCNellaPagina->setEnabled(false);
    // A panel showing no text has nothing to search, so its owner is asked for the next object.
    // One step is taken for each press, and what the owner puts in done is not used.
    if (PanelContext() && !TargetShowsText()) {
        bool done = true;
        CallContinue(done);
    } else if (TargetFrameSet) {
        if (TargetFrameSet->FindNext(word)) {
            SetPageButtonCaption(searchtext::ContinueInPage);
        } else {
            // With the caret back at the start of the text, the next press searches the page again
            // from the top.
            TargetFrameSet->GoToTextStart();
            SetPageButtonCaption(searchtext::PageSearchComplete);
            SetStatus(searchtext::PageSearchComplete);
        }
    }
    // Everything below uses fields of the window, so a destroyed window has to leave here.
    if (!alive) return;
    BCNellaPagina->setEnabled(true);
    SetReady(true);
    running_ = false;
}

void TFcerca::BContinuaNellOndixtestoClick() {
    if (Bytes(Eterm1).empty() || running_) return;
    QPointer<TFcerca> alive(this);
    running_ = true;
    {
        // The inner block makes the buttons usable again before running_ is lowered. The object
        // keeps its own guarded pointers, so it can end safely even if the window has been
        // destroyed.
        TDisabled off{BContinuaNellOndixtesto, BAllHtml};
        if (PanelContext())
            ContinueInOwner();
        else
            SearchFollowingPages();
    }
    if (alive) running_ = false;
}

void TFcerca::SearchFollowingPages() {
    ApplySearchOptions();
    SetReady(false);
    SetStatus("");
    for (QComboBox* term : {Eterm1, Eterm2, Eterm3, Eterm4}) AddToHistory(term);
    TOKWset* set = Set();
    TOKWCustomFrameSet* editor = TargetFrameSet;
    if (set && editor) {
        const TSearchTerms terms{Bytes(Eterm1), Bytes(Eterm2), Bytes(Eterm3), Bytes(Eterm4)};
        std::string term;
        // Gives the number of the page to show and, in term, the word to look for on it. A
        // negative number means that no further page meets the terms.
        const std::int32_t page = NextPageMeeting(*set, editor->MainPageNumber(), terms, SearchFlags, term);
        if (page >= 0) {
            editor->SetMainPageNumber(page);
            // When this first try finds nothing, the nested frames are hidden, the editor is
            // repainted and FindFirst makes a second try.
            if (!editor->FindFirstInMainPage(term)) {
                DialogHost().HideNestedFrames();
                editor->update();
                editor->FindFirst(term);
            }
        } else {
            // Going back to page 0 lets the next press start a new round through the hypertext.
            editor->SetMainPageNumber(0);
            SetStatus(searchtext::HypertextSearchComplete);
        }
    }
    SetPageButtonCaption(searchtext::SearchInPage);
    SetReady(true);
}

void TFcerca::ContinueInOwner() {
    // The owner loads its next object synchronously; no events are pumped in
    // between, so neither the window nor the panel can go away under the
    // walk.
    const std::string word = Bytes(Eterm1);
    ApplySearchOptions();
    AddToHistory(Eterm1);
    bool done = false;
    // With no text shown there is nothing to search yet, so the owner loads an object first. If it
    // has none left, done ends the walk before it begins.
    if (!TargetShowsText() && OnContinue) CallContinue(done);
    // Say object A is shown without the word and B holds it: FindNext fails in A, CallContinue
    // loads B, FindNext succeeds and the loop ends with the place in B selected. It also ends when
    // the owner sets done, or after the first object when there is no owner's step.
    while (!done) {
        try {
            if (TargetShowsText() && TargetFrameSet->FindNext(word)) break;
            if (!OnContinue) break;
            CallContinue(done);
        } catch (...) {
            // A turn that failed counts as a turn that found nothing.
            if (!OnContinue) break;
            // Asks for the next object, so that one which could not be loaded or searched does not
            // end the walk.
            CallContinue(done);
        }
    }
}

void TFcerca::BAllMeetingClick() {
    if (PanelContext()) return;
    // Must come before the list is filled below, because the list's filter reads SearchFlags.
    ApplySearchOptions();
    for (QComboBox* term : {Eterm1, Eterm2, Eterm3, Eterm4}) AddToHistory(term);
    if (OKWListViewPagPar->LinkedOKWset() != Set())
        OKWListViewPagPar->SetLinkedOKWset(Set());
    else
        OKWListViewPagPar->Reload();
}

void TFcerca::PageListClick(TOKWListView* list) {
    TOKWoggetto* page = list->GetSelectedObject();
    TOKWCustomFrameSet* editor = TargetFrameSet ? TargetFrameSet : DialogHost().Editor();
    if (!page || !editor || page->Kind() != testoHtml) return;
    editor->SetMainPageNumber(page->Index());
    // A page from the keyword list is just shown. Only the results of a word search go on to
    // select the word.
    if (list != OKWListViewPagPar) return;
    ApplySearchOptions();
    // A page may be listed for either pair of terms. If the first term is not on it, the third,
    // which opens the second pair, is tried.
    if (!editor->FindFirstInMainPage(Bytes(Eterm1))) editor->FindFirstInMainPage(Bytes(Eterm3));
}

void TFcerca::KeywordReturn() {
    if (PanelContext()) return;
    if (OKWListViewKW->topLevelItemCount() == 0) {
        ShowInfo(searchtext::NoKeywords);
        return;
    }
    const QString typed = EpageSearch->text();
    // Cleared first, so that a text matching no keyword does not leave the earlier one selected
    // for KeywordClick to act on.
    OKWListViewKW->clearSelection();
    for (int i = 0; i < OKWListViewKW->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = OKWListViewKW->topLevelItem(i);
        // The first keyword in list order that begins with the typed text wins, ignoring case:
        // "ca" finds "Cart". An empty text matches the first item, since every string starts with
        // an empty one.
        if (item->text(0).startsWith(typed, Qt::CaseInsensitive)) {
            item->setSelected(true);
            OKWListViewKW->setCurrentItem(item);
            OKWListViewKW->scrollToItem(item);
            break;
        }
    }
    KeywordClick();
}

void TFcerca::KeywordClick() {
    TOKWoggetto* word = OKWListViewKW->GetSelectedObject();
    if (!word) return;
    const QString caption = OKWListViewKW->SelectedItem() ? OKWListViewKW->SelectedItem()->text(0) : QString();
    LabelPag->setText("Pages containing \"" + caption + "\"");
    // Page records store keywords by this index. It has to be set before the list below is filled,
    // because the filter compares each slot with it.
    ChosenKeyword = IdIndex(word->GetId());
    // The document as it is in the window: the page shown gives its edits
    // (its keywords among them) to the hypertext first.
    DialogHost().CommitPage();
    if (OKWListViewPag->LinkedOKWset() != Set())
        OKWListViewPag->SetLinkedOKWset(Set());
    else
        OKWListViewPag->Reload();
}

// ---- replacing ----

bool TFcerca::ReplaceSelection(const std::string& replacement) {
    TOKWTextAttributes* attributes = TargetFrameSet ? TargetFrameSet->GetTextAttributes() : nullptr;
    // False covers both having no text to act on and a replacement that was refused. Callers
    // report either as a place that could not be replaced.
    return attributes && attributes->ReplaceSelection(replacement);
}

void TFcerca::BsostClick() {
    const std::string word = Bytes(EsostSrc);
    if (word.empty() || !Bsost->isEnabled() || running_) return;
    QPointer<TFcerca> alive(this);
    running_ = true;
    ApplySearchOptions();
    AddToHistory(EsostSrc);
    AddToHistory(EsostDest);
    SetStatus("");
    {
        TDisabled off{Bsost};
        if (!ReadOnlyTarget()) {
            SetReady(false);
            const std::string replacement = Bytes(EsostDest);
            if (TargetFrameSet->FindNext(word)) {
                // The question comes first and the replacement only after a yes. Declining is not
                // reported: the place stays selected, and the next press goes on to the one after
                // it. The report is for a replacement that was tried and failed.
                if ((!CBconferma->isChecked() ||
                     AskYesNo("Replace " + word + " (-> " + replacement + ") ?") == idYes) &&
                    !ReplaceSelection(replacement))
                    SetStatus(searchtext::ReplaceStuckReport(word, 0));
            } else {
                SetStatus(searchtext::PageReplaceComplete);
            }
            SetReady(true);
        }
    }
    if (alive) running_ = false;
}

void TFcerca::Bcerca2Click() {
    ApplySearchOptions();
    SetStatus("");
    SetReady(false);
    if (!ReadOnlyTarget()) TargetFrameSet->FindNext(Bytes(EsostSrc));
    SetReady(true);
}

namespace {

std::string Replacements(std::int32_t replaced) {
    return std::to_string(replaced) + (replaced == 1 ? " replacement" : " replacements");
}

}  // namespace

// For 3 replacements from page 2 the text after the opening words reads "3 replacements, pages 2
// to the last; pages 0 to 1 not searched (Start from: Page 0)." A run from page 0 leaves the page
// part out. stoppedOn is used only for a cancelled run, which returns early.
std::string searchtext::HypertextReplaceReport(std::int32_t replaced, std::int32_t firstPage, std::int32_t stoppedOn,
                                               bool cancelled, bool leftBeforeCaret) {
    const std::string count = Replacements(replaced);
    if (cancelled) return "Hypertext replace cancelled on page " + std::to_string(stoppedOn) + ": " + count + ".";
    std::string report = std::string(HypertextReplaceComplete) + ": " + count;
    // Starting from the present page leaves the pages before it as they are:
    // the user is told, not left to believe the whole hypertext was done.
    if (firstPage > 0)
        report += ", pages " + std::to_string(firstPage) + " to the last; pages 0 to " + std::to_string(firstPage - 1) +
                  " not searched (Start from: Page 0)";
    // Named separately because the start page was searched from the caret only. A negative first
    // page is shown as 0.
    if (leftBeforeCaret)
        report += "; page " + std::to_string(std::max(firstPage, 0)) + " still holds the word before the caret";
    return report + ".";
}

// For 5 replacements from page 0 stopped on page 12 it says that they are kept, that pages 0 to 12
// are done and that later ones were not searched. This holds because a run tests for Stop only
// after finishing a page.
std::string searchtext::HypertextReplaceStoppedReport(std::int32_t replaced, std::int32_t firstPage,
                                                      std::int32_t stoppedOn) {
    return "Hypertext replace stopped after page " + std::to_string(stoppedOn) + ": " + Replacements(replaced) +
           " kept, pages " + std::to_string(std::max(firstPage, 0)) + " to " + std::to_string(stoppedOn) +
           " done; the pages after it not searched.";
}

// Only leaves a mark. The run reads it after each page, so the page being worked on is always
// completed.
void TFcerca::StopRun() { stopRequested_ = true; }

// ---- the progress of a long run ----

TFcerca::TRunProgress::TRunProgress(QWidget* parent, std::int32_t pages, std::function<void()> stop)
    : parent_(parent), pages_(pages), stop_(std::move(stop)), startMs_(CurrentClock().NowMs()) {}

TFcerca::TRunProgress::~TRunProgress() = default;

void TFcerca::TRunProgress::Show(std::int32_t page, std::int32_t replaced) {
    // A run that ends within a second shows nothing; a longer one shows
    // where it is and can be stopped. The dialog is modal: while it lets
    // events through, nothing but Stop reaches the document.
    // It is brought up to date ten times a second, not at every page: each
    // time lets the window's events run, and the main window, laid out
    // again for each page shown, leaves work there that only the end of
    // the command can take away; going through it at every page made a run
    // over thousands of pages slow down as it went.
    const std::int64_t now = CurrentClock().NowMs();
    // With the run starting at 0 ms, calls at 400 and 999 show nothing and one at 1000 makes the
    // dialog. After that a call at 1050 returns here and one at 1100 updates it.
    if (dialog_ && now - shownMs_ < 100) return;
    shownMs_ = now;
    if (!dialog_) {
        if (now - startMs_ < 1000) return;
        dialog_ = std::make_unique<QProgressDialog>(parent_);
        dialog_->setWindowTitle("Replace");
        dialog_->setCancelButtonText("&Stop");
        dialog_->setWindowModality(Qt::ApplicationModal);
        // The one-second wait above replaces the dialog's own delay, so it must not add another.
        dialog_->setMinimumDuration(0);
        // Without these two settings the dialog would reset and hide itself on reaching its
        // maximum, while replacing may still be going on in the last page.
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // At least 1, since a range from 0 to 0 makes Qt show a busy indicator with no position.
        dialog_->setRange(0, std::max(pages_, 1));
        // The function is copied into the connection, which lasts as long as the dialog that sends
        // the signal and does not depend on this object's fields.
        QObject::connect(dialog_.get(), &QProgressDialog::canceled, [stop = stop_] {
            if (stop) stop();
        });
        dialog_->show();
    }
    dialog_->setLabelText(
        QString("Replacing: page %1 of %2, %3").arg(page).arg(pages_).arg(FromUtf8(Replacements(replaced))));
    dialog_->setValue(std::clamp(page, 0, std::max(pages_, 1)));
    // Lets a click on Stop reach the run, which tests for it right after this call returns.
    QCoreApplication::processEvents();
}

std::string searchtext::PageReplaceBeforeCaretLeft(const std::string& word, std::int32_t replaced) {
    return "Replaced after the caret (" + std::to_string(replaced) +
           (replaced == 1 ? " replacement" : " replacements") + "); the page still holds \"" + word +
           "\" before the place where the replace began.";
}

// Notes the end of the selection, or the caret if nothing is selected. Without a target or an
// active box the box stays null, and HoldsBeforeStart then answers false.
TFcerca::TStartPlace TFcerca::StartPlace() const {
    TStartPlace place;
    if (!TargetFrameSet) return place;
    place.box = TargetFrameSet->GetActiveBox();
    if (!place.box) return place;
    TParaCharPos end;
    place.box->GetSelEnd(end);
    place.para = end.Para;
    place.character = end.Char;
    return place;
}

// The start holds a bare pointer to a box, so this must be asked before the run moves to another
// page.
bool TFcerca::HoldsBeforeStart(const std::string& word, const TStartPlace& start) const {
    // The box is the one the run began in; the page is still shown (a run
    // over a page never leaves it).
    return TargetFrameSet && start.box && TargetFrameSet->FoundBefore(word, start.box, {start.para, start.character});
}

std::string searchtext::ReplaceStuckReport(const std::string& word, std::int32_t replaced) {
    return "Replace stopped: \"" + word + "\" was found where it could not be replaced (" + std::to_string(replaced) +
           (replaced == 1 ? " replacement" : " replacements") + " made).";
}

// Needs a target; the callers check for one. skipFind means that the first place is already found
// and selected. The count is added to replaced_ and never reset here, so it can run on over
// several pages; a caller that reports it sets it to 0 first.
TFcerca::TReplaceEnd TFcerca::ReplaceAllInText(const std::string& word, const std::string& replacement,
                                               const std::string& question, bool skipFind) {
    // Each search starts where the last place ended: after a replacement
    // that is the end of the text it put in (the selection ReplaceSelection
    // leaves), after a declined place the end of that place. What a
    // replacement put in is never searched again, so a replacement holding
    // the word is made once per place and an empty one removes every place,
    // touching ones included.
    // The run is one command: the depth of the undo list keeps or frees its
    // steps together, so undoing to the end never stops halfway through it.
    std::optional<TUndoCommand> command;
    // A target with no linked hypertext has no undo list and is worked on without a command.
    // Otherwise the command ends on each return, when this object goes out of scope.
    if (TOKWset* set = TargetFrameSet->LinkedOKWset()) command.emplace(set->UndoList());
    bool first = true;
    while (true) {
        // Only the very first search may be skipped; each later round has to find its own place.
        // Running out of places is the normal end.
        if (!(skipFind && first) && !TargetFrameSet->FindNext(word)) return TReplaceEnd::Done;
        first = false;
        if (CBconfT->isChecked()) {
            const int answer = AskYesNoCancel(question);
            // Replacements made before the answer stay in the text and in the count.
            if (answer == idCancel) return TReplaceEnd::Cancelled;
            if (answer != idYes) continue;
        } else if (TOKWTextAttributes* attributes = TargetFrameSet->GetTextAttributes()) {
            // Asking nothing, the places of one paragraph are replaced in one
            // sweep over it: one at a time, each would move all the text and
            // lines after it, and a long paragraph would take the square of
            // its places.
            if (const int done = attributes->ReplaceSelectionAndFollowing(word, replacement, TargetFrameSet->Search)) {
                // The sweep takes the selected place and the ones after it. If it replaces 4, the
                // count grows by 4 and the next FindNext goes on from there. A result of 0 means
                // that it did nothing, and the single replacement below is tried.
                replaced_ += done;
                continue;
            }
        }
        // Ends the run instead of passing over the place, so the caller can tell the user that the
        // word is still there.
        if (!ReplaceSelection(replacement)) return TReplaceEnd::Stuck;
        ++replaced_;
    }
}

void TFcerca::BsostTutteClick() {
    const std::string word = Bytes(EsostSrc);
    if (word.empty() || !BsostTutte->isEnabled() || running_) return;
    QPointer<TFcerca> alive(this);
    running_ = true;
    {
        TDisabled off{BsostTutte};
        ApplySearchOptions();
        if (!ReadOnlyTarget()) {
            SetReady(false);
            SetStatus("");
            const std::string replacement = Bytes(EsostDest);
            // The count belongs to this run alone, so that of an earlier command must not carry
            // over.
            replaced_ = 0;
            // Where the run begins: the places before it are not reached.
            const TStartPlace start = StartPlace();
            switch (ReplaceAllInText(word, replacement, "Replace " + word + " (-> " + replacement + ") ?", false)) {
                case TReplaceEnd::Done:
                    // The page is done only when no place is left before the
                    // start. Having replaced nothing, the caret goes to the
                    // page start so that the next run reaches them.
                    if (!HoldsBeforeStart(word, start)) {
                        SetStatus(searchtext::PageReplaceComplete);
                    } else if (replaced_ == 0) {
                        TargetFrameSet->GoToTextStart();
                        SetStatus(searchtext::PageReplaceNoneAfterCaret);
                    } else {
                        SetStatus(searchtext::PageReplaceBeforeCaretLeft(word, replaced_));
                    }
                    break;
                case TReplaceEnd::Stuck: SetStatus(searchtext::ReplaceStuckReport(word, replaced_)); break;
                // Says nothing more: the user ended the run, and the status line was already
                // cleared above.
                case TReplaceEnd::Cancelled: break;
            }
            SetReady(true);
        }
    }
    if (alive) running_ = false;
}

void TFcerca::BSostTutteOndixtestoClick() {
    const std::string word = Bytes(EsostSrc);
    if (word.empty() || running_) return;
    // For the hypertext a read-only or missing target ends the command here; in a panel just a
    // missing one does.
    if (ReadOnlyTarget() && (!PanelContext() || TargetFrameSet == nullptr)) return;
    QPointer<TFcerca> alive(this);
    running_ = true;
    {
        TDisabled off{BSostTutteOndixtesto, BSostAllHtml};
        const std::string replacement = Bytes(EsostDest);
        const std::string question = "Replace " + word + "?" + " (-> " + replacement + ") ?";
        if (!PanelContext()) {
            SetReady(false);
            ApplySearchOptions();
            SetStatus("");
            TOKWset* set = Set();
            TOKWCustomFrameSet* editor = TargetFrameSet;
            // The window is told of the page the run ends on, not of every
            // page it passes.
            TPageAnnouncementsHeld quiet(*editor);
            TReturnFreedMemoryLater once;
            // Comes before the first page and the start place are noted. Starting from page 0 they
            // are then page 0 and the beginning of its text, and the final report speaks of no
            // skipped pages.
            if (RGparti->ItemIndex() == 0) {
                editor->SetMainPageNumber(0);
                editor->GoToTextStart();
            }
            const TSearchTerms terms{word};
            const std::int32_t firstPage = editor->MainPageNumber();
            const TStartPlace start = StartPlace();
            bool firstText = true, leftBefore = false;
            // Reset once for the whole run, outside the loop, so the reports give the total over
            // all the pages.
            replaced_ = 0;
            stopRequested_ = false;
            TRunProgress progress(this, set ? set->Count(testoHtml) : 0, [this] { StopRun(); });
            // Each round finishes the page shown and then jumps to the next one that holds the
            // word. With the word on pages 0 and 3 of 6, the first round works on 0, the second on
            // 3, and then the negative result ends the run; the other pages are never shown.
            while (true) {
                const TReplaceEnd end = ReplaceAllInText(word, replacement, question, false);
                // The start page from the caret: what lies before it is not
                // reached, and the report says so.
                if (firstText) leftBefore = end == TReplaceEnd::Done && HoldsBeforeStart(word, start);
                firstText = false;
                if (end == TReplaceEnd::Stuck) {
                    SetStatus(searchtext::ReplaceStuckReport(word, replaced_));
                    break;
                }
                if (end == TReplaceEnd::Cancelled) {
                    SetStatus(searchtext::HypertextReplaceReport(replaced_, firstPage, editor->MainPageNumber(), true));
                    break;
                }
                progress.Show(editor->MainPageNumber(), replaced_);
                // Tested right after the progress dialog has let a click through, and before
                // another page is opened, so the page named in the report is one that was
                // finished.
                if (stopRequested_) {
                    SetStatus(
                        searchtext::HypertextReplaceStoppedReport(replaced_, firstPage, editor->MainPageNumber()));
                    break;
                }
                std::string term;
                const std::int32_t next =
                    set ? NextPageMeeting(*set, editor->MainPageNumber(), terms, editor->Search, term) : -1;
                if (next < 0) {
                    // The page argument is -1 because a run that reached the end has no page it
                    // stopped on; the report does not use it then.
                    SetStatus(searchtext::HypertextReplaceReport(replaced_, firstPage, -1, false, leftBefore));
                    break;
                }
                editor->SetMainPageNumber(next);
                // FindNext goes on from the caret, so each new page needs it at the start of the
                // text to be covered whole.
                editor->GoToTextStart();
            }
            SetReady(true);
        } else {
            bool done = false;
            if (!TargetShowsText() && OnContinue) CallContinue(done);
            bool found = false;
            while (!done) {
                // Cancelled and Stuck both end the walk here. An object showing no text is passed
                // over, and the owner is asked for the next one.
                if (TargetShowsText() && ReplaceAllInText(word, replacement, question, found) != TReplaceEnd::Done)
                    break;
                found = false;
                if (!OnContinue) break;
                // The owner's next objects until one holds the word.
                while (!done) {
                    CallContinue(done);
                    if (!done && TargetShowsText() && TargetFrameSet->FindNext(word)) {
                        // The search has already selected the first place in this object.
                        // ReplaceAllInText must not search again before replacing it, or it would
                        // go past that place and leave it unchanged.
                        found = true;
                        break;
                    }
                }
            }
        }
    }
    if (alive) running_ = false;
}

// ---- keys ----

void TFcerca::KeyF3() {
    // Works on the tab in front and does nothing on the keyword tab. The handlers test for an
    // empty word and a run in progress themselves, as no button stands in between.
    if (Tabs->currentWidget() == TSsost)
        BsostClick();
    else if (Tabs->currentWidget() == TSparola)
        BCNellaPaginaClick();
}

void TFcerca::KeyF4() {
    // Qt does not support exceptions leaving a slot, so a failed run is ended here and does not
    // reach the event loop.
    try {
        if (Tabs->currentWidget() == TSsost)
            BSostTutteOndixtestoClick();
        else if (Tabs->currentWidget() == TSparola)
            BContinuaNellOndixtestoClick();
    } catch (...) {
    }
}

}  // namespace tavora
