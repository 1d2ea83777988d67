/*
 * Edits a library of custom component prototypes: a tree of groups and prototypes, with sheets for
 * the parameters, files and HTML of the chosen one. A click in the tree sets SelectedPrototype;
 * leaving the tree sheet copies that object into the controls through LoadPrototype, which makes
 * it ShownPrototype, and returning to the tree or pressing OK writes the controls back through
 * StorePrototype. Until then, edits on the sheets live in the controls alone. The edited set
 * library_ belongs to the host or to the dialog itself, while OKWsetImp is a second set that holds
 * the file prototypes are imported from. Saving replaces the objects of the library, so pointers
 * to them have to be found again by id afterwards.
 */
#include "dialogs/widgets/u3customCF.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWprototype.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "document/widgets/uOKWorderedTree.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWstatus.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/u3propList.h"
#include "foundation/controls/uflview.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// Offset, in a prototype's record, of the byte behind the "rapid access" box: written as 0 or 1,
// and read as ticked for a value other than 0.
constexpr std::size_t RapidAccessOffset = 59;
constexpr const char* LibraryFilter = "Prototypes library (*.cus)|*.CUS|TAVORA  Hypertext (*.okw)|*.OKW";
// Description and pattern list alternate here, so an added filter needs both parts. The first
// pattern list equals the mask the constructor gives DiskFiles at the start, which keeps the
// combo's first entry and the list in step.
constexpr const char* DiskFilter =
    "All files (*.*)|*.*;|Audio files|*.wav;*.mid;*.au;*.mp3;*.wma;|Video files|*.mov;*.avi;*.dat;*.mpg;*.mpeg;*.wmv;|"
    "Compressed files|*.zip;*.arj;*.lzh;*.tgz;*.rar;|Java (*.class)|*.class;*.js;|Text files|*.txt;*.doc;*.rtf;*.wri;|"
    "Flash / Swish files|*.swf;";
constexpr const char* ChoosePrototype = "Please first choose a prototype or create a new one with New.";

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(FromUtf8(caption), parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// The extension comes back with its dot and in capitals, so "parts.cus" gives ".CUS", and a name
// without an extension gives an empty string. Only the letters a to z are changed; other bytes
// pass through untouched.
std::string UpperExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return ext;
}

// Folds A to Z only and leaves the other bytes alone, so the accented letters of two names must
// match exactly. The result serves for comparing names, not for opening files.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Decodes the stored main block into a copy; an object without a main block gives a block as
// default-constructed. Changing the copy does not change the prototype: that takes
// WritePrototypeBlock and SetMainBlock, as in StorePrototype.
TPrototypeBlock BlockOf(TOKWoggetto& prototype) {
    TPrototypeBlock block;
    if (const std::string* bytes = MainBytes(prototype)) ReadPrototypeBlock(*bytes, block);
    return block;
}

}  // namespace

// The position in this table is the component kind: index plus status::proto::Hidden is the status
// stored in the prototype. The order must therefore follow the status values from Hidden to Text,
// and a new kind has to be added in both places.
const char* const TFcustomC::ComponentKinds[9] = {
    "Hidden", "Sizeable object", "Edit box", "Memo", "Radio button", "Check button", "List", "Combo", "Text"};

