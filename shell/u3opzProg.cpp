/*
 * Builds the four-tab settings window, fills it from the stored settings and, at OK, writes back
 * the values that differ. Load ends by keeping in shown_ the list of everything the window would
 * write; OkClick builds that list again and compares the two. While code fills the widgets
 * loading_ is set, so the signal handlers do not take the filling for user input. Edits to
 * extension and browser rows stay in their list items until OK, but the spell switch, the
 * dictionary folder and the window reset act at once, and Cancel does not undo them. The main
 * form's Speller is used directly, not a copy.
 */
#include "shell/u3opzProg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/widgets/uOKWframeSet.h"
#include "platform/TextBytes.h"
#include "foundation/RvSpellers.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uflviewCore.h"
#include "platform/Environment.h"
#include "shell/uMainForm.h"
#include "shell/uOptionDefaults.h"
#include "shell/uStartup.h"

namespace tavora {

namespace {

// Blanks around the number are accepted, but the rest must be a whole number that fits an int: "
// 12 " gives 12, while "12x", an empty text or "99999999999" gives the fallback.
int Number(const std::string& text, int fallback) {
    bool ok = false;
    const int value = FromUtf8(text.c_str()).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Gives the "1" or "0" under which the check boxes are stored. Load tests for the same two texts,
// so both sides have to change together.
std::string Flag(const QCheckBox* box) { return box->isChecked() ? "1" : "0"; }

// Roles of an extension row.
constexpr int rolePath = Qt::UserRole, roleDescription = Qt::UserRole + 1, roleBehaviour = Qt::UserRole + 2;

QCheckBox* Check(QWidget* parent, QLayout* layout, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

// The range also binds values set by code: a spin box from 5 to 100 that is given 500 holds 100,
// and 100 is what WrittenValues then reports.
QSpinBox* Spin(QWidget* parent, QFormLayout* layout, const char* name, const QString& caption, int low, int high) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    layout->addRow(caption, spin);
    return spin;
}

}  // namespace

// Only builds the widgets and connects them; the settings come in later through Load. The order of
// the addTab calls fixes the page numbers that SetPage takes: 0 Editor, 1 Applications/Extensions,
// 2 Spell, 3 Browser.
TFopzProg::TFopzProg(TMainForm& form, QWidget* parent) : TKeptDialog(parent, "FopzProg"), form_(form) {
    setWindowTitle("Program options");
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");
    layout->addWidget(Tabs);

    // ---- Editor
    auto* editor = new QWidget;
    editor->setObjectName("TSeditor");
    auto* editorLayout = new QHBoxLayout(editor);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    editorLayout->addLayout(left);
    editorLayout->addLayout(right);
    auto* numbers = new QFormLayout;
    left->addLayout(numbers);
    EmaxCacheImg = Spin(editor, numbers, "EmaxCacheImg", "Image cache deep:", 10, 200);
    EundoDeep = Spin(editor, numbers, "EundoDeep", "Undo deep:", 5, 100);
    EformLim = Spin(editor, numbers, "EformLim", "Windows cache:", 3, 10);
    LabelSH = new QLabel(editor);
    LabelSH->setObjectName("LabelSH");
    left->addWidget(LabelSH);
    cbRegBlank = Check(editor, left, "cbRegBlank", "Start with blank page");
    CBVirgolette = Check(editor, left, "CBVirgolette", "Typographic \"");
    CBSugg = Check(editor, left, "CBSugg", "Tip of the day");
    CBautohide = Check(editor, left, "CBautohide", "Automatically close tip window");
    auto* reminder = new QHBoxLayout;
    left->addLayout(reminder);
    CBpromem = Check(editor, reminder, "CBpromem", "Remember to save:     each");
    EditTime = new QSpinBox(editor);
    EditTime->setObjectName("EditTime");
    EditTime->setRange(0, 100000);
    reminder->addWidget(EditTime);
    reminder->addWidget(new QLabel("minutes", editor));
    CBbordo = Check(editor, left, "CBbordo", "Left border");
    CBnotsavetool = Check(editor, left, "CBnotsavetool", "on start, use default for toolbar");
    CBcercaTop = Check(editor, left, "CBcercaTop", "\"Search\" window always on top");
    CBtxt = Check(editor, right, "CBtxt", "Save .TXT with HTML");
    CBelstili = Check(editor, right, "CBelstili", "skip styles from file");
    CBclipStili = Check(editor, right, "CBclipStili", "skip styles from clipboard");
    CBelForm = Check(editor, right, "CBelForm", "skip format from file");
    CBclipForm = Check(editor, right, "CBclipForm", "skip format from clipboard");
    CBalt = Check(editor, right, "CBalt", "autom. generation of image's \"alt\"");
    CBdbdebug = Check(editor, right, "CBdbdebug", "db debug");
    CBdbDebugMap = Check(editor, right, "CBdbDebugMap", "db debug map");
    CBbak = Check(editor, right, "CBbak", "Create .BAK file");
    CBmonitor = Check(editor, right, "CBmonitor", "File explorer: accurate");
    CBsuppress = Check(editor, right, "CBsuppress", "Suppress Drive not found");
    // The hidden boxes are still filled by Load and read by WrittenValues, so they must exist even
    // though the user cannot change them. Their options thus pass through the window with the
    // value they had.
    for (QCheckBox* hidden :
         {CBnotsavetool, CBtxt, CBelstili, CBclipStili, CBelForm, CBclipForm, CBdbdebug, CBdbDebugMap})
        hidden->hide();
    auto* pointers = new QGroupBox("Pointers", editor);
    pointers->setObjectName("RGcursors");
    auto* pointersLayout = new QVBoxLayout(pointers);
    RGcursors = new QButtonGroup(this);
    // The button ids count from 0 in caption order, and the checked id is stored as the "Cursors"
    // option. Reordering the captions would change the meaning of values already stored: "Large,
    // transparent" is 2.
    int id = 0;
    for (const char* caption : {"Small, transparent", "Small, solid", "Large, transparent", "Large, solid"}) {
        auto* radio = new QRadioButton(FromUtf8(caption), pointers);
        pointersLayout->addWidget(radio);
        RGcursors->addButton(radio, id++);
    }
    right->addWidget(pointers);
    BdelReg = new QPushButton("Reset program windows settings...", editor);
    BdelReg->setObjectName("BdelReg");
    right->addWidget(BdelReg);
    connect(BdelReg, &QPushButton::clicked, this, &TFopzProg::ResetWindowSettings);
    // The automatic closing applies to the tip window alone, so its box can be used only while the
    // tip is on. A disabled box keeps its check mark and is still written.
    connect(CBSugg, &QCheckBox::toggled, CBautohide, &QWidget::setEnabled);
    Tabs->addTab(editor, "Editor");

    // ---- Applications/Extensions
    auto* helper = new QWidget;
    helper->setObjectName("TShelper");
    auto* helperLayout = new QVBoxLayout(helper);
    helperLayout->addWidget(
        new QLabel("If editor/reader find files linked to hypertext, its behaviour is defined as follow:"));
    helperLayout->addWidget(new QLabel("Extensions"));
    ListViewExt = new QListWidget(helper);
    ListViewExt->setObjectName("ListViewExt");
    helperLayout->addWidget(ListViewExt);
    auto* extButtons = new QHBoxLayout;
    BAggiungi = new QPushButton("Add", helper);
    BcancExt = new QPushButton("Delete selected", helper);
    BcancExt->setAutoDefault(false);  // Enter never deletes
    extButtons->addWidget(BAggiungi);
    extButtons->addWidget(BcancExt);
    helperLayout->addLayout(extButtons);
    auto* extFields = new QFormLayout;
    Edescriz = new QLineEdit(helper);
    Edescriz->setObjectName("Edescriz");
    extFields->addRow("Description:", Edescriz);
    helperLayout->addLayout(extFields);
    auto* behaviour = new QGroupBox("Default behaviour", helper);
    auto* behaviourLayout = new QVBoxLayout(behaviour);
    RGcomp = new QButtonGroup(this);
    // As with the pointers, the position is the stored value: the "comp" setting of an extension
    // is 0 for "ask user" up to 3 for "run by using:".
    id = 0;
    for (const char* caption :
         {"ask user", "save", "run, by using respective application registered in Windows ", "run by using:"}) {
        auto* radio = new QRadioButton(FromUtf8(caption), behaviour);
        behaviourLayout->addWidget(radio);
        RGcomp->addButton(radio, id++);
    }
    EappPath = new QLineEdit(behaviour);
    EappPath->setObjectName("EappPath");
    behaviourLayout->addWidget(EappPath);
    helperLayout->addWidget(behaviour);
    helperLayout->addWidget(new QLabel("For applications not listed here, editor/reader asks user"));
    // Selecting a row shows its data in the fields, and typing in a field or clicking a behaviour
    // puts the data back into that row. textEdited and idClicked come from user action alone, not
    // from setText or setChecked, so filling the fields does not store them again.
    connect(ListViewExt, &QListWidget::currentRowChanged, this, [this] { ShowExtension(); });
    connect(Edescriz, &QLineEdit::textEdited, this, [this] { StoreExtensionField(); });
    connect(EappPath, &QLineEdit::textEdited, this, [this] { StoreExtensionField(); });
    connect(RGcomp, &QButtonGroup::idClicked, this, [this] { StoreExtensionField(); });
    connect(BAggiungi, &QPushButton::clicked, this, &TFopzProg::AddExtension);
    connect(BcancExt, &QPushButton::clicked, this, &TFopzProg::DeleteExtension);
    Tabs->addTab(helper, "Applications/Extensions");

    // ---- Spell
    auto* spell = new QWidget;
    spell->setObjectName("TSspell");
    auto* spellLayout = new QVBoxLayout(spell);
    cbdisable = Check(spell, spellLayout, "cbdisable", "disable");
    PanelOrto = new QWidget(spell);
    PanelOrto->setObjectName("PanelOrto");
    auto* ortoLayout = new QVBoxLayout(PanelOrto);
    auto* langRow = new QHBoxLayout;
    langRow->addWidget(new QLabel("Language:", PanelOrto));
    CBlang = new QComboBox(PanelOrto);
    CBlang->setObjectName("CBlang");
    langRow->addWidget(CBlang, 1);
    BaddDllLex = new QPushButton("...", PanelOrto);
    BaddDllLex->setObjectName("BaddDllLex");
    BaddDllLex->setToolTip("Add language dictionaries...");
    langRow->addWidget(BaddDllLex);
    ortoLayout->addLayout(langRow);
    CBuserDic = Check(PanelOrto, ortoLayout, "CBuserDic", "Use user dictionary");
    CBauto = Check(PanelOrto, ortoLayout, "CBauto", "Automatically show errors");
    CBprogr = Check(PanelOrto, ortoLayout, "CBprogr", "Show search progress, if can't find errors");
    CBmatch = Check(PanelOrto, ortoLayout, "CBmatch", "Set \"Language:\" to Hypertext language (on load)");
    CBusaMS = Check(PanelOrto, ortoLayout, "CBusaMS", "Use Microsoft Engine");
    CBusaMS->hide();
    PanelMS = new QWidget(PanelOrto);
    PanelMS->setObjectName("PanelMS");
    auto* engineLayout = new QVBoxLayout(PanelMS);
    CBroman = Check(PanelMS, engineLayout, "CBroman", "Ignore roman numerals");
    CBcaps = Check(PanelMS, engineLayout, "CBcaps", "Ignore caps");
    CBrepeat = Check(PanelMS, engineLayout, "CBrepeat", "Find repeated words");
    CBstart = Check(PanelMS, engineLayout, "CBstart", "Find bad start sentences");
    CBpoint = Check(PanelMS, engineLayout, "CBpoint", "Find bad points");
    CBrate = Check(PanelMS, engineLayout, "CBrate", "Suggest rate");
    ortoLayout->addWidget(PanelMS);
    LabelNoEngine = new QLabel(
        "Microsoft spell check engine not available or incorrectly installed. See the Web forum for a patch.",
        PanelOrto);
    LabelNoEngine->setObjectName("LabelNoEngine");
    LabelNoEngine->setWordWrap(true);
    LabelNoEngine->hide();
    ortoLayout->addWidget(LabelNoEngine);
    spellLayout->addWidget(PanelOrto);
    spellLayout->addStretch();
    connect(cbdisable, &QCheckBox::toggled, this, [this](bool on) {
        // Load and DisableSpell set this box by code, which also emits toggled. Without the test,
        // filling the window would write the option and start the spell checker's loading a second
        // time.
        if (loading_) return;
        if (on) {
            DisableSpell();
        } else {
            // The option is cleared before ReloadSpell because LoadSpell reads it again; with the
            // old "1" still stored it would turn spelling off once more. The panel is shown first,
            // but LoadSpell may hide it again if the checker does not open.
            WriteOptionString("SpellDisable", "0");
            PanelOrto->show();
            // Only the spell settings are read again: rows added to the
            // other tabs are not yet stored and must not be lost.
            ReloadSpell();
        }
    });
    connect(CBusaMS, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) UseEngineClick(on);
    });
    connect(BaddDllLex, &QPushButton::clicked, this, &TFopzProg::AddDictionaryFolder);
    Tabs->addTab(spell, "Spell");