// Picks the library first, because the tree and the file list are linked to it while they are
// built. Signals are connected after the controls exist and have their first contents, and only
// then is the tree loaded, so that selecting its first item already runs through TreeClick.
TFcustomC::TFcustomC(QWidget* parent, ITextMeasurer* measurer)
    : TKeptDialog(parent, "FcustomC"), OKWsetImp(std::make_unique<TOKWset>()) {
    // Override cursors are stacked in Qt, so this call needs its matching restoreOverrideCursor at
    // the end of the constructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    library_ = DialogHost().CustomLibrary();
    if (!library_) {
        // Without a main window the window edits a library of its own.
        ownLibrary_ = std::make_unique<TOKWset>();
        ownLibrary_->NewDocument();
        // library_ never owns the set: either the host does, or ownLibrary_ does.
        library_ = ownLibrary_.get();
    }
    // The import set starts as an empty document, so it can be asked for prototypes before a
    // source file has been chosen.
    OKWsetImp->NewDocument();
    setWindowTitle(QStringLiteral("Custom component prototypes"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Label(this, "LabelPrototype", "Current prototype:"));
    LCorrente = Label(this, "LCorrente", "No selected prototype");
    top->addWidget(LCorrente, 1);
    CBrapido = new QCheckBox(QStringLiteral("rapid access"), this);
    CBrapido->setObjectName("CBrapido");
    top->addWidget(CBrapido);
    layout->addLayout(top);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");

    // Prototypes in library.
    TSprot = new QWidget(Tabs);
    TSprot->setObjectName("TSprot");
    auto* prot = new QGridLayout(TSprot);
    prot->addWidget(Label(TSprot, "LabelLibraryPrototypes", "Prototypes in present library:"), 0, 0);
    Tree = new TOKWorderedTree(TSprot);
    Tree->setObjectName("Tree");
    Tree->SetObjects(custom);
    Tree->SetEditable(true);
    Tree->SetLinkedOKWset(library_);
    prot->addWidget(Tree, 1, 0);
    auto* treeButtons = new QHBoxLayout;
    BNewProt = PropButton(TSprot, "BNewProt", "New", "New prototype");
    BNewGruppo = PropButton(TSprot, "BNewGruppo", "Group", "New group");
    BDelProt = PropButton(TSprot, "BDelProt", "Delete", "Delete selected");
    BupN = PropButton(TSprot, "BupN", "Up", "Move up");
    BdownN = PropButton(TSprot, "BdownN", "Down", "Move down");
    for (QPushButton* b : {BNewProt, BNewGruppo, BDelProt, BupN, BdownN}) treeButtons->addWidget(b);
    prot->addLayout(treeButtons, 2, 0);
    auto* lib = new QHBoxLayout;
    lib->addWidget(Label(TSprot, "LabelLibrary", "Current library:"));
    ELib = new QLineEdit(TSprot);
    ELib->setObjectName("ELib");
    ELib->setReadOnly(true);
    lib->addWidget(ELib, 1);
    Bcarica = PropButton(TSprot, "Bcarica", "Load...");
    BSalva = PropButton(TSprot, "BSalva", "Save...");
    lib->addWidget(Bcarica);
    lib->addWidget(BSalva);
    prot->addLayout(lib, 3, 0, 1, 2);
    auto* imp = new QVBoxLayout;
    imp->addWidget(Label(TSprot, "LabelImport", "Import prototypes from library / hypertext:"));
    auto* search = new QHBoxLayout;
    BFileGoBack = PropButton(TSprot, "BFileGoBack", "..", "Previous directory");
    CercaFileAI = new QLineEdit(TSprot);
    CercaFileAI->setObjectName("CercaFileAI");
    CercaFileAI->setToolTip(QStringLiteral("Search"));
    BTrovaFile = PropButton(TSprot, "BTrovaFile", "...", "Find file...");
    search->addWidget(BFileGoBack);
    search->addWidget(CercaFileAI, 1);
    search->addWidget(BTrovaFile);
    imp->addLayout(search);
    ImportFiles = new TRvFileListView(TSprot);
    ImportFiles->setObjectName("ImportFiles");
    ImportFiles->SetMask("*.okw;*.cus;");
    imp->addWidget(ImportFiles, 1);
    imp->addWidget(Label(TSprot, "LabelAvailable", "Available prototypes:"));
    LabelSame = Label(TSprot, "LabelSame", "(import from file in edit not allowed)");
    LabelSame->hide();
    imp->addWidget(LabelSame);
    Available = new QListWidget(TSprot);
    Available->setObjectName("Available");
    // Several prototypes can be marked at once; ImportSelected goes through the whole selection.
    Available->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Available->setSortingEnabled(true);
    imp->addWidget(Available, 1);
    BImporta = PropButton(TSprot, "BImporta", "Add");
    imp->addWidget(BImporta);
    prot->addLayout(imp, 0, 1, 3, 1);
    prot->setRowStretch(1, 1);
    Tabs->addTab(TSprot, QStringLiteral("Prototypes in library"));

    // Prototype parameters.
    TSprop = new QWidget(Tabs);
    TSprop->setObjectName("TSprop");
    auto* prop = new QGridLayout(TSprop);
    prop->addWidget(Label(TSprop, "LabelParameters",
                          "When user will insert this kind of component, the software asks for following parameters:"),
                    0, 0, 1, 3);
    prop->addWidget(Label(TSprop, "LabelKind", "Component kind:"), 1, 0);
    CBtipoProt = new QComboBox(TSprop);
    CBtipoProt->setObjectName("CBtipoProt");
    for (const char* kind : ComponentKinds) CBtipoProt->addItem(FromUtf8(kind));
    prop->addWidget(CBtipoProt, 1, 1);
    BAddParam = PropButton(TSprop, "BAddParam", "Add parameter");
    BCancPar = PropButton(TSprop, "BCancPar", "Delete", "Delete selected");
    auto* params = new QHBoxLayout;
    params->addWidget(BAddParam);
    params->addWidget(BCancPar);
    params->addStretch(1);
    prop->addLayout(params, 2, 0, 1, 3);
    PropList = new TRvPropList(TSprop);
    PropList->setObjectName("PropList");
    PropList->SetKind(pgPropCreate);
    // The values are the open hypertext's text, asked at every crossing.
    PropList->SetTextCrossing(
        [](std::string_view bytes) { return ShownText(DialogHost().MainHypertext(), bytes); },
        [](const QString& text, int& unmapped) { return DocumentBytes(DialogHost().MainHypertext(), text, &unmapped); },
        [] { return TextCodePageOf(DialogHost().MainHypertext()); });
    prop->addWidget(PropList, 3, 0, 1, 3);
    prop->setRowStretch(3, 1);
    Tabs->addTab(TSprop, QStringLiteral("Prototype parameters"));

    // Files related to prototype.
    TSfile = new QWidget(Tabs);
    TSfile->setObjectName("TSfile");
    auto* files = new QGridLayout(TSfile);
    files->addWidget(Label(TSfile, "LabelPrototypeFiles", "Files related to current prototype:"), 0, 0);
    LVfilProt = new QListWidget(TSfile);
    LVfilProt->setObjectName("LVfilProt");
    files->addWidget(LVfilProt, 1, 0);
    Bcanc = PropButton(TSfile, "Bcanc", "Delete", "Delete selected");
    files->addWidget(Bcanc, 2, 0, Qt::AlignLeft);
    auto* libraryHead = new QHBoxLayout;
    libraryHead->addWidget(Label(TSfile, "LabelLibraryFiles", "Files in current library:"), 1);
    CercaZip = new QLineEdit(TSfile);
    CercaZip->setObjectName("CercaZip");
    BCercaZip = PropButton(TSfile, "BCercaZip", "?", "Search");
    libraryHead->addWidget(CercaZip);
    libraryHead->addWidget(BCercaZip);
    files->addLayout(libraryHead, 0, 1);
    LibraryFiles = new TOKWListView(TSfile);
    LibraryFiles->setObjectName("LibraryFiles");
    LibraryFiles->SetObjects(genLink);
    LibraryFiles->SetReadOnly(true);
    LibraryFiles->SetLinkedOKWset(library_);
    files->addWidget(LibraryFiles, 1, 1);
    BDaLibAProt = PropButton(TSfile, "BDaLibAProt", "Add file in list");
    files->addWidget(BDaLibAProt, 2, 1, Qt::AlignLeft);
    auto* diskHead = new QHBoxLayout;
    BBackFil = PropButton(TSfile, "BBackFil", "..", "Previous directory");
    CBfiltro = new QComboBox(TSfile);
    CBfiltro->setObjectName("CBfiltro");
    {
        // "description|patterns|description|patterns|...".
        const QStringList parts = FromUtf8(DiskFilter).split(QLatin1Char('|'));
        // Steps two parts at a time: the description becomes the visible item and the pattern list
        // its data, which the combo's handler later passes to SetMask. The test on i + 1 drops a
        // last description that has no patterns.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) CBfiltro->addItem(parts[i], parts[i + 1]);
    }
    diskHead->addWidget(BBackFil);
    diskHead->addWidget(CBfiltro, 1);
    files->addLayout(diskHead, 0, 2);
    DiskFiles = new TRvFileListView(TSfile);
    DiskFiles->setObjectName("DiskFiles");
    DiskFiles->SetMask("*.*;");
    files->addWidget(DiskFiles, 1, 2);
    BMettiInLibCorrenteEInProtCorrente = PropButton(TSfile, "BMettiInLibCorrenteEInProtCorrente", "Add file in list");
    files->addWidget(BMettiInLibCorrenteEInProtCorrente, 2, 2, Qt::AlignLeft);
    Tabs->addTab(TSfile, QStringLiteral("Files related to prototype"));

    // Html prototype.
    TShtml = AddCodeTab(Tabs, measurer, "Html prototype ", CodePanel);
    CodePanel->SetKind(wkPrototype);
    CodePanel->SetCaptionText(
        "Write down the HTML. Use following buttons to insert files e parameters. Use tabs to define file and "
        "parameters.");
    CodePanel->SetMainOKWset(DialogHost().MainHypertext());

    layout->addWidget(Tabs, 1);
    layout->addLayout(PropOkCancel(this, BOk, BCancel, "Ca&ncel"));

    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BNewProt, &QPushButton::clicked, this, [this] { NewPrototype(); });
    connect(BNewGruppo, &QPushButton::clicked, this, [this] { NewGroup(); });
    connect(BDelProt, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(BupN, &QPushButton::clicked, this, [this] { Tree->MoveUp(); });
    connect(BdownN, &QPushButton::clicked, this, [this] { Tree->MoveDown(); });
    connect(Tree, &QTreeWidget::itemClicked, this, [this] { TreeClick(); });
    // itemClicked covers a click on the item that is already current, and this signal covers moves
    // by keyboard or by code. While a name is being edited in the tree, the change of item is
    // ignored.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!Tree->IsEditing()) TreeClick();
    });
    // The name typed in the tree is the prototype's: the window shows it.
    Tree->OnRenameItem = [this](QObject*) { UpdateCommands(); };
    // TreeDel gives its verdict through del. Without a node the handler returns and leaves del as
    // the tree set it.
    Tree->OnDel = [this](QObject*, TOrderNode* node, bool& del) {
        if (!node) return;
        TreeDel(node->IsChapter(), !node->Children().empty(), Tree->Order().ObjectOf(node), del);
    };
    connect(Bcarica, &QPushButton::clicked, this, [this] { LoadLibraryClick(); });
    connect(BSalva, &QPushButton::clicked, this, [this] { SaveLibraryClick(); });
    // UpdateCommands enables BNewProt exactly when a group or the root is selected, so the state
    // of the button answers that question for ImportSelected.
    connect(BImporta, &QPushButton::clicked, this, [this] { ImportSelected(BNewProt->isEnabled()); });
    connect(Available, &QListWidget::itemSelectionChanged, this,
            [this] { BImporta->setEnabled(!ImportFile.empty() && !Available->selectedItems().isEmpty()); });
    connect(ImportFiles, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        std::string path;
        ImportFiles->GetItemFile(item, path);
        SetImportSource(path);
    });
    // Moving to another folder drops the chosen source file, which also empties the list of
    // available prototypes.
    ImportFiles->OnDirectoryChanged = [this](TRvFileListView*) { SetImportSource(""); };
    connect(BFileGoBack, &QPushButton::clicked, this, [this] { ImportFiles->GoUp(); });
    connect(CercaFileAI, &QLineEdit::returnPressed, this, [this] { SetImportSource(ToFileName(CercaFileAI->text())); });
    connect(BTrovaFile, &QPushButton::clicked, this, [this] { FindImportFile(); });
    connect(BAddParam, &QPushButton::clicked, this, [this] { PropList->AddProp(); });
    connect(BCancPar, &QPushButton::clicked, this, [this] { PropList->DeleteProp(); });
    connect(Bcanc, &QPushButton::clicked, this, [this] { RemoveFileRow(); });
    connect(BDaLibAProt, &QPushButton::clicked, this, [this] { AddLibraryFileRow(); });
    connect(BMettiInLibCorrenteEInProtCorrente, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* item = DiskFiles->currentItem();
        std::string path;
        if (item) DiskFiles->GetItemFile(item, path);
        if (!path.empty()) AddDiskFile(path, true);
    });
    connect(BBackFil, &QPushButton::clicked, this, [this] { DiskFiles->GoUp(); });
    // Connected after the combo was filled, so adding the first item did not trigger a reload of
    // the disk list.
    connect(CBfiltro, &QComboBox::currentIndexChanged, this, [this](int index) {
        DiskFiles->SetMask(ToFileName(CBfiltro->itemData(index).toString()));
        DiskFiles->Reload();
    });
    auto searchLibrary = [this] { SelectNextListItem(*LibraryFiles, CercaZip->text()); };
    connect(BCercaZip, &QPushButton::clicked, this, searchLibrary);
    connect(CercaZip, &QLineEdit::returnPressed, this, searchLibrary);
    // The list asks before it removes a file; DeleteLibraryFile decides and releases the object
    // itself.
    LibraryFiles->OnDel = [this](QObject*, QTreeWidgetItem* item, bool& del) {
        DeleteLibraryFile(LibraryFiles->GetItemObject(item), del);
    };
    // tabBarClicked comes from mouse clicks alone, so the setCurrentWidget calls inside
    // ChangeSheet do not enter it again. A click beside the tabs has index -1 and gives a null
    // sheet, which is ignored.
    connect(Tabs, &QTabWidget::tabBarClicked, this, [this](int index) {
        QWidget* sheet = Tabs->widget(index);
        if (sheet && sheet != Tabs->currentWidget()) ChangeSheet(sheet);
    });

    // OK saves to LibraryPath, which is kept apart from the text shown in ELib; UseLibraryFile
    // changes both together.
    LibraryPath = library_->OKWFileName;
    // The name as it stands: on a case-sensitive file system a lower-cased
    // name is another file.
    ELib->setText(FromFileName(LibraryPath));
    Tree->Reload();
    if (Tree->topLevelItemCount() > 0) Tree->setCurrentItem(Tree->topLevelItem(0));
    UpdateCommands();
    const std::string folder = std::filesystem::path(library_->OKWFileName).parent_path().string();
    // A library that has no file name yet has no folder either, and the two file lists then stay
    // where they are.
    if (!folder.empty()) {
        ImportFiles->SetDirectory(folder);
        DiskFiles->SetDirectory(folder);
    }
    BImporta->setEnabled(false);
    resize(820, 560);
    RestoreFormPlace(*this, "FcustomC");
    QApplication::restoreOverrideCursor();
}

// The tree is silenced before it is unlinked, since emptying it could change the current item and
// run TreeClick in a half-destroyed dialog. Both views are unlinked here because Qt deletes child
// widgets in the base class destructor, after members such as ownLibrary_ are already gone.
TFcustomC::~TFcustomC() {
    Tree->blockSignals(true);
    disconnect(Tree, nullptr, this, nullptr);
    Tree->SetLinkedOKWset(nullptr);
    LibraryFiles->SetLinkedOKWset(nullptr);
}

// Brings buttons, caption and rapid-access box in line with the tree's selection and
// SelectedPrototype. A selected group or root clears SelectedPrototype, so a caller that has just
// set it must have the tree on a prototype's node, or the choice is lost here. With no node
// selected, TabChangeAllowed becomes true, which is why ChangeSheet also tests SelectedPrototype.
void TFcustomC::UpdateCommands() {
    TOrderNode* node = Tree->SelectedNode();
    const bool group = node && (node->IsChapter() || node->IsRoot());
    BNewProt->setEnabled(group);
    BNewGruppo->setEnabled(group);
    TabChangeAllowed = !group;
    if (group) SelectedPrototype = nullptr;
    CBrapido->setVisible(SelectedPrototype != nullptr);
    if (SelectedPrototype) {
        LCorrente->setText(ShownText(DialogHost().MainHypertext(), SelectedPrototype->GetName()));
        // Overwrites the box with the stored value, so a tick that is to be kept must be in the
        // record before this runs.
        CBrapido->setChecked(SelectedPrototype->Rec().Byte(RapidAccessOffset) != 0);
    } else {
        LCorrente->setText(QStringLiteral("No selected prototype"));
    }
}