    // ---- Browser
    auto* browse = new QWidget;
    browse->setObjectName("TSbrowse");
    auto* browseLayout = new QVBoxLayout(browse);
    browseLayout->addWidget(
        new QLabel("Browsers available for quick preview, in addition to windows default browser:"));
    ListViewBrowser = new QTreeWidget(browse);
    ListViewBrowser->setObjectName("ListViewBrowser");
    ListViewBrowser->setHeaderLabels({"Browser", "Path"});
    ListViewBrowser->setColumnWidth(0, 160);
    ListViewBrowser->setColumnWidth(1, 250);
    ListViewBrowser->setRootIsDecorated(false);
    browseLayout->addWidget(ListViewBrowser);
    auto* browseButtons = new QHBoxLayout;
    BaggiungiB = new QPushButton("Add", browse);
    BcancBrowser = new QPushButton("Delete selected", browse);
    BcancBrowser->setAutoDefault(false);
    browseButtons->addWidget(BaggiungiB);
    browseButtons->addWidget(BcancBrowser);
    browseLayout->addLayout(browseButtons);
    auto* pathRow = new QFormLayout;
    EbrowseP = new QLineEdit(browse);
    EbrowseP->setObjectName("EbrowseP");
    pathRow->addRow("Selected item path:", EbrowseP);
    browseLayout->addLayout(pathRow);
    browseLayout->addWidget(new QLabel("The quick preview is available from \"Publish >Browser Preview\""));
    // Copies the path of the newly selected browser into the edit field. There is no current item
    // once the last row is gone, and the field is then emptied.
    connect(ListViewBrowser, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const bool was = loading_;
        loading_ = true;
        EbrowseP->setText(item ? item->text(1) : QString());
        loading_ = was;
    });
    // What is typed goes straight into the path column of the current row. With no row selected
    // the text stays in the field, where AddBrowser picks it up for a new row.
    connect(EbrowseP, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (loading_) return;
        if (QTreeWidgetItem* item = ListViewBrowser->currentItem()) item->setText(1, text);
    });
    connect(BaggiungiB, &QPushButton::clicked, this, &TFopzProg::AddBrowser);
    connect(BcancBrowser, &QPushButton::clicked, this, &TFopzProg::DeleteBrowser);
    Tabs->addTab(browse, "Browser");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFopzProg::OkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The count is read once, when the window is built; Load does not refresh it.
    LabelSH->setText(QString::number(ShellIconLookups));
    RestoreFormPlace(*this, ToUtf8(objectName()));
}