// Takes over the selected object only if it is a prototype. On a step from prototype A to
// prototype B, A's tick is written first, because UpdateCommands then reloads the same box from B.
void TFcustomC::TreeClick() {
    TOKWoggetto* object = Tree->GetSelectedObject();
    if (object && object->Kind() == custom) {
        // The rapid-access box belongs to the prototype shown until now.
        if (SelectedPrototype && SelectedPrototype != object)
            SelectedPrototype->Rec().SetByte(RapidAccessOffset, CBrapido->isChecked() ? 1 : 0);
        SelectedPrototype = object;
    }
    UpdateCommands();
}

// Creates a prototype in library_ and puts it under the group selected in the tree. The disabled
// button doubles as the test that no group is selected.
void TFcustomC::NewPrototype() {
    if (!BNewProt->isEnabled()) return;
    auto prototype = std::make_unique<TOKWoggetto>();
    prototype->SetKind(custom);
    prototype->SetHypertext(library_);
    prototype->Release();
    prototype->InitNew();
    // The raw pointer is taken before Register because a registered object is left to the library.
    // If registration fails, this method is still the owner and deletes it.
    TOKWoggetto* object = prototype.release();
    object->Register(-1);
    if (!object->Registered()) {
        delete object;
        return;
    }
    Tree->AddPage(object->GetId(), false);
    SelectedPrototype = object;
    UpdateCommands();
}

void TFcustomC::NewGroup() {
    if (!BNewGruppo->isEnabled()) return;
    Tree->AddChapter("New group", false);
    UpdateCommands();
}

// Removes the selected node, then lets go of prototypes that were released along with it. Asking
// IsFree afterwards relies on Release marking an object as free without destroying it.
void TFcustomC::DeleteSelected() {
    if (TOrderNode* node = Tree->SelectedNode()) Tree->DeleteNode(node);
    if (ShownPrototype && ShownPrototype->IsFree()) ShownPrototype = nullptr;
    if (SelectedPrototype && SelectedPrototype->IsFree()) SelectedPrototype = nullptr;
    UpdateCommands();
}

// Decides whether a tree node may go, and does the clearing up for a prototype. A group goes only
// when it is empty; a node whose object is missing or already free simply goes. For a live
// prototype, its unshared files are released first and then the object itself.
void TFcustomC::TreeDel(bool isChapter, bool hasChildren, TOKWoggetto* prototype, bool& del) {
    if (isChapter) {
        del = !hasChildren;
        if (hasChildren) ShowWarning("Non empty group!");
        return;
    }
    if (!prototype || prototype->IsFree()) {
        del = true;
        return;
    }
    // The files no other prototype lists go with it.
    std::set<std::int32_t> files;
    // Reads the stored block rather than the rows on the file sheet; ChangeSheet stores those rows
    // on the return to the tree. An id of 0 marks a file that was already gone, and the set folds
    // repeated ids into one.
    for (std::int32_t id : BlockOf(*prototype).Files)
        if (id != 0) files.insert(id);
    // Ids that another live prototype lists are struck out. If this one lists 4 and 7 and another
    // lists 7, only 4 is left to be released below.
    for (std::int32_t i = 0; i < library_->Count(custom); ++i) {
        TOKWoggetto* other = library_->GetObjectAt(custom, i);
        if (!other || other == prototype || other->IsFree()) continue;
        for (std::int32_t id : BlockOf(*other).Files) files.erase(id);
    }
    // The kind is checked as well as the id, so an id that leads to something other than a file
    // object releases nothing.
    for (std::int32_t id : files)
        if (TOKWoggetto* file = library_->GetObject(id); file && file->Kind() == genLink) file->Release();
    // Both pointers are dropped before the release, so that no later StorePrototype or
    // UpdateCommands works on the freed object.
    if (ShownPrototype == prototype) ShownPrototype = nullptr;
    if (SelectedPrototype == prototype) SelectedPrototype = nullptr;
    prototype->Release();
    LibraryFiles->Reload();
    del = true;
}

// Switches sheets and moves the data with them: going back to the tree stores the controls, going
// to another sheet loads the selected prototype. Moves among the parameter, file and HTML sheets
// keep unsaved edits, because LoadPrototype does nothing while the same prototype is shown.
// Returns false, with a message, when no prototype is chosen.
bool TFcustomC::ChangeSheet(QWidget* sheet) {
    if (!TabChangeAllowed || !SelectedPrototype) {
        ShowInfo(ChoosePrototype);
        Tabs->setCurrentWidget(TSprot);
        return false;
    }
    Tabs->setCurrentWidget(sheet);
    if (sheet == TSprot) {
        StorePrototype();
    } else {
        LoadPrototype();
        if (sheet == TSfile) {
            BDaLibAProt->setEnabled(LibraryFiles->GetSelectedObject() != nullptr);
        } else if (sheet == TShtml) {
            // Compares the kind now chosen in the combo, not the stored status, which may still be
            // the old one. The same goes for the parameter names and file rows below: they come
            // from the controls, so the code panel offers what was just edited.
            CodePanel->ShowXYButtons(CBtipoProt->currentIndex() + status::proto::Hidden == status::proto::Sizeable);
            std::vector<std::string> names, rows;
            for (int i = 0; i < PropList->PropCount(); ++i) names.push_back(PropList->PropAt(i)->Name);
            for (int i = 0; i < LVfilProt->count(); ++i)
                rows.push_back(DocumentBytes(DialogHost().MainHypertext(), LVfilProt->item(i)->text()));
            CodePanel->SetParameters(names);
            CodePanel->SetFiles(rows);
            CodePanel->FocusEditor();
        }
    }
    return true;
}