TFopzProg::~TFopzProg() = default;

// A page number out of range goes to the nearest tab: with four tabs, 9 opens number 3 and -1
// opens number 0.
void TFopzProg::SetPage(int page) { Tabs->setCurrentIndex(std::clamp(page, 0, Tabs->count() - 1)); }

void TFopzProg::Shown() { Load(); }

// Fills all tabs afresh, so rows and marks left from a cancelled visit are thrown away. The steps
// after LoadSpell depend on order: loading_ is cleared once no more filling signals can come, and
// the snapshot is taken last, when each widget has its final value.
void TFopzProg::Load() {
    loading_ = true;
    // The windows limit comes from the running form and not from the store, since OkClick puts the
    // new value there too.
    EformLim->setValue(form_.FormLim);
    ListViewBrowser->clear();
    // A missing, unreadable or negative count is taken as no browsers. With a count of 2 the rows
    // come from the sections "Browser\0" and "Browser\1", whatever higher numbers the store may
    // still hold.
    const int browsers = std::max(0, Number(ReadProgramString("Browser", "num"), 0));
    for (int n = 0; n < browsers; ++n) {
        const std::string section = "Browser\\" + std::to_string(n);
        auto* item = new QTreeWidgetItem(ListViewBrowser, {SettingText(ReadProgramString(section, "Name")),
                                                           FromFileName(ReadProgramString(section, "appPath"))});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (ListViewBrowser->topLevelItemCount() > 0) ListViewBrowser->setCurrentItem(ListViewBrowser->topLevelItem(0));
    ListViewExt->clear();
    // Deletions that were waiting for an OK that never came are forgotten, and the loop below
    // brings their rows back from the store.
    deletedExtensions_.clear();
    // Each key below "ext" is one extension, and its name doubles as the row's caption. The
    // caption can be edited in place, so what the user types there becomes the section name at OK.
    for (const std::string& extension : ListProgramKeys("ext")) {
        const std::string section = "ext\\" + extension;
        auto* item = new QListWidgetItem(SettingText(extension), ListViewExt);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(rolePath, FromFileName(ReadProgramString(section, "appPath")));
        item->setData(roleDescription, SettingText(ReadProgramString(section, "nam")));
        item->setData(roleBehaviour, Number(ReadProgramString(section, "comp"), 0));
    }
    if (ListViewExt->count() > 0) ListViewExt->setCurrentRow(0);

    EmaxCacheImg->setValue(NumberOption(opt::MaxCacheImg));
    EundoDeep->setValue(NumberOption(opt::UndoDeep));
    cbRegBlank->setChecked(FlagOn(opt::AtStartBlank));
    CBVirgolette->setChecked(FlagOn(opt::Virgolette));
    CBSugg->setChecked(FlagOn(opt::TipOfTheDay));
    CBautohide->setChecked(FlagOn(opt::AutoHideTip));
    // Set by hand because toggled is not emitted when the tip box already had the loaded state,
    // and the connection would then leave the enabled state as it was.
    CBautohide->setEnabled(CBSugg->isChecked());
    CBpromem->setChecked(FlagOn(opt::PromemSave));
    EditTime->setValue(NumberOption(opt::TimeSave));
    CBbordo->setChecked(FlagOn(opt::BordoSx));
    CBnotsavetool->setChecked(FlagOn(opt::NotSaveTool));
    // A stored number without a button, such as 7, falls back to the first pointer set.
    const int cursors = NumberOption(opt::Cursors);
    if (QAbstractButton* button = RGcursors->button(cursors))
        button->setChecked(true);
    else if (QAbstractButton* first = RGcursors->button(0))
        first->setChecked(true);
    CBcercaTop->setChecked(FlagOn(opt::CercaTop));
    // This option counts as on unless it is "0", so an empty text turns it on. The ones read below
    // with == "1" work the other way round: an empty text leaves them off.
    CBtxt->setChecked(ReadOptionString("SaveTxtHtml") != "0");
    CBelstili->setChecked(ReadOptionString("ElStili") == "1");
    CBclipStili->setChecked(ReadOptionString("ClipStili") == "1");
    CBelForm->setChecked(ReadOptionString("ElForm") == "1");
    CBclipForm->setChecked(ReadOptionString("ClipForm") == "1");
    CBalt->setChecked(FlagOn(opt::Alt));
    CBdbdebug->setChecked(ReadOptionString("dbDebug") == "1");
    CBdbDebugMap->setChecked(ReadOptionString("dbDebugMap") == "1");
    CBbak->setChecked(FlagOn(opt::Bak));
    // These two come from the running program's variables, which OkClick sets again after writing
    // the options. Any monitor value other than 1 shows as not accurate.
    CBmonitor->setChecked(FolderMonitorOption == 1);
    CBsuppress->setChecked(SuppressDriveOption);
    CBmatch->setChecked(FlagOn(opt::MatchFileLanguage));
    CBauto->setChecked(FlagOn(opt::AutoSpell));
    LoadSpell();
    loading_ = false;
    ShowExtension();
    // The snapshot holds what the widgets show, not what the store holds. If the store gave an
    // undo depth of 500, the box shows 100 and the snapshot says 100, so OK leaves the stored 500
    // alone until the user picks another number.
    shown_ = WrittenValues();
}

// Lists what the window would store, without storing it. An empty key marks a program option and
// any other key names a section, which is how OkClick picks the function to write with. Load and
// OkClick both call it, so a setting added here is covered by the comparison, provided Load fills
// its widget before the snapshot.
std::vector<TFopzProg::TWrittenValue> TFopzProg::WrittenValues() const {
    std::vector<TWrittenValue> values;
    const auto option = [&values](const std::string& name, std::string value) {
        values.push_back({std::string(), name, std::move(value)});
    };
    const auto program = [&values](const std::string& key, const std::string& name, std::string value) {
        values.push_back({key, name, std::move(value)});
    };
    // Browser sections are numbered by row, so a deletion moves the later ones up. With three
    // browsers and the first deleted, the other two are written as "Browser\0" and "Browser\1" and
    // the count becomes 2. The old "Browser\2" is not removed, but Load stops at the count and
    // does not read it.
    for (int n = 0; n < ListViewBrowser->topLevelItemCount(); ++n) {
        const QTreeWidgetItem* item = ListViewBrowser->topLevelItem(n);
        const std::string section = "Browser\\" + std::to_string(n);
        program(section, "Name", SettingBytes(item->text(0)));
        program(section, "appPath", ToFileName(item->text(1)));
    }
    program("Browser", "Num", std::to_string(ListViewBrowser->topLevelItemCount()));
    for (int n = 0; n < ListViewExt->count(); ++n) {
        const QListWidgetItem* item = ListViewExt->item(n);
        const std::string extension = SettingBytes(item->text());
        if (extension.empty()) continue;  // no caption: no section to write
        const std::string section = "ext\\" + extension;
        program(section, "appPath", ToFileName(item->data(rolePath).toString()));
        program(section, "nam", SettingBytes(item->data(roleDescription).toString()));
        program(section, "comp", std::to_string(item->data(roleBehaviour).toInt()));
    }
    option("dbDebug", Flag(CBdbdebug));
    option("dbDebugMap", Flag(CBdbDebugMap));
    option("AtStartBlank", Flag(cbRegBlank));
    option("maxCacheImg", std::to_string(EmaxCacheImg->value()));
    option("formLim", std::to_string(EformLim->value()));
    option("undoDeep", std::to_string(EundoDeep->value()));
    option("TipOfTheDay", Flag(CBSugg));
    option("Virgolette", Flag(CBVirgolette));
    program("orto", "matchfilelang", Flag(CBmatch));
    option("Alt", Flag(CBalt));
    option("ElStili", Flag(CBelstili));
    option("ClipStili", Flag(CBclipStili));
    option("ElForm", Flag(CBelForm));
    option("ClipForm", Flag(CBclipForm));
    option("AutoHideTip", Flag(CBautohide));
    option("BordoSx", Flag(CBbordo));
    option("Bak", Flag(CBbak));
    option("NotSaveTool", Flag(CBnotsavetool));
    option("CercaTop", Flag(CBcercaTop));
    option("SaveTxtHtml", Flag(CBtxt));
    // checkedId is -1 when no button is checked; 0 is stored then, the same button that Load falls
    // back to.
    option("Cursors", std::to_string(std::max(0, RGcursors->checkedId())));
    option("PromemSave", Flag(CBpromem));
    option("TimeSave", std::to_string(EditTime->value()));
    option("SpellDisable", Flag(cbdisable));
    // The panel's own state: on another tab it is not on screen, yet its
    // settings stand.
    if (!cbdisable->isChecked() && !PanelOrto->isHidden()) {
        // With spelling off or the panel hidden, these boxes may not have been filled from the
        // checker, so their marks are left out of the list. If spelling is turned on later in the
        // same visit, they are missing from the snapshot and OK writes all of them.
        program("orto", "userDic", Flag(CBuserDic));
        const std::pair<const char*, QCheckBox*> engine[] = {{"roman", CBroman},   {"caps", CBcaps},
                                                             {"repeat", CBrepeat}, {"start", CBstart},
                                                             {"point", CBpoint},   {"rate", CBrate}};
        for (const auto& [name, box] : engine) program("orto", name, Flag(box));
        program("orto", "auto", Flag(CBauto));
        program("orto", "progr", Flag(CBprogr));
    }
    option("FolderMonitor", CBmonitor->isChecked() ? "1" : "0");
    option("SuppressDrive", CBsuppress->isChecked() ? "1" : "0");
    return values;
}

// Works in two stages, each with its own error number in the message: first the language list,
// then the checker itself. The caller must have set loading_, because the check boxes set here
// have handlers that act on the checker; Load does so itself and others go through ReloadSpell.
void TFopzProg::LoadSpell() {
    TRvSpellChecker& checker = form_.Speller;
    cbdisable->setChecked(FlagOn(opt::SpellDisable));
    if (cbdisable->isChecked()) {
        DisableSpell();
        return;
    }
    std::vector<TSpellerLanguage> languages;
    try {
        SpellerFolder = ReadOptionString("SpellPath");
        ListSpellerLanguages(languages, lnEnglish);
        std::sort(languages.begin(), languages.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        CBlang->clear();
        for (const TSpellerLanguage& language : languages) CBlang->addItem(FromUtf8(language.name), int(language.lcid));
        int wanted = Number(ReadProgramString("orto", "lang"), 1033);
        const int index = CBlang->findData(wanted);
        // findData gives -1 for a language that is not in the list, and the first one by name is
        // then selected. An empty list leaves no selection at all, which hides the panel in the
        // next stage.
        CBlang->setCurrentIndex(index >= 0 ? index : 0);
    } catch (const std::exception&) {
        DisableSpell("Some problems with spell check; 1");
        return;
    }
    try {
        if (CBlang->currentIndex() >= 0) {
            // A checker that is already open keeps its language, and the box is then moved to that
            // language further down. The stored "lang" decides only when the checker has to be
            // opened here.
            if (!checker.IsOpen()) {
                checker.SetLanguage(TLanguage(CBlang->currentData().toInt()));
                checker.Open();
            }
            // A checker that does not open without throwing hides the panel but leaves the
            // "disable" box unchecked and the option as it was. Only an exception turns spelling
            // off for good.
            PanelOrto->setVisible(checker.IsOpen());
            if (checker.IsOpen()) {
                CBusaMS->setChecked(checker.UseMS());
                ShowEnginePanel(checker.UseMS());
                const std::pair<QCheckBox*, TSpellOption> boxes[] = {
                    {CBroman, spoIgnoreRomanNumerals},  {CBcaps, spoIgnoreAllCaps},
                    {CBrepeat, spoFindRepeatWord},      {CBstart, spoFindUncappedSentences},
                    {CBpoint, spoFindSpacesBeforePunc}, {CBrate, spoRateSuggestions}};
                for (const auto& [box, option] : boxes) box->setChecked(checker.HasOption(option));
                CBuserDic->setChecked(checker.HasOption(spoSuggestFromUserDict));
                CBprogr->setChecked(checker.ShowProgressWin);
                const int index = CBlang->findData(int(checker.Language()));
                CBlang->setCurrentIndex(index >= 0 ? index : 0);
            }
        } else {
            PanelOrto->hide();
        }
    } catch (const std::exception&) {
        DisableSpell("Some problems with spell check; 2");
    }
}

// Restores the former loading_ instead of clearing it, so a call made during a fill does not end
// the caller's protection.
void TFopzProg::ReloadSpell() {
    const bool was = loading_;
    loading_ = true;
    LoadSpell();
    loading_ = was;
}

// The engine's options and the notice that it is not available take turns: exactly one of the two
// is set visible.
void TFopzProg::ShowEnginePanel(bool shown) {
    PanelMS->setVisible(shown);
    LabelNoEngine->setVisible(!shown);
}

// Changes the engine and then rebuilds the language list, keeping the checker's language when the
// new list has it and taking the first by name otherwise. An empty list returns early, before a
// language is set or the checker reopened.
void TFopzProg::UseEngineClick(bool checked) {
    TRvSpellChecker& checker = form_.Speller;
    ShowEnginePanel(checked);
    checker.SetUseMS(checked);  // closes the checker
    std::vector<TSpellerLanguage> languages;
    ListSpellerLanguages(languages, lnEnglish);
    if (languages.empty()) return;
    std::sort(languages.begin(), languages.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const bool was = loading_;
    loading_ = true;
    CBlang->clear();
    for (const TSpellerLanguage& language : languages) CBlang->addItem(FromUtf8(language.name), int(language.lcid));
    const int index = CBlang->findData(int(checker.Language()));
    CBlang->setCurrentIndex(index >= 0 ? index : 0);
    loading_ = was;
    // The language is set on a closed checker, the same order of close, set and open that OkClick
    // uses.
    checker.Close();
    checker.SetLanguage(TLanguage(CBlang->currentData().toInt()));
    checker.Open();
}

namespace {

// A Hunspell dictionary lies in the folder: an ".aff" file with its ".dic".
bool HoldsDictionary(const std::string& folder) {
    const QDir dir(FromFileName(folder));
    // Only the last suffix is cut off, so "it.v2.aff" needs "it.v2.dic" beside it. One complete
    // pair is enough; an ".aff" file alone does not count.
    for (const QFileInfo& aff : dir.entryInfoList({"*.aff"}, QDir::Files))
        if (dir.exists(aff.completeBaseName() + ".dic")) return true;
    return false;
}

}  // namespace

// Lets the user pick a dictionary folder, starting from the present one or, when none is set, from
// the program's own. The choice is stored at once, without waiting for OK.
void TFopzProg::AddDictionaryFolder() {
    std::string folder = SpellerFolder.empty() ? ProgramFolder() : SpellerFolder;
    bool chosen = false;
    // When ChooseDictionaryFolder is set it is asked in place of the system's folder dialog, and
    // its result says whether the user chose.
    if (ChooseDictionaryFolder) {
        chosen = ChooseDictionaryFolder(folder);
    } else {
        const QString picked =
            QFileDialog::getExistingDirectory(this, "Choose dictionary (AFF, DIC) folder:", FromFileName(folder));
        chosen = !picked.isEmpty();
        if (chosen) folder = ToFileName(picked);
    }
    // Slashes at the end are cut before one is added back, so "/usr/dict" and "/usr/dict/" are
    // both stored as "/usr/dict/". The size test keeps a bare "/" from becoming an empty path.
    if (chosen) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (HoldsDictionary(folder)) {
            TRvSpellChecker& checker = form_.Speller;
            // The checker is closed before the path changes and opened after the new one is
            // stored, so it is not left running on the old folder.
            checker.Close();
            SpellerFolder = folder + "/";
            WriteOptionString("SpellPath", SpellerFolder);
            checker.Open();
        } else {
            ShowWarning("Try another folder! No dictionary has been found in the folder: " +
                        FileNameText(folder + "/"));
        }
    }
    // Runs after a cancel or a refused folder as well, so the tab shows the checker's real state
    // in every case.
    ReloadSpell();
}

// The one way to turn spelling off, used both for the user's click and after a failure. The option
// is written at once and stays so even if the window is cancelled. An empty message means the user
// asked for it, and nothing is reported.
void TFopzProg::DisableSpell(const std::string& message) {
    WriteOptionString("SpellDisable", "1");
    // Checking the box emits toggled, whose handler calls this method again; loading_ makes that
    // handler return at once.
    const bool was = loading_;
    loading_ = true;
    cbdisable->setChecked(true);
    loading_ = was;
    PanelOrto->hide();
    // A checker that fails to close must not keep the remaining steps from turning spelling off,
    // so its error is dropped.
    try {
        form_.Speller.Close();
    } catch (...) {
    }
    // The open hypertext would otherwise go on asking for automatic checks. There may be no frame
    // set, hence the test.
    if (TOKWCustomFrameSet* frameSet = form_.FrameSet()) frameSet->SetAutoSpellCheck(false);
    if (!message.empty()) ShowError(message);
}

// Without a selected row the fields are emptied and the behaviour goes back to "ask user", so
// nothing of a deleted row stays on screen.
void TFopzProg::ShowExtension() {
    const bool was = loading_;
    loading_ = true;
    QListWidgetItem* item = ListViewExt->currentItem();
    Edescriz->setText(item ? item->data(roleDescription).toString() : QString());
    EappPath->setText(item ? item->data(rolePath).toString() : QString());
    if (QAbstractButton* button = RGcomp->button(item ? item->data(roleBehaviour).toInt() : 0))
        button->setChecked(true);
    loading_ = was;
}

// Stores all three fields whichever one changed, so the fields must belong to the current row;
// ShowExtension sees to that at each change of row. The data goes into the row alone and reaches
// the settings at OK.
void TFopzProg::StoreExtensionField() {
    if (loading_) return;
    QListWidgetItem* item = ListViewExt->currentItem();
    if (!item) return;
    item->setData(roleDescription, Edescriz->text());
    item->setData(rolePath, EappPath->text());
    item->setData(roleBehaviour, std::max(0, RGcomp->checkedId()));
}

// The new row starts with the path and description now in the fields, so an entry can be made by
// copying the selected one. The behaviour is not copied: it ends as "ask user".
void TFopzProg::AddExtension() {
    auto* item = new QListWidgetItem(".new", ListViewExt);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(rolePath, EappPath->text());
    item->setData(roleDescription, Edescriz->text());
    item->setData(roleBehaviour, std::max(0, RGcomp->checkedId()));
    // Selecting the row runs ShowExtension, which fills the fields from the row. The data
    // therefore has to be in the row before this call, or the fields would come up empty.
    ListViewExt->setCurrentItem(item);
    ListViewExt->editItem(item);
    if (QAbstractButton* ask = RGcomp->button(0)) ask->setChecked(true);
    // Setting the button by code does not emit idClicked, so the changed behaviour is put into the
    // row by hand.
    StoreExtensionField();
}

void TFopzProg::DeleteExtension() {
    QListWidgetItem* item = ListViewExt->currentItem();
    if (!item) return;
    // The name is copied first because deleting the item frees its text. Deleting it also takes
    // the row out of the list.
    const std::string extension = SettingBytes(item->text());
    delete item;
    if (ListViewExt->count() > 0) ListViewExt->setCurrentRow(0);
    ShowExtension();
    // Its section goes at OK with the window's other changes, so Cancel
    // brings the row back. An empty caption names no section of its own
    // (it would name the whole "ext" section).
    if (!extension.empty()) deletedExtensions_.push_back(extension);
}

void TFopzProg::AddBrowser() {
    // The path field is read before the new row is selected, because the selection overwrites the
    // field with the row's own path. Typing a path and pressing "Add" thus keeps that path, and
    // the name can be edited straight away.
    auto* item = new QTreeWidgetItem(ListViewBrowser, {QStringLiteral("new"), EbrowseP->text()});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ListViewBrowser->setCurrentItem(item);
    ListViewBrowser->editItem(item, 0);
}

void TFopzProg::DeleteBrowser() {
    // With no row selected this deletes a null pointer, which does nothing. The deletion is not
    // noted anywhere, since the new row count written at OK is what drops the browser.
    delete ListViewBrowser->currentItem();
    if (ListViewBrowser->topLevelItemCount() > 0) ListViewBrowser->setCurrentItem(ListViewBrowser->topLevelItem(0));
}

// Any answer other than Yes leaves the settings alone. After Yes the stored "forms" key goes at
// once, and Cancel in this window does not bring it back.
void TFopzProg::ResetWindowSettings() {
    if (AskYesNo("You should close the program immediately in order the reset to take effect. Proceed with the reset?",
                 idNo) != idYes)
        return;
    DeleteProgramKey("forms");
}

// Tells whether a row's caption is being typed. That text is not in the row until its box closes,
// so a window ended now would miss it. Boxes that are hidden but not yet destroyed do not count.
bool TFopzProg::EditingCaption() const {
    // The caption's editor is a box on the list's viewport while it is open.
    for (const QAbstractItemView* list :
         {static_cast<QAbstractItemView*>(ListViewExt), static_cast<QAbstractItemView*>(ListViewBrowser)})
        for (const QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible()) return true;
    return false;
}

// accept and reject both end here, so this one test holds back OK, Cancel and Esc while a caption
// is being edited.
void TFopzProg::done(int result) {
    if (EditingCaption()) return;
    TKeptDialog::done(result);
}

void TFopzProg::closeEvent(QCloseEvent* event) {
    // The title bar's close button comes in as a close event, which has to be refused openly for
    // the window to stay.
    if (EditingCaption()) {
        event->ignore();
        return;
    }
    TKeptDialog::closeEvent(event);
}

// Order matters here: options first, then deleted extensions, then the spell language, and
// ApplyOptions last, when the store and the program's variables hold the new values.
void TFopzProg::OkClick() {
    // done makes the same test, but only after everything below has been written, so it is needed
    // here as well.
    if (EditingCaption()) return;
    form_.FormLim = EformLim->value();
    // Only what the user changed here is written: a value the window showed
    // and still shows may have been changed since by another copy of the
    // program, whose change stands. Names compare as the store compares them.
    const auto folded = [](std::string text) {
        // Only the letters a to z are folded, so "num", which Load reads, and "Num", which is
        // written, are the same name. Accented letters must match exactly.
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return text;
    };
    const auto same = [&folded](const TWrittenValue& a, const TWrittenValue& b) {
        return folded(a.key) == folded(b.key) && folded(a.name) == folded(b.name);
    };
    for (const TWrittenValue& value : WrittenValues()) {
        const auto was =
            std::find_if(shown_.begin(), shown_.end(), [&](const TWrittenValue& v) { return same(v, value); });
        // Say the window opened with "Bak" at "1" and another copy has since stored "0". If the
        // user leaves the box alone, "1" equals "1" and the "0" stands. A value missing from the
        // snapshot, as for a new row, is written in any case.
        if (was != shown_.end() && was->value == value.value) continue;
        if (value.key.empty())
            WriteOptionString(value.name, value.value);
        else
            WriteProgramString(value.key, value.name, value.value);
    }
    // A deleted extension typed in again as a row is kept.
    std::vector<std::string> kept;
    // The rows are read again because captions may have changed since the deletion. If ".abc" was
    // deleted and added again with the same data, the loop above wrote nothing for it, so removing
    // its section here would lose the extension.
    for (int n = 0; n < ListViewExt->count(); ++n) {
        const std::string extension = SettingBytes(ListViewExt->item(n)->text());
        if (!extension.empty()) kept.push_back(extension);
    }
    for (const std::string& extension : deletedExtensions_)
        if (std::find(kept.begin(), kept.end(), extension) == kept.end()) DeleteProgramKey("ext\\" + extension);
    deletedExtensions_.clear();

    TRvSpellChecker& checker = form_.Speller;
    if (!cbdisable->isChecked() && !PanelOrto->isHidden()) {
        try {
            // With no language selected the checker's own is taken, so the comparison below finds
            // no change and the checker is not disturbed.
            const int chosen = CBlang->currentIndex() >= 0 ? CBlang->currentData().toInt() : int(checker.Language());
            if (chosen != int(checker.Language())) {
                WriteProgramString("orto", "lang", std::to_string(chosen));
                const TLanguage old = checker.Language();
                checker.Close();
                checker.SetLanguage(TLanguage(chosen));
                checker.Open();
                // A language that does not open gives way to the old one. Spelling is turned off
                // only when the old one does not open again either, and the message then names
                // both numbers.
                if (!checker.IsOpen()) {
                    checker.SetLanguage(old);
                    checker.Open();
                    if (!checker.IsOpen())
                        DisableSpell("Some problems with spell check - Languages: old=" + std::to_string(old) +
                                     "; new=" + std::to_string(chosen));
                }
            }
        } catch (const std::exception&) {
            DisableSpell("Some problems with spell check; exit 1");
        }
    }
    // The running program's variables are set next to the stored options, so the choice applies
    // now and not only at the next start.
    FolderMonitorOption = CBmonitor->isChecked() ? 1 : 0;
    SuppressDriveOption = CBsuppress->isChecked();
    try {
        // A failure here is treated as a spelling problem: spelling is turned off and reported,
        // and the window still closes with OK, since the settings are already stored.
        form_.ApplyOptions();
    } catch (const std::exception&) {
        DisableSpell("Some problems with spell check; exit 2");
    }
    accept();
}

}  // namespace tavora