// Fills the list with one row per id other than 0, keeping the id in the row's data. A file that
// is gone gets a "[X] Deleted" row with id 0. For ids 5, 0, 9 with 9 gone, the rows are 5's name
// and "[X] Deleted"; StorePrototype then writes 5, 0, and the next load shows only 5.
void TFcustomC::ShowFileRows(const std::vector<std::int32_t>& ids) {
    LVfilProt->clear();
    for (std::int32_t id : ids) {
        if (id == 0) continue;
        TOKWoggetto* file = library_->GetObject(id);
        auto* row = new QListWidgetItem(LVfilProt);
        if (file && !file->IsFree()) {
            row->setText(ShownText(DialogHost().MainHypertext(), file->GetName()));
            row->setData(Qt::UserRole, id);
        } else {
            row->setText(QStringLiteral("[X] Deleted"));
            row->setData(Qt::UserRole, 0);
        }
    }
}

// Copies SelectedPrototype into the controls and makes it ShownPrototype. The early return
// matters: reloading the prototype already shown would throw away edits not yet stored. To force a
// reload, ShownPrototype has to be cleared first.
void TFcustomC::LoadPrototype() {
    if (SelectedPrototype == ShownPrototype) return;
    ShownPrototype = SelectedPrototype;
    if (!ShownPrototype) return;
    const int kind = ShownPrototype->Status();
    // Turns the status into a combo index, the reverse of what StorePrototype does: Hidden gives 0
    // and Hidden + 1 gives 1. A status outside Hidden to Text falls back to index 0.
    CBtipoProt->setCurrentIndex(
        kind >= status::proto::Hidden && kind <= status::proto::Text ? kind - status::proto::Hidden : 0);
    // Cleared first because LoadDefinitions is skipped for a prototype without parameters, and the
    // previous one's would otherwise stay in the list.
    PropList->ClearProps();
    const TPrototypeBlock block = BlockOf(*ShownPrototype);
    ShowFileRows(block.Files);
    if (!block.Definitions.empty()) {
        TMemoryStream definitions(WritePropertyPairs(block.Definitions));
        PropList->LoadDefinitions(definitions);
    }
    std::vector<std::string> rows;
    for (int i = 0; i < LVfilProt->count(); ++i)
        rows.push_back(DocumentBytes(DialogHost().MainHypertext(), LVfilProt->item(i)->text()));
    CodePanel->SetFiles(rows);
    CodePanel->LoadFromStream(ShownPrototype->SecondBlock());
}

// Writes the controls back into ShownPrototype, in memory only; the file is written by
// SaveLibraryTo. Nothing happens when no prototype is shown or the shown one has been released.
void TFcustomC::StorePrototype() {
    if (!ShownPrototype || ShownPrototype->IsFree()) return;
    ShownPrototype->Rec().SetByte(RapidAccessOffset, CBrapido->isChecked() ? 1 : 0);
    ShownPrototype->SetStatus(static_cast<std::uint8_t>(CBtipoProt->currentIndex() + status::proto::Hidden));
    TPrototypeBlock block;
    // Rows are stored in the order of the list, and a "[X] Deleted" row goes in as 0.
    for (int i = 0; i < LVfilProt->count(); ++i) block.Files.push_back(LVfilProt->item(i)->data(Qt::UserRole).toInt());
    // The definitions pass through a stream because PropList writes that form, while the block
    // wants them as property pairs; LoadPrototype makes the same trip the other way.
    TMemoryStream definitions;
    PropList->SaveDefinitions(definitions);
    block.Definitions = ReadPropertyPairs(definitions.Bytes());
    // The block is written whole: nothing of a longer earlier content stays.
    ShownPrototype->SetMainBlock(std::make_unique<TMemoryStream>(WritePrototypeBlock(block)));
    std::unique_ptr<TMemoryStream> code;
    if (CodePanel->SaveToStream(code) > 0) ShownPrototype->SetSecondBlock(std::move(code));
}

// Adds the file selected in the library list to the prototype's rows, unless a row with the same
// id is already there. The prototype itself changes only at the next StorePrototype.
void TFcustomC::AddLibraryFileRow() {
    TOKWoggetto* file = LibraryFiles->GetSelectedObject();
    if (!file) return;
    for (int i = 0; i < LVfilProt->count(); ++i)
        if (LVfilProt->item(i)->data(Qt::UserRole).toInt() == file->GetId()) return;
    auto* row = new QListWidgetItem(ShownText(DialogHost().MainHypertext(), file->GetName()), LVfilProt);
    row->setData(Qt::UserRole, file->GetId());
}

// Brings a disk file into the library and, if addRow is set, into the prototype's list too. A file
// the library does not take leaves everything as it was.
void TFcustomC::AddDiskFile(const std::string& path, bool addRow) {
    TOKWoggetto* file = library_->AddFileObject(path, nullptr);
    if (!file) return;
    // The order counts: the new object is in the list only after the reload, and AddLibraryFileRow
    // works on whatever is selected there.
    LibraryFiles->Reload();
    LibraryFiles->SelectObject(file->GetId());
    BDaLibAProt->setEnabled(true);
    if (addRow) AddLibraryFileRow();
}

// Deleting a list item also takes it out of its list, and with no current row this deletes a null
// pointer, which does nothing. The file stays in the library.
void TFcustomC::RemoveFileRow() { delete LVfilProt->currentItem(); }

// Lets a file go only if no prototype other than the shown one uses it; otherwise the users are
// listed in a report. del starts as false, so the early returns refuse the deletion.
void TFcustomC::DeleteLibraryFile(TOKWoggetto* file, bool& del) {
    del = false;
    if (!file) return;
    std::vector<TOKWoggetto*> users;
    library_->FindPrototypesUsing(*file, users);
    // The shown prototype does not count as a user, because its row is removed below and its block
    // is rewritten from the rows by StorePrototype.
    users.erase(std::remove(users.begin(), users.end(), ShownPrototype), users.end());
    if (!users.empty()) {
        std::vector<std::string> lines{"Can't delete, this file is used in:"};
        for (TOKWoggetto* user : users) lines.push_back("  - " + user->GetName());
        DialogHost().ShowReport("Errors Report:", "", lines);
        return;
    }
    // One match is enough, since AddLibraryFileRow does not add the same id twice.
    for (int i = LVfilProt->count() - 1; i >= 0; --i)
        if (LVfilProt->item(i)->data(Qt::UserRole).toInt() == file->GetId()) {
            delete LVfilProt->item(i);
            break;
        }
    file->Release();
    del = true;
}

// Clicks in the file list, the search box, the file search and folder changes all end here. A
// source must be an existing regular file ending in .okw or .cus, in capitals or not, and must not
// be the host's own open file. Otherwise, as with an empty path, the import set and its list are
// emptied.
void TFcustomC::SetImportSource(const std::string& path) {
    LabelSame->hide();
    CercaFileAI->setText(FromFileName(path));
    std::error_code ec;
    const std::string ext = UpperExtension(path);
    // With the error code passed in, a path that cannot be examined counts as not a file instead
    // of throwing.
    bool qualifies = !path.empty() && std::filesystem::is_regular_file(path, ec) && (ext == ".OKW" || ext == ".CUS");
    const std::string own = DialogHost().FileName();
    // Compared without regard to the case of A to Z, so the open file is recognised even when its
    // name is typed differently.
    if (qualifies && Lower(path) == Lower(own)) {
        LabelSame->show();
        qualifies = false;
    }
    if (!qualifies) {
        ImportFile.clear();
        OKWsetImp->NewDocument();
        Available->clear();
    } else if (path != ImportFile) {
        ImportFile = path;
        OKWsetImp->SetOKWFileName(path);
        FillAvailable();
    }
    // A freshly filled list has no selection, so the button stays off until the user marks a
    // prototype.
    BImporta->setEnabled(qualifies && !Available->selectedItems().isEmpty());
}

// Lists the live prototypes of the import set. The id goes with the row because the list sorts
// itself by name, so a row's position says nothing about its place in the set.
void TFcustomC::FillAvailable() {
    Available->clear();
    for (std::int32_t i = 0; i < OKWsetImp->Count(custom); ++i) {
        TOKWoggetto* prototype = OKWsetImp->GetObjectAt(custom, i);
        if (!prototype || prototype->IsFree()) continue;
        auto* item = new QListWidgetItem(ShownText(DialogHost().MainHypertext(), prototype->GetName()), Available);
        item->setData(Qt::UserRole, prototype->GetId());
    }
}

// Does nothing when no search runner is installed or when the search returns false; a found file
// goes the same way as a typed one.
void TFcustomC::FindImportFile() {
    const TFileSearchRunner& runner = FileSearchRunner();
    if (!runner) return;
    std::string file;
    if (!runner(TFileSearchMode::LibrariesAndHypertexts, "", file, this)) return;
    CercaFileAI->setText(FromFileName(file));
    SetImportSource(file);
}

// Copies the marked prototypes into library_, with a message for those refused or taken only in
// part, and carries on with the next one. If none was copied, the tree and the selection stay as
// they were.
void TFcustomC::ImportSelected(bool groupSelected) {
    TOKWoggetto* remembered = nullptr;
    for (QListWidgetItem* item : Available->selectedItems()) {
        TOKWoggetto* source = OKWsetImp->GetObject(item->data(Qt::UserRole).toInt());
        if (!source) continue;
        TOKWoggetto* copy = nullptr;
        const int result = library_->ImportPrototype(*source, copy, false);
        // Result 1 is tested before the missing copy, so a prototype the library already has is
        // reported as such and not as an error. Result 3 still brings a copy, with some of its
        // files skipped.
        if (result == 1) {
            ShowInfo("This prototype is already included.");
        } else if (!copy) {
            ShowError("Error importing prototype");
        } else {
            if (result == 3)
                ShowWarning("Some files associated with prototype seems to be already included, so skipped.");
            remembered = copy;
        }
    }
    if (!remembered) return;
    // Without a selected group, the tree goes to its first item before the page is added. That
    // move runs TreeClick and may clear SelectedPrototype, so the new prototype is set only
    // afterwards.
    if (!groupSelected && Tree->topLevelItemCount() > 0) Tree->setCurrentItem(Tree->topLevelItem(0));
    Tree->AddPage(remembered->GetId(), false);
    LibraryFiles->Reload();
    SelectedPrototype = remembered;
    UpdateCommands();
}

// Saves the library and puts the dialog back on the same prototypes. The tree's order is stored
// first so that it is part of what is saved. Callers run StorePrototype beforehand, because this
// method does not collect edits from the sheets. The views are rebuilt whether or not the save
// worked, and the result tells the caller which it was.
bool TFcustomC::SaveLibraryTo(const std::string& file) {
    Tree->Store();
    // Ids outlive the save and pointers do not, so the ids are noted and the pointers cleared
    // before SaveToFile; -1 stands for no prototype.
    const std::int32_t selected = SelectedPrototype ? SelectedPrototype->GetId() : -1;
    const std::int32_t shown = ShownPrototype ? ShownPrototype->GetId() : -1;
    SelectedPrototype = ShownPrototype = nullptr;
    const bool saved = library_->SaveToFile(file, 2, TSaveMode::Save);
    // A saved library is read back from its new file: every object of it is
    // a new one, found again by its id.
    auto prototype = [this](std::int32_t id) -> TOKWoggetto* {
        TOKWoggetto* object = id == -1 ? nullptr : library_->GetObject(id);
        return object && object->Kind() == custom && !object->IsFree() ? object : nullptr;
    };
    // Signals are held back while the tree is rebuilt, so that TreeClick does not run before both
    // pointers have been found again.
    Tree->blockSignals(true);
    Tree->Reload();
    if (selected != -1) Tree->SelectById(selected);
    Tree->blockSignals(false);
    SelectedPrototype = prototype(selected);
    ShownPrototype = prototype(shown);
    LibraryFiles->Reload();
    UpdateCommands();
    return saved;
}

// Offers to save, then swaps the library for another file. Cancel at the question stops here, No
// goes on without saving, and Yes first stores the sheets, whose edits are otherwise only in the
// controls. Cancelling the file dialog keeps the present library open.
void TFcustomC::LoadLibraryClick() {
    const int answer = AskYesNoCancel("Save current library?");
    if (answer == idCancel) return;
    if (answer == idYes) {
        StorePrototype();
        // A library that could not be saved is not replaced by another.
        if (!SaveLibraryTo(LibraryPath)) {
            ShowError("The library could not be saved: " + FileNameText(LibraryPath));
            return;
        }
    }
    TRvOpenDialog dialog;
    dialog.Filter = LibraryFilter;
    dialog.InitialDir = std::filesystem::path(library_->OKWFileName).parent_path().string();
    dialog.OwnerControl = this;
    if (!dialog.Execute()) return;
    std::error_code ec;
    // The objects behind these pointers go with the old content, so both are cleared before the
    // library is replaced.
    ShownPrototype = SelectedPrototype = nullptr;
    if (std::filesystem::exists(dialog.FileName, ec)) {
        library_->SetOKWFileName(dialog.FileName);
    } else {
        // A name that does not exist yet starts an empty library, which is written to that file at
        // once.
        library_->NewDocument();
        library_->SaveToFile(dialog.FileName, 2, TSaveMode::Save);
    }
    UseLibraryFile(dialog.FileName);
    LibraryFiles->Reload();
}

// Saves under a name of the user's choice, which then becomes the current library. If the save
// fails, LibraryPath and the remembered default stay as they were.
void TFcustomC::SaveLibraryClick() {
    TRvSaveDialog dialog;
    dialog.Filter = LibraryFilter;
    dialog.DefaultExt = "cus";
    dialog.Options |= Opt(ofOverwritePrompt);
    dialog.InitialDir = std::filesystem::path(library_->OKWFileName).parent_path().string();
    dialog.FileName = library_->OKWFileName;
    dialog.OwnerControl = this;
    if (!dialog.Execute()) return;
    StorePrototype();
    if (!SaveLibraryTo(dialog.FileName)) return;
    UseLibraryFile(dialog.FileName);
}

// Makes a file the current library: it is remembered as the default, OK will save to it, and the
// tree is reloaded with its first item selected. The library must already hold that file's
// content, since nothing is read here.
void TFcustomC::UseLibraryFile(const std::string& name) {
    WriteOptionString("DefaultLib", name);
    LibraryPath = name;
    ELib->setText(FromFileName(name));
    Tree->SetLinkedOKWset(library_);
    Tree->Reload();
    if (Tree->topLevelItemCount() > 0) Tree->setCurrentItem(Tree->topLevelItem(0));
    UpdateCommands();
}

// While a search box has the focus, OK runs that search and leaves the dialog open, since Enter in
// a line edit can also press a dialog's button. Otherwise it stores, saves and closes.
void TFcustomC::BOkClick() {
    if (CercaZip->hasFocus()) {
        SelectNextListItem(*LibraryFiles, CercaZip->text());
        return;
    }
    if (CercaFileAI->hasFocus()) {
        SetImportSource(ToFileName(CercaFileAI->text()));
        return;
    }
    // The selected prototype may never have been opened on the other sheets, and StorePrototype
    // writes only the shown one, so its tick is written here.
    if (SelectedPrototype) SelectedPrototype->Rec().SetByte(RapidAccessOffset, CBrapido->isChecked() ? 1 : 0);
    StorePrototype();
    // A failed save keeps the dialog open, so the work is not lost and another file can be chosen
    // with Save. The host hears of the change only after a successful save.
    if (!SaveLibraryTo(LibraryPath)) {
        ShowError("The library could not be saved: " + FileNameText(LibraryPath));
        return;
    }
    DialogHost().CustomComponentsChanged();
    CodePanel->Clear();
    PropList->ClearProps();
    accept();
}

// Runs the dialog modally, starting on the tree sheet; it lives on the stack, so its destructor
// unlinks the views from the library before this returns.
void RunCustomLibrary(QWidget* parent, ITextMeasurer* measurer) {
    TFcustomC dialog(parent, measurer);
    dialog.Tabs->setCurrentWidget(dialog.TSprot);
    RunModal(dialog);
}

}  // namespace tavora
