/*
 * Edits raw code with placeholders in it, inside a panel that other windows embed. TFwrapper
 * builds the controls and the menus, and TWrapperPanel takes its PanelWrapper as its own child
 * while the hidden form stays their owner and runs the commands. The code is page 0 of a private
 * hypertext, OKWsetEdit, shown by EditHtml; text gets in through PasteText and out through
 * SelectionToText, whether it comes from a file, a stream or a string. Emptying that hypertext
 * also calls for SetMainOKWset, which ties it to the main one again. Commands start by testing
 * ShowsPage where they need a page, and the editor's modified flag decides whether SaveToStream
 * stores anything.
 */
#include "dialogs/widgets/u3wrapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "document/uDocText.h"
#include "document/uOKWstatus.h"
#include "convert/uOKWpasteConverter.h"
#include "convert/uOKWtoTxt.h"
#include "dialogs/widgets/u3List.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWwrapperStream.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWpaste.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWcursor.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/CodePageInfo.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uDataFolders.h"
#include "platform/TextBytes.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"

namespace tavora {

namespace {

// RefreshTemplates puts this entry at index 0 and sets LastTemplate to it, so the text and the
// index have to agree in both places.
constexpr const char* NoneTemplate = "None";
constexpr const char* ConfirmTemplateText = "By loading new model, current modifications will be lost. Are you sure?";
constexpr const char* OpenFileText =
    "Choose Yes to open the file within your default editor. Remember that the current dialog, on exit, may "
    "save/overwrite the file with the content of the above box. Choose No to cancel.";

// Without the focus policy a click would take the keyboard focus out of the text box the command
// works on. With auto-default off, Enter in a surrounding dialog does not press one of these
// buttons.
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(FromUtf8(text), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QPushButton* ToolButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon) {
    auto* b = Button(parent, name, "");
    b->setToolTip(FromUtf8(hint));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setFixedSize(26, 24);
    return b;
}

// An empty key sequence means the item gets no shortcut.
QAction* Item(QMenu* menu, const char* name, const char* text, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(FromUtf8(text));
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// Binary mode keeps line ends and NUL bytes as they are in the file. An empty file is a success
// with empty bytes; only a failed open or a read error gives false.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Gives a folder a form to which a file name can be appended: "a\b" becomes "a/b/". An empty
// folder stays empty, as a lone slash would mean the root.
std::string WithSlash(std::string folder) {
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// The text of a placeholder's main block (no terminator is stored).
std::string BlockText(TOKWoggetto& object) {
    object.LoadMainBlock();
    TMemoryStream* block = object.MainBlock();
    if (!block) return {};
    const std::string& bytes = block->Bytes();
    // find gives npos when there is no NUL, and min then takes the full size. With "ab", a NUL and
    // "c" it takes 2 characters.
    return bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
}

// Null when the object has no visual at present, or one of another type; callers have to test it.
TZadVisual* VisualOf(TOKWoggetto& object) { return dynamic_cast<TZadVisual*>(object.Visual()); }

}  // namespace

// ---------------------------------------------------------------- TFwrapper

TFwrapper::TFwrapper(TWrapperPanel* panel, ITextMeasurer* measurer) : Panel(panel) {
    setObjectName("Fwrapper");
    // The form itself is not to appear on screen: the panel takes PanelWrapper out of it and shows
    // that.
    setAttribute(Qt::WA_DontShowOnScreen);
    OpenDialog = std::make_unique<TRvOpenDialog>();
    SaveDialog = std::make_unique<TRvSaveDialog>();
    // Made before Build, which links the editor to it.
    OKWsetEdit = std::make_unique<TOKWset>();
    OKWsetEdit->MaxCacheImg = 60;
    OKWsetEdit->SetUndoDeep(0);
    Build(measurer);
    // Comes after Build, because the menus are hooked onto EditHtml and share its commands.
    BuildMenus();
}

TFwrapper::~TFwrapper() {
    // The editor lets go of the private hypertext before it goes.
    if (EditHtml) {
        // The child widgets are freed by QWidget's destructor, after the members of this class.
        // EditHtml therefore outlives OKWsetEdit and must not keep a link to it.
        EditHtml->Clear();
        EditHtml->SetLinkedOKWset(nullptr);
    }
}

// Stacks the rows from top to bottom: caption, templates, prototype buttons, the editor with the
// reference column beside it, and the clipboard row. All of it hangs below PanelWrapper, so the
// panel can move the whole set to itself by changing one parent. The slots capture this form,
// which therefore has to live as long as the controls do.
void TFwrapper::Build(ITextMeasurer* measurer) {
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    PanelWrapper = new QWidget(this);
    PanelWrapper->setObjectName("PanelWrapper");
    own->addWidget(PanelWrapper);
    auto* main = new QVBoxLayout(PanelWrapper);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(2);

    PanelTop = new QWidget(PanelWrapper);
    PanelTop->setObjectName("PanelTop");
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(2, 0, 2, 0);
    LabelInfo = new QLabel(PanelTop);
    LabelInfo->setObjectName("LabelInfo");
    LabelInfo->setWordWrap(true);
    top->addWidget(LabelInfo, 1);
    main->addWidget(PanelTop);

    TemplatesPanel = new QWidget(PanelWrapper);
    TemplatesPanel->setObjectName("TemplatesPanel");
    auto* templates = new QHBoxLayout(TemplatesPanel);
    templates->setContentsMargins(0, 0, 0, 0);
    LabelTemplate = new QLabel(QStringLiteral("Choose a template:"), TemplatesPanel);
    LabelTemplate->setObjectName("LabelTemplate");
    CBmodelli = new QComboBox(TemplatesPanel);
    CBmodelli->setObjectName("CBmodelli");
    CBmodelli->setMinimumWidth(160);
    Bcarica = Button(TemplatesPanel, "Bcarica", "&Load...");
    Bsalva = Button(TemplatesPanel, "Bsalva", "&Save...");
    BSave = Button(TemplatesPanel, "BSave", "Save");
    // Shown by LoadFromFile and hidden again by ClearCode, as saving without a question needs a
    // current file.
    BSave->hide();
    templates->addWidget(LabelTemplate);
    templates->addWidget(CBmodelli, 1);
    templates->addWidget(Bcarica);
    templates->addWidget(Bsalva);
    templates->addWidget(BSave);
    main->addWidget(TemplatesPanel);

    PanelProt = new QWidget(PanelWrapper);
    PanelProt->setObjectName("PanelProt");
    auto* prot = new QHBoxLayout(PanelProt);
    prot->setContentsMargins(0, 0, 0, 0);
    BinsPC = Button(PanelProt, "BinsPC", "Insert parameter");
    BinsFC = Button(PanelProt, "BinsFC", "Insert file");
    BinseX = Button(PanelProt, "BinseX", "X");
    BINseY = Button(PanelProt, "BINseY", "Y");
    // These buttons are shown one by one, by SetParameters, SetFiles and ShowXYButtons, while
    // ApplyKind shows the row. A button is visible only when both are switched on.
    for (QPushButton* b : {BinsPC, BinsFC, BinseX, BINseY}) {
        prot->addWidget(b);
        b->hide();
    }
    prot->addStretch(1);
    PanelProt->hide();
    main->addWidget(PanelProt);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(2);
    EditHtml = new TOKWCustomFrameSet(PanelWrapper, measurer);
    EditHtml->setObjectName("EditHtml");
    EditHtml->WrapperMode = true;
    // The editor gets a plain pointer; the form keeps the ownership.
    EditHtml->SetLinkedOKWset(OKWsetEdit.get());
    EditHtml->SetSaveOnExit(false);
    EditHtml->SetReadOnly(false);
    EditHtml->SetShowNested(false);
    EditHtml->SetShowBoundaries(true);
    EditHtml->SetAutoJump(false);
    EditHtml->setMinimumSize(200, 120);
    middle->addWidget(EditHtml, 1);

    RefsPanel = new QWidget(PanelWrapper);
    RefsPanel->setObjectName("RefsPanel");
    RefsPanel->setFixedWidth(191);
    auto* refs = new QVBoxLayout(RefsPanel);
    refs->setContentsMargins(2, 0, 0, 0);
    refs->setSpacing(2);
    const auto pair = [&](QPushButton* chosen, QPushButton* generic) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(chosen, 1);
        if (generic) row->addWidget(generic);
        refs->addLayout(row);
    };
    BInsImgR = Button(RefsPanel, "BInsImgR", "insert image ref...");
    BInsImgG = Button(RefsPanel, "BInsImgG", "generic ref. only");
    BInsLkR = Button(RefsPanel, "BInsLkR", "insert page or file ref...");
    BinsLkG = Button(RefsPanel, "BinsLkG", "generic ref. only");
    BInsPag = Button(RefsPanel, "BInsPag", "insert text page...");
    Bfondamentale = Button(RefsPanel, "Bfondamentale", "main object...");
    BinsOggFond = Button(RefsPanel, "BinsOggFond", "insert");
    refs->addWidget(BInsImgR);
    refs->addWidget(BInsImgG);
    refs->addWidget(BInsLkR);
    refs->addWidget(BinsLkG);
    refs->addWidget(BInsPag);
    pair(Bfondamentale, BinsOggFond);
    PanelSiz = new QWidget(RefsPanel);
    PanelSiz->setObjectName("PanelSiz");
    auto* size = new QGridLayout(PanelSiz);
    size->setContentsMargins(0, 0, 0, 0);
    LabelSize = new QLabel(QStringLiteral("Size (X,Y):"), PanelSiz);
    LabelSize->setObjectName("LabelSize");
    BInsX = Button(PanelSiz, "BInsX", "");
    BinsY = Button(PanelSiz, "BinsY", "");
    BInsX->setFixedWidth(24);
    BinsY->setFixedWidth(24);
    CBpercent = new QCheckBox(QStringLiteral("%"), PanelSiz);
    CBpercent->setObjectName("CBpercent");
    EditX = new QSpinBox(PanelSiz);
    EditX->setObjectName("EditX");
    EditY = new QSpinBox(PanelSiz);
    EditY->setObjectName("EditY");
    for (QSpinBox* e : {EditX, EditY}) {
        // A spin box goes from 0 to 99 unless told otherwise, and would turn a SetDimX(640) into
        // 99. The full int range lets the owner's value through unchanged.
        e->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        e->setValue(70);
    }
    size->addWidget(LabelSize, 0, 0, 1, 2);
    size->addWidget(CBpercent, 0, 2);
    size->addWidget(BInsX, 1, 0);
    size->addWidget(EditX, 1, 1, 1, 2);
    size->addWidget(BinsY, 2, 0);
    size->addWidget(EditY, 2, 1, 1, 2);
    refs->addWidget(PanelSiz);
    refs->addStretch(1);
    middle->addWidget(RefsPanel);
    main->addLayout(middle, 1);

    PanelClipboard = new QWidget(PanelWrapper);
    PanelClipboard->setObjectName("PanelClipboard");
    auto* bottom = new QHBoxLayout(PanelClipboard);
    bottom->setContentsMargins(0, 0, 0, 0);
    CutButton = ToolButton(PanelClipboard, "CutButton", "Cut", QStyle::SP_DialogDiscardButton);
    CopyButton = ToolButton(PanelClipboard, "CopyButton", "Copy", QStyle::SP_FileDialogDetailedView);
    PasteButton = ToolButton(PanelClipboard, "PasteButton", "Paste", QStyle::SP_DialogApplyButton);
    UndoButton = ToolButton(PanelClipboard, "UndoButton", "Undo", QStyle::SP_ArrowBack);
    UndoButton->setEnabled(false);
    Lfile = new QLabel(QStringLiteral("..."), PanelClipboard);
    Lfile->setObjectName("Lfile");
    Lfile->setCursor(Qt::PointingHandCursor);
    // A label has no click signal, so eventFilter picks up the mouse release.
    Lfile->installEventFilter(this);
    BScerca = ToolButton(PanelClipboard, "BScerca", "Search", QStyle::SP_FileDialogContentsView);
    // Appears once the owner sets a handler through SetOnSearchButton.
    BScerca->hide();
    for (QWidget* w : {static_cast<QWidget*>(CutButton), static_cast<QWidget*>(CopyButton),
                       static_cast<QWidget*>(PasteButton), static_cast<QWidget*>(UndoButton)})
        bottom->addWidget(w);
    bottom->addWidget(Lfile, 1);
    bottom->addWidget(BScerca);
    main->addWidget(PanelClipboard);

    PanelTop->installEventFilter(this);
    RefsPanel->installEventFilter(this);

    // activated is sent for the user's choice only, not for setCurrentIndex. qOverload names the
    // signal form that carries the index.
    connect(CBmodelli, qOverload<int>(&QComboBox::activated), this, [this](int index) { ChooseTemplate(index); });
    connect(Bcarica, &QPushButton::clicked, this, [this] { LoadCommand(); });
    connect(Bsalva, &QPushButton::clicked, this, [this] { SaveAsCommand(); });
    connect(BSave, &QPushButton::clicked, this, [this] { SaveCommand(); });
    connect(CutButton, &QPushButton::clicked, this, [this] { CutCommand(); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyCommand(); });
    connect(PasteButton, &QPushButton::clicked, this, [this] { PasteCommand(); });
    connect(UndoButton, &QPushButton::clicked, this, [this] { UndoCommand(); });
    connect(BScerca, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the handler is tested first.
        if (Panel->OnSearchButton()) Panel->OnSearchButton()(Panel);
    });
    // The last argument decides whether the owner is asked for a target (true) or a generic
    // reference with -1 goes in at once (false).
    connect(BInsImgR, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::ImageRef, true); });
    connect(BInsImgG, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::ImageRef, false); });
    connect(BInsLkR, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::PageOrLinkRef, true); });
    connect(BinsLkG, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::PageOrLinkRef, false); });
    connect(BInsPag, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::PageText, true); });
    connect(Bfondamentale, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::MasterRef, true); });
    connect(BinsOggFond, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::MasterRef, false); });
    // The size buttons exist twice, in the reference column and in the prototype row; both run the
    // same command.
    for (QPushButton* b : {BInsX, BinseX})
        connect(b, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::SizeX, false); });
    for (QPushButton* b : {BinsY, BINseY})
        connect(b, &QPushButton::clicked, this, [this] { ReferenceCommand(status::small::SizeY, false); });
    connect(BinsPC, &QPushButton::clicked, this, [this] { ListCommand(status::small::Parameter, BinsPC); });
    connect(BinsFC, &QPushButton::clicked, this, [this] { ListCommand(status::small::FileRef, BinsFC); });

    EditHtml->OnSelectionChange = [this](TOKWCustomFrameSet&, QObject*) { UpdateCommands(); };
    EditHtml->OnEditStart = [this](TOKWCustomFrameSet&, QObject*) { UpdateCommands(); };
    EditHtml->OnProperties = [this](TOKWCustomFrameSet&, TOKWoggetto* object) { Panel->PlaceholderProperties(object); };
    EditHtml->OnGetHint = [this](TOKWCustomFrameSet&, TOKWoggetto* object, std::string& hint) {
        // The hint stays as the editor passed it for anything that is not a file placeholder.
        if (!object || object->Kind() != shortObj || object->Status() != status::small::FileRef) return;
        const std::int32_t ref = object->Rec().Get<rec::small::Reference>();
        // The sign is tested before the cast, as -1 would become a huge index. With three files, 2
        // is the last reference that gives a hint.
        if (ref >= 0 && std::size_t(ref) < Panel->Files.size()) hint = "File: " + Panel->Files[std::size_t(ref)];
    };
}

// Makes one menu for placeholder icons and one for the text, which serves both as the frame menu
// and as the child frame menu. The items call the same commands as the buttons, and the pointers
// are kept so that ApplyKind, the SetCanIns setters and UpdateCommands can hide or disable items
// together with their buttons.
void TFwrapper::BuildMenus() {
    PopupMenuCommenti = new QMenu(this);
    PopupMenuCommenti->setObjectName("PopupMenuCommenti");
    PropCommento = Item(PopupMenuCommenti, "PropCommento", "&Properties...");
    Taglia7 = Item(PopupMenuCommenti, "Taglia7", "Cu&t");
    Copia7 = Item(PopupMenuCommenti, "Copia7", "&Copy");
    connect(PropCommento, &QAction::triggered, this, [this] {
        // Works on the active control, and does nothing when that is not a placeholder's icon or
        // the icon has no object.
        auto* icon = dynamic_cast<TZadBelPanel*>(EditHtml->ActiveControl());
        if (icon && icon->Object()) Panel->PlaceholderProperties(icon->Object());
    });
    connect(PopupMenuCommenti, &QMenu::aboutToShow, this, [this] {
        // The caret of the text box does not blink under the menu.
        if (TOKWboxView* box = EditHtml->GetActiveBox())
            if (TOKWcursor* caret = box->CaretControl()) caret->hide();
    });

    PopupMenuCorniceFiglia = new QMenu(this);
    PopupMenuCorniceFiglia->setObjectName("PopupMenuCorniceFiglia");
    Inserisci1 = PopupMenuCorniceFiglia->addMenu(QStringLiteral("&Insert"));
    Inserisci1->setObjectName("Inserisci1");
    Riferimentoadimmagine1 = Item(Inserisci1, "Riferimentoadimmagine1", "Image &reference...");
    Riferimentogenericoadimmagine1 = Item(Inserisci1, "Riferimentogenericoadimmagine1", "Generic &image reference");
    Riferimentoapaginaofile1 = Item(Inserisci1, "Riferimentoapaginaofile1", "&Page or file reference...");
    Riferimentogenericoapaginaofile1 =
        Item(Inserisci1, "Riferimentogenericoapaginaofile1", "&Generic page or file reference");
    Paginaditesto1 = Item(Inserisci1, "Paginaditesto1", "&Text page...");
    DimensioneX1 = Item(Inserisci1, "DimensioneX1", "&X");
    DimensioneY1 = Item(Inserisci1, "DimensioneY1", "&Y");
    Oggettofondamentale1 = Item(Inserisci1, "Oggettofondamentale1", "&Main object...");
    Riferimentogenericoadoggettofondamentale1 =
        Item(Inserisci1, "Riferimentogenericoadoggettofondamentale1", "Generic ref to main ob&ject");
    InserisciSeparator = PopupMenuCorniceFiglia->addSeparator();
    Taglia1 = Item(PopupMenuCorniceFiglia, "Taglia1", "Cu&t", QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    Copia1 = Item(PopupMenuCorniceFiglia, "Copia1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_Insert));
    Incolla1 = Item(PopupMenuCorniceFiglia, "Incolla1", "&Paste", QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    Carica1 = Item(PopupMenuCorniceFiglia, "Carica1", "&Load...");
    Salva1 = Item(PopupMenuCorniceFiglia, "Salva1", "&Save...");
    Selezionatutto1 = Item(PopupMenuCorniceFiglia, "Selezionatutto1", "S&elect all");
    Undo1 = Item(PopupMenuCorniceFiglia, "Undo1", "&Undo", QKeySequence(Qt::ALT | Qt::Key_Backspace));

    connect(Riferimentoadimmagine1, &QAction::triggered, this,
            [this] { ReferenceCommand(status::small::ImageRef, true); });
    connect(Riferimentogenericoadimmagine1, &QAction::triggered, this,
            [this] { ReferenceCommand(status::small::ImageRef, false); });
    connect(Riferimentoapaginaofile1, &QAction::triggered, this,
            [this] { ReferenceCommand(status::small::PageOrLinkRef, true); });
    connect(Riferimentogenericoapaginaofile1, &QAction::triggered, this,
            [this] { ReferenceCommand(status::small::PageOrLinkRef, false); });
    connect(Paginaditesto1, &QAction::triggered, this, [this] { ReferenceCommand(status::small::PageText, true); });
    connect(DimensioneX1, &QAction::triggered, this, [this] { ReferenceCommand(status::small::SizeX, false); });
    connect(DimensioneY1, &QAction::triggered, this, [this] { ReferenceCommand(status::small::SizeY, false); });
    connect(Oggettofondamentale1, &QAction::triggered, this,
            [this] { ReferenceCommand(status::small::MasterRef, true); });
    connect(Riferimentogenericoadoggettofondamentale1, &QAction::triggered, this,
            [this] { ReferenceCommand(status::small::MasterRef, false); });
    for (QAction* a : {Taglia1, Taglia7}) connect(a, &QAction::triggered, this, [this] { CutCommand(); });
    for (QAction* a : {Copia1, Copia7}) connect(a, &QAction::triggered, this, [this] { CopyCommand(); });
    connect(Incolla1, &QAction::triggered, this, [this] { PasteCommand(); });
    connect(Carica1, &QAction::triggered, this, [this] { LoadCommand(); });
    connect(Salva1, &QAction::triggered, this, [this] { SaveAsCommand(); });
    connect(Selezionatutto1, &QAction::triggered, this, [this] { SelectAllCommand(); });
    connect(Undo1, &QAction::triggered, this, [this] { UndoCommand(); });

    EditHtml->ObjectMenus[std::size_t(TObjectPopup::Comment)] = PopupMenuCommenti;
    EditHtml->MenuFrameChild = PopupMenuCorniceFiglia;
    EditHtml->MenuFrame = PopupMenuCorniceFiglia;
}

// Listens for the controls Build registered. A release on the file label is used up here; one on
// the caption row or the reference column is reported to the owner and then handled as usual.
bool TFwrapper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Lfile) {
            FileLabelClick();
            return true;
        }
        if ((watched == PanelTop || watched == RefsPanel) && Panel) {
            // The owner's click handler hears clicks on the caption too.
            emit Panel->Clicked();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs a choice from the list. Nothing happens while RefreshTemplates refills it, or when the
// entry chosen is the one already in force, so picking it again does not throw away later typing.
void TFwrapper::ChooseTemplate(int index) {
    if (!Panel->ShowsPage() || index < 0 || Filling) return;
    const std::string entry = ToUtf8(CBmodelli->itemText(index));
    if (entry == LastTemplate) return;
    // "None" throws the code away as a template replaces it: both ask first.
    if (!Panel->AllowChange(CBmodelli)) {
        // The list shows the entry whose code is still there.
        const int kept = CBmodelli->findText(FromUtf8(LastTemplate));
        Filling = true;
        CBmodelli->setCurrentIndex(kept);
        Filling = false;
        return;
    }
    LastTemplate = entry;
    if (index == 0 && entry == NoneTemplate) {
        Panel->ClearCode();
        return;
    }
    try {
        // TemplatePath is empty when the file has gone since the list was filled. LoadFromFile
        // then throws before it touches the code, and the user sees the message.
        Panel->LoadFromFile(Panel->TemplatePath(entry));
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// The file is picked first and AllowChange asked afterwards, so cancelling the file dialog brings
// no question about losing the code.
void TFwrapper::LoadCommand() {
    if (!Panel->ShowsPage()) return;
    OpenDialog->Filter = "Template files|" + Panel->Mask();
    OpenDialog->InitialDir = Panel->TemplateFolder();
    OpenDialog->FileName.clear();
    OpenDialog->OwnerControl = Panel->window();
    if (!OpenDialog->Execute()) return;
    if (!Panel->AllowChange(Bcarica)) return;
    try {
        Panel->LoadFromFile(OpenDialog->FileName);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TFwrapper::SaveAsCommand() {
    if (!Panel->ShowsPage()) return;
    const std::string extension = Panel->DefaultExtension();
    SaveDialog->Filter = "Template files|" + Panel->Mask();
    SaveDialog->InitialDir = Panel->TemplateFolder();
    SaveDialog->FileName.clear();
    // The extension starts with its dot and the dialog takes it without: ".htm" is passed as
    // "htm".
    SaveDialog->DefaultExt = extension.empty() ? std::string() : extension.substr(1);
    SaveDialog->OwnerControl = Panel->window();
    if (!SaveDialog->Execute()) return;
    std::string name = SaveDialog->FileName;
    if (!extension.empty()) {
        // Whatever extension the user typed gives way to the mask's own. With ".htm", "/t/a.b.txt"
        // becomes "/t/a.b.htm", since completeBaseName drops only the last part.
        const QFileInfo info(FromFileName(name));
        const std::string folder = ToUtf8(info.path());
        // QFileInfo reports "." as the folder of a bare name. Such a name stays bare, whereas
        // "./page" has a slash and keeps its folder.
        name = (folder == "." && name.find('/') == std::string::npos ? std::string() : WithSlash(folder)) +
               ToUtf8(info.completeBaseName()) + extension;
    }
    Panel->CurrentFile = name;
    try {
        Panel->SaveToFile(name);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TFwrapper::SaveCommand() {
    // Saves without asking for a name, so it needs one from an earlier load or save; ClearCode
    // empties it.
    if (!Panel->ShowsPage() || Panel->CurrentFile.empty()) return;
    try {
        Panel->SaveToFile(Panel->CurrentFile);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TFwrapper::FileLabelClick() {
    if (AskYesNo(OpenFileText) != idYes) return;
    OpenWithDesktop(Lfile->text());
}

void TFwrapper::CutCommand() {
    EditHtml->CutToClipboard();
    // The cut took the selection away, so Cut and Copy have to be switched off again.
    UpdateCommands();
}

void TFwrapper::CopyCommand() {
    EditHtml->CopyToClipboard();
    EditHtml->FocusFrameSet();
}

void TFwrapper::PasteCommand() {
    EditHtml->PasteFromClipboard();
    EditHtml->FocusFrameSet();
    UpdateCommands();
}

void TFwrapper::SelectAllCommand() {
    // Does nothing while a placeholder's icon is the active control; unlike FocusedBox it does not
    // fall back on another box.
    if (auto* box = dynamic_cast<TOKWboxView*>(EditHtml->ActiveControl())) {
        box->SelectAll();
        box->ShowSelection();
    }
}

// Undoes one step. Selection, focus and active widget are taken off the editor before the objects
// change, and the focus is then given to the control the undo names, or else to the one that had
// it.
void TFwrapper::UndoCommand() {
    if (!Panel->ShowsPage()) return;
    TOKWundoList& undo = OKWsetEdit->UndoList();
    if (undo.CanUndo()) {
        QObject* previous = EditHtml->ActiveControl();
        if (previous) {
            EditHtml->ClearSelection();
            EditHtml->DefocusActiveControl();
        }
        EditHtml->SetActiveWidget(nullptr);
        void* focus = undo.Undo();
        UndoButton->setEnabled(undo.CanUndo());
        // Undo gives an untyped pointer, which must be read back as TObjectControl first. Only
        // from there can dynamic_cast find the widget part of the same object, which may lie at
        // another address.
        QWidget* target = focus ? dynamic_cast<QWidget*>(static_cast<TObjectControl*>(focus)) : nullptr;
        auto* before = qobject_cast<QWidget*>(previous);
        if (target && target->isVisible() && target->isEnabled())
            target->setFocus();
        else if (before && before->isVisible() && before->isEnabled())
            before->setFocus();
    }
    // Also reached when there was nothing to undo: with the button off, what remains in the list
    // is dropped.
    if (!UndoButton->isEnabled()) undo.Clear();
}

// Brings Cut, Copy and Undo, as buttons and as menu items, in line with the editor. It is also the
// editor's callback for a changed selection, and Updating stops a call that comes back while one
// is running.
void TFwrapper::UpdateCommands() {
    if (Updating) return;
    Updating = true;
    QObject* active = EditHtml->ActiveControl();
    bool clip = false;
    if (auto* box = dynamic_cast<TOKWboxView*>(active))
        clip = box->HasSelection;
    else
        clip = active != nullptr;
    for (QPushButton* b : {CutButton, CopyButton}) b->setEnabled(clip);
    for (QAction* a : {Taglia1, Copia1, Taglia7, Copia7}) a->setEnabled(clip);
    UndoButton->setEnabled(OKWsetEdit->UndoList().CanUndo());
    Updating = false;
}

// Inserts a reference, asking the owner for its target when ask is set. A ref still negative after
// the question inserts nothing, while without a question -1 is what goes in as the generic
// reference.
void TFwrapper::ReferenceCommand(status::small::TStatus subtype, bool ask) {
    if (!Panel->ShowsPage()) return;
    std::int32_t ref = -1;
    if (ask) {
        // The last main object is offered as the starting value. With no OnGetRif set it is
        // inserted as it is, provided it is not negative.
        if (subtype == status::small::MasterRef) ref = Panel->MainObject;
        // The panel asks, standing in the window the user sees: whatever the
        // choice opens belongs to that window (and goes if it is cancelled).
        if (Panel->OnGetRif) Panel->OnGetRif(Panel, subtype, ref);
        if (ref < 0) return;
        // Kept for the next time, so the question starts from this choice.
        if (subtype == status::small::MasterRef) Panel->MainObject = ref;
    }
    Panel->InsertPlaceholder(ref, subtype);
}

void TFwrapper::ListCommand(std::uint8_t subtype, QPushButton* button) {
    if (!Panel->ShowsPage()) return;
    Panel->PickFromList(subtype, button);
    // CloseList disables the button that opened the list. PickFromList returns only after the list
    // has closed, so this is the place to enable it again.
    button->setEnabled(true);
}

// ---------------------------------------------------------------- TWrapperPanel

TWrapperPanel::TWrapperPanel(QWidget* parent, ITextMeasurer* measurer) : TXPPanel(parent) {
    setObjectName("WrapperPanel");
    MaskList = {"*.*"};
    // Has to come before the setters below, which reach straight into the form's controls.
    host_ = std::make_unique<TFwrapper>(this, measurer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Changing the parent hides a widget, which is why it is shown again after it has joined the
    // layout.
    host_->PanelWrapper->setParent(this);
    layout->addWidget(host_->PanelWrapper);
    host_->PanelWrapper->show();
    SetCanInsObj(false);
    SetCanInsDim(false);
    SetCanInsText(false);
    ApplyKind();
}

TWrapperPanel::~TWrapperPanel() {
    // The controls go back to their form, which frees them with itself.
    if (host_) {
        host_->PanelWrapper->setParent(host_.get());
        // The form goes while the panel is still whole. From here on host_ is null, the case
        // ShowsPage, EditorFrameSet and GetText test for.
        host_.reset();
    }
}

void TWrapperPanel::SetKind(TWrapperKind kind) {
    // An unchanged kind needs no work, as the constructor has already applied the first one.
    if (kind == kind_ || !host_) return;
    kind_ = kind;
    ApplyKind();
}

// The reference column belongs to wkNormal alone, the prototype row to wkPrototype alone. The
// template row goes with every kind but wkPrototype, though RefreshTemplates fills its list for
// wkNormal only.
void TWrapperPanel::ApplyKind() {
    TFwrapper& f = *host_;
    f.RefsPanel->setVisible(kind_ == wkNormal);
    f.TemplatesPanel->setVisible(kind_ != wkPrototype);
    f.PanelProt->setVisible(kind_ == wkPrototype);
    f.Inserisci1->menuAction()->setVisible(kind_ != wkPrototype);
    f.InserisciSeparator->setVisible(kind_ != wkPrototype);
}

void TWrapperPanel::SetMask(const std::string& mask) {
    // Setting the same mask again leaves the list and its current choice alone; a refill would put
    // the choice back to "None".
    if (mask == mask_) return;
    mask_ = mask;
    MaskList.clear();
    if (mask.find(';') == std::string::npos) {
        MaskList.push_back(mask);
    } else {
        std::size_t start = 0;
        for (std::size_t semi; (semi = mask.find(';', start)) != std::string::npos; start = semi + 1)
            MaskList.push_back(mask.substr(start, semi - start));
    }
    RefreshTemplates();
}

bool TWrapperPanel::IsPercent() const { return host_->CBpercent->isChecked(); }
void TWrapperPanel::SetIsPercent(bool value) { host_->CBpercent->setChecked(value); }

// Buttons and menu items are switched together, here and in the two setters below, so that the
// menu does not offer what the column hides.
void TWrapperPanel::SetCanInsObj(bool value) {
    canInsObj_ = value;
    host_->Bfondamentale->setVisible(value);
    host_->BinsOggFond->setVisible(value);
    host_->Oggettofondamentale1->setVisible(value);
    host_->Riferimentogenericoadoggettofondamentale1->setVisible(value);
}

void TWrapperPanel::SetCanInsDim(bool value) {
    canInsDim_ = value;
    host_->PanelSiz->setVisible(value);
    host_->DimensioneX1->setVisible(value);
    host_->DimensioneY1->setVisible(value);
}

void TWrapperPanel::SetCanInsText(bool value) {
    canInsText_ = value;
    host_->BInsPag->setVisible(value);
    host_->Paginaditesto1->setVisible(value);
}

void TWrapperPanel::SetOnSearchButton(TPanelNotify handler) {
    onSearchButton_ = std::move(handler);
    host_->BScerca->setVisible(true);
}

// Ties the private hypertext to the main one and takes over its code page. This has to be repeated
// after each NewDocument, as Clear and ClearCode do. Null is accepted: it removes the link and
// leaves the code page as it is.
void TWrapperPanel::SetMainOKWset(TOKWset* set) {
    host_->OKWsetEdit->WrapperSet = set;
    mainOKWset_ = set;
    if (set) host_->OKWsetEdit->TakeCodePageOf(*set);
}

void TWrapperPanel::SetCaptionText(const std::string& text) {
    host_->LabelInfo->setText(FromUtf8(text));
    // The file label shows the caption until a file is loaded; ClearCode puts it back from
    // LabelInfo.
    host_->Lfile->setText(FromUtf8(text));
}

int TWrapperPanel::GetDimX() const { return host_->EditX->value(); }
int TWrapperPanel::GetDimY() const { return host_->EditY->value(); }
void TWrapperPanel::SetDimX(int value) { host_->EditX->setValue(value); }
void TWrapperPanel::SetDimY(int value) { host_->EditY->setValue(value); }

void TWrapperPanel::ShowXYButtons(bool show) {
    XYButtonsShown = show;
    host_->BinseX->setVisible(show);
    host_->BINseY->setVisible(show);
}

TOKWCustomFrameSet* TWrapperPanel::EditorFrameSet() const { return host_ ? host_->EditHtml : nullptr; }

void TWrapperPanel::FocusEditor() {
    TOKWCustomFrameSet* editor = host_->EditHtml;
    editor->FocusFrameSet();
    // The focus may land on a placeholder's icon, which has no caret to show.
    if (auto* box = dynamic_cast<TOKWboxView*>(editor->ActiveControl())) box->FocusAndShowCaret();
}

// True once the editor shows a page. It is also the test for a form that is already gone, so
// commands can call it first and then use host_ freely.
bool TWrapperPanel::ShowsPage() const { return host_ && host_->EditHtml->MainPageNumber() >= 0; }

// Empties the panel without making a new page, unlike ClearCode. The editor is cleared first, so
// that it does not show objects of a document being emptied.
void TWrapperPanel::Clear() {
    host_->EditHtml->Clear();
    host_->OKWsetEdit->NewDocument();
    SetMainOKWset(mainOKWset_);
}

// Makes page 0 if there is none, so it can be called at any time. It does not show the page:
// callers follow it with SetMainPageNumber(0).
void TWrapperPanel::EnsureCodePage() {
    TOKWset& set = *host_->OKWsetEdit;
    if (set.GetObjectAt(testoHtml, 0)) return;
    auto* page = new TOKWtesto;
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->SetName("Code");
    // The block is 8 bytes: the 7 characters given by the explicit length and the NUL that ends a
    // page's text.
    page->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >", 7) + '\0'));
    page->Register(-1);
}

// Prefers the box with the focus and falls back on the editor's active one, for instance when an
// icon is selected. Null when there is neither, which each caller tests.
TOKWboxView* TWrapperPanel::FocusedBox() {
    TOKWCustomFrameSet* editor = host_->EditHtml;
    auto* box = dynamic_cast<TOKWboxView*>(editor->ActiveControl());
    if (!box) box = editor->GetActiveBox();
    return box;
}

// Inserts plain text at the caret through the text converter, as a paste from the clipboard would.
// The bytes must already be in the document's code page. Without a text box nothing happens and
// nothing is reported.
void TWrapperPanel::PasteText(const std::string& bytes) {
    TOKWboxView* box = FocusedBox();
    if (!box) return;
    TMemoryStream source(bytes);
    PasteThroughConverter(*box, source,
                          MakePasteConverter<TOKWtoTxt>(box->GetHypertext(), box->WorkingText(), box->UndoIndices()),
                          caption::ClipboardInsertion, true);
    // Each insertion counts as a change. LoadFromStream takes the mark off again, as its text is
    // already stored; LoadFromFile and SetText leave it, so that SaveToStream writes the new code.
    host_->EditHtml->MarkModified();
}

// Turns the selection into plain text through the converter PasteText uses, in the other
// direction. Without a box or a selection the result is a single NUL, so callers select everything
// first when they want the whole code.
std::string TWrapperPanel::SelectionToText() {
    TOKWboxView* box = FocusedBox();
    std::string text;
    if (box && box->HasSelection) {
        TMemoryStream out;
        WriteSelection(*box, out,
                       MakePasteConverter<TOKWtoTxt>(box->GetHypertext(), box->WorkingText(), box->UndoIndices()));
        text = out.Bytes();
    }
    // The text ends with exactly one NUL byte.
    text.resize(std::min(text.size(), text.find('\0')));
    text.push_back('\0');
    return text;
}

// Gives the panel an empty page 0, linked to the main hypertext, with no file, no undo steps and
// no modified mark. The order counts: the editor lets go of the old document, that is emptied and
// linked again, and only then is the page made and shown.
void TWrapperPanel::ClearCode() {
    TFwrapper& f = *host_;
    f.EditHtml->Clear();
    f.OKWsetEdit->NewDocument();
    SetMainOKWset(mainOKWset_);
    EnsureCodePage();
    f.EditHtml->SetMainPageNumber(0);
    // The blank goes in and out by ordinary editing, which marks the page as modified. The flag
    // and the undo list are therefore cleared after it, not before.
    PasteText(" ");
    if (TOKWboxView* box = FocusedBox()) {
        box->SelectAll();
        if (TOKWTextAttributes* ta = box->GetTextAttributes()) ta->DeleteSelection();
    }
    f.EditHtml->ClearModified();
    f.OKWsetEdit->UndoList().Clear();
    // The emptied code is nobody's file any more: "Save" would write the new
    // code over the template it came from. The panel is as for fresh code.
    CurrentFile.clear();
    f.BSave->setVisible(false);
    f.Lfile->setText(f.LabelInfo->text().isEmpty() ? QStringLiteral("...") : f.LabelInfo->text());
    f.UpdateCommands();
}

void TWrapperPanel::LoadFromFile(const std::string& fileName) {
    TFwrapper& f = *host_;
    // The file is read before the code goes: a file that cannot be read
    // leaves the code as it was.
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) throw std::runtime_error("Cannot open file " + fileName);
    ClearCode();
    // ClearCode has just emptied the file name and hidden "Save", so both are set after it.
    CurrentFile = fileName;
    f.Lfile->setText(QStringLiteral("..."));
    f.EditHtml->SetMainPageNumber(0);
    f.BSave->setVisible(true);
    // A template written by a text editor may be UTF-8; the code is kept in
    // the document's code page.
    const int codePage = mainOKWset_ ? DocumentCodePage(*mainOKWset_) : DefaultCodePage;
    // Only the text before the first NUL counts. SaveToFile writes the closing NUL of GetText too,
    // and it is dropped here when the file is read back.
    bytes = TOKWtoTxt::FileTextToCodePage(bytes.substr(0, std::min(bytes.size(), bytes.find('\0'))), codePage);
    PasteText(bytes);
    f.EditHtml->ClearSelection();
    f.EditHtml->GoToTextStart();
    // The load itself must not be undoable, as undoing it would leave an empty page under the new
    // file's name.
    f.OKWsetEdit->UndoList().Clear();
    f.Lfile->setText(FromFileName(fileName));
    f.UpdateCommands();
}

// Writes the whole code and throws on failure, which the commands turn into a message. GetText
// works by selecting everything, so a selection the user had is gone afterwards.
void TWrapperPanel::SaveToFile(const std::string& fileName) {
    std::string text;
    GetText(text);
    if (WriteFileAtomically(fileName, text, UserFileMode) != TAtomicWrite::Written)
        throw std::runtime_error("Error writing file " + fileName + ": " + std::strerror(errno));
    // The code stays as it is: the owner's object has not stored it yet.
    RefreshTemplates(false);
}

// Makes page 0 if it is not shown yet, then inserts the text. A page already there is not emptied,
// so a caller who wants this text alone has to call Clear or ClearCode first.
void TWrapperPanel::SetText(const std::string& text) {
    TFwrapper& f = *host_;
    if (f.EditHtml->MainPageNumber() != 0) {
        EnsureCodePage();
        f.EditHtml->SetMainPageNumber(0);
    }
    PasteText(text);
    f.EditHtml->ClearSelection();
    f.EditHtml->GoToTextStart();
    f.OKWsetEdit->UndoList().Clear();
    f.UpdateCommands();
}

// Returns the whole code with one closing NUL, so empty code gives one byte, not none. Only when
// the form is gone is the result really empty.
void TWrapperPanel::GetText(std::string& text) {
    text.clear();
    if (!host_) return;
    TOKWboxView* box = FocusedBox();
    if (box) {
        box->setFocus();
        box->SelectAll();
    }
    text = SelectionToText();
    host_->EditHtml->ClearSelection();
}

// Shows the code the owner's object has stored. A null stream, or one without a wrapper body,
// leaves an empty page. The result counts as unmodified, so SaveToStream stores it again only
// after a change.
void TWrapperPanel::LoadFromStream(const TMemoryStream* stream) {
    try {
        ClearCode();
        if (!stream) return;
        std::string_view body;
        if (!WrapperStreamBody(stream->Bytes(), body)) return;
        // body is only a view, and PasteText takes a string, so it is copied here.
        PasteText(std::string(body));
        host_->EditHtml->ClearSelection();
        host_->EditHtml->ClearModified();
        host_->OKWsetEdit->UndoList().Clear();
        host_->UpdateCommands();
    } catch (...) {
        // A stored code that cannot be shown leaves the panel as far as it got.
    }
}

// Stores the code if it was changed. A result of 0 means unmodified, and the caller's stream is
// then left untouched; otherwise the new size comes back. The modified mark is not cleared here.
int TWrapperPanel::SaveToStream(std::unique_ptr<TMemoryStream>& stream) {
    if (!host_ || !host_->EditHtml->Modified()) return 0;
    // A caller without a stream gets a new one and owns it through the reference.
    if (!stream) stream = std::make_unique<TMemoryStream>();
    host_->EditHtml->DefocusActiveControl();
    TOKWboxView* box = FocusedBox();
    if (box) box->SelectAll();
    const std::string text = SelectionToText();
    host_->EditHtml->ClearSelection();
    stream->Assign(MakeWrapperStream(text));
    // Leaves the position behind the last byte, as after ordinary writing.
    stream->SetPosition(stream->Size());
    return int(stream->Size());
}

// Asks whether the present code may be replaced. An OnChangeFile handler decides alone, and one
// that does not touch allow permits the change. Without a handler only a choice from the template
// list is questioned, and only with Confirm set; the load button goes ahead.
bool TWrapperPanel::AllowChange(QObject* source) {
    bool allow = true;
    if (OnChangeFile)
        OnChangeFile(this, source, allow);
    else if (source == host_->CBmodelli && Confirm)
        // Yes throws away what the user typed: Enter keeps it.
        allow = AskYesNo(ConfirmTemplateText, idNo) == idYes;
    return allow;
}

void TWrapperPanel::SetParameters(const std::vector<std::string>& names) {
    Parameters = names;
    // With no names there is nothing to pick, so the button goes away; SetFiles does the same for
    // its own.
    if (host_) host_->BinsPC->setVisible(!names.empty());
}

void TWrapperPanel::SetFiles(const std::vector<std::string>& names) {
    Files = names;
    if (host_) host_->BinsFC->setVisible(!names.empty());
}

void TWrapperPanel::InsertPlaceholder(std::int32_t ref, std::uint8_t subtype) {
    // For placeholders that carry a number but no text of their own.
    InsertListPlaceholder(std::string(), ref, subtype);
}

// Builds a placeholder object and puts it at the caret. index is what it refers to, -1 for a
// generic one; text is kept only by parameter and file placeholders, which show it by name.
void TWrapperPanel::InsertListPlaceholder(const std::string& text, std::int32_t index, std::uint8_t subtype) {
    TFwrapper& f = *host_;
    auto object = std::make_unique<TOKWoggetto>();
    object->SetKind(shortObj);
    object->SetHypertext(f.OKWsetEdit.get());
    object->Release();
    object->InitNew();
    object->SetStatus(subtype);
    object->Rec().Set<rec::small::Reference>(index);
    if (subtype == status::small::Parameter || subtype == status::small::FileRef)
        object->SetMainBlock(std::make_unique<TMemoryStream>(text));
    TOKWCustomFrameSet* editor = f.EditHtml;
    // When an icon has the focus, the editor's active box is made the current one, so that there
    // is a caret to insert at.
    if (!dynamic_cast<TOKWboxView*>(editor->ActiveControl())) {
        if (TOKWboxView* box = editor->GetActiveBox()) {
            editor->SetActiveWidget(box);
            box->setFocus();
        }
    }
    auto* box = dynamic_cast<TOKWboxView*>(editor->ActiveControl());
    TOKWTextAttributes* ta = box ? box->GetTextAttributes() : nullptr;
    // The object has not been handed over yet, so its unique_ptr frees it on this way out.
    if (!ta) {
        ShowInfo("Internal error: no text box to insert into.");
        return;
    }
    // release passes the ownership on; the pointer must not be used here afterwards.
    ta->InsertObject(object.release(), true);
    editor->MarkModified();
    f.UpdateCommands();
}

// Lets the user pick an entry from a pop-up list and inserts it as a placeholder. The call waits
// in an event loop of its own until the list closes. The list is filled in the order of Parameters
// or Files, so its row number is the index the placeholder stores.
void TWrapperPanel::PickFromList(std::uint8_t subtype, QWidget* button) {
    if (subtype != status::small::Parameter && subtype != status::small::FileRef) return;
    const std::vector<std::string>& entries = subtype == status::small::Parameter ? Parameters : Files;
    auto* list = new TFloatListBox(button ? button->window() : window());
    list->Opener = button;
    for (const std::string& e : entries) list->addItem(ShownText(mainOKWset_, e));
    // An empty list has no row to measure, and a measured height below 1 would make a useless
    // list.
    const int row = list->count() > 0 ? std::max(list->sizeHintForRow(0), 1) : 16;
    list->resize(200, TFloatListBox::ListHeight(row, list->count()));
    QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint(0, 0));
    const QScreen* screen = button ? button->screen() : this->screen();
    // Without a screen the area is made so large that the list is not shifted.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a button
    // at 1800 that is 80 wide would put the 200 wide list at 1800 to 2000; it is moved to 1680, so
    // that its right edge meets the button's at 1880.
    if (button && at.x() + list->width() > area.right() + 1)
        at.setX(button->mapToGlobal(QPoint(button->width(), 0)).x() - list->width());
    // With no room below the button, the list goes above it.
    if (button && at.y() + list->height() > area.bottom() + 1)
        at.setY(button->mapToGlobal(QPoint(0, 0)).y() - list->height());
    list->move(at);
    if (list->count() > 0) list->setCurrentRow(0);
    list->Chosen = false;
    QEventLoop loop;
    // Connected before the list is shown, so that an early close is not missed.
    connect(list, &TFloatListBox::Closed, &loop, &QEventLoop::quit);
    list->show();
    list->activateWindow();
    list->setFocus();
    // A list that is already hidden has sent its signal, and a loop started now would have nothing
    // to end it.
    if (list->isVisible()) loop.exec();
    if (list->Chosen && list->currentRow() >= 0)
        InsertListPlaceholder(DocumentBytes(mainOKWset_, list->currentItem()->text()), list->currentRow(), subtype);
    list->clear();
    // The loop returns only after the list's own event handler has finished, so it can be deleted
    // directly.
    delete list;
}

// Edits what a placeholder refers to. References are left to the owner's OnGetRif, parameters and
// files are chosen from a list here, and other kinds have nothing to edit. Cancelling the list
// dialog leaves the object as it was.
void TWrapperPanel::PlaceholderProperties(TOKWoggetto* object) {
    TFwrapper& f = *host_;
    f.EditHtml->FocusFrameSet();
    if (!object || object->Kind() != shortObj) return;
    const std::uint8_t subtype = object->Status();
    // A range test: it relies on the owner-chosen kinds lying between these two values in the
    // enumeration.
    if (subtype >= status::small::ImageRef && subtype <= status::small::MasterRef) {
        std::int32_t ref = object->Rec().Get<rec::small::Reference>();
        if (OnGetRif) OnGetRif(this, static_cast<status::small::TStatus>(subtype), ref);
        object->Rec().Set<rec::small::Reference>(ref);
    } else if (subtype == status::small::Parameter || subtype == status::small::FileRef) {
        TFlist dialog(window());
        const std::string current = BlockText(*object);
        const std::vector<std::string>& entries = subtype == status::small::Parameter ? Parameters : Files;
        for (const std::string& e : entries) dialog.ListBox->addItem(ShownText(mainOKWset_, e));
        int selected = -1;
        // A parameter is looked up by its text, so it is still found when the names have changed
        // places. A file is looked up by its stored index, which has to lie within the present
        // list.
        if (subtype == status::small::Parameter) {
            const auto it = std::find(entries.begin(), entries.end(), current);
            if (it != entries.end()) selected = int(it - entries.begin());
        } else {
            const std::int32_t ref = object->Rec().Get<rec::small::Reference>();
            if (ref >= 0 && std::size_t(ref) < entries.size()) selected = ref;
        }
        dialog.ListBox->setCurrentRow(selected);
        if (selected < 0) dialog.ListBox->clearSelection();
        if (RunModal(dialog) != QDialog::Accepted) return;
        QListWidgetItem* item = dialog.ListBox->currentItem();
        // A list can have a current row that is not selected, so both are tested. Without a real
        // choice the placeholder gets -1 and the text "Undef".
        const bool chosen = item && item->isSelected();
        object->Rec().Set<rec::small::Reference>(chosen ? dialog.ListBox->currentRow() : -1);
        object->SetMainBlock(
            std::make_unique<TMemoryStream>(chosen ? DocumentBytes(mainOKWset_, item->text()) : "Undef"));
    } else {
        return;
    }
    f.EditHtml->MarkModified();
    if (TZadVisual* visual = VisualOf(*object)) {
        visual->RefreshFromObject();
        visual->update();
    }
}

// ---------------------------------------------------------------- templates

std::vector<std::string> TWrapperPanel::TemplateFolders() const {
    // Gives the folders to search, in order of precedence. With DirApp it is one folder,
    // directory_ or else the current one; otherwise directory_ is looked for below each data
    // folder.
    if (DirApp) return {WithSlash(directory_.empty() ? ToUtf8(QDir::currentPath()) : directory_)};
    std::vector<std::string> folders;
    for (const std::string& base : DataFolders("HtmlTemplates")) folders.push_back(WithSlash(base + directory_));
    return folders;
}

// Gives the folder offered for loading and saving, and creates it if need be, so it is called for
// that effect too.
std::string TWrapperPanel::TemplateFolder() const {
    std::string folder;
    if (DirApp) {
        folder = TemplateFolders().front();
    } else {
        // UserDataPath is asked for a file in the folder, with "x" standing as its name, which is
        // then cut off. For directory_ "Web" the request is "HtmlTemplates/Web/x", and the path
        // ends in "Web/".
        folder = UserDataPath(WithSlash("HtmlTemplates/" + directory_) + "x");
        if (!folder.empty()) folder.resize(folder.size() - 1);
    }
    // A folder that cannot be made leaves the list with "None" only.
    if (!folder.empty()) QDir().mkpath(FromFileName(folder));
    return folder;
}

// The first folder that has the file wins, as in the list RefreshTemplates builds. The result is
// empty when no folder has it.
std::string TWrapperPanel::TemplatePath(const std::string& name) const {
    for (const std::string& folder : TemplateFolders()) {
        const std::string path = folder + name;
        if (QFileInfo(FromFileName(path)).isFile()) return path;
    }
    return {};
}

std::string TWrapperPanel::DefaultExtension() const {
    if (mask_.size() < 2) return {};
    const std::size_t semi = mask_.find(';');
    // Takes the first pattern without its star: "*.htm;*.html" has the semicolon at 5, so 4
    // characters from 1 give ".htm". "*.*" leaves ".*", which still holds a wildcard and gives no
    // extension.
    const std::string ext = mask_.substr(1, semi == std::string::npos ? std::string::npos : semi - 1);
    if (ext.empty() || ext.find_first_of("*?") != std::string::npos) return {};
    return ext;
}

// Fills the list with "None" and the files that match the mask, then goes back to "None". With
// clearUnmodified set, code the user has not changed is emptied to match; changed code stays.
void TWrapperPanel::RefreshTemplates(bool clearUnmodified) {
    if (kind_ != wkNormal || !host_) return;
    TFwrapper& f = *host_;
    // Filling is reset on every way out, also by an exception, as ChooseTemplate ignores the list
    // while it is set.
    struct TFilling {
        bool& flag;
        explicit TFilling(bool& f) : flag(f) { flag = true; }
        ~TFilling() { flag = false; }
    } filling(f.Filling);
    f.CBmodelli->clear();
    f.CBmodelli->addItem(FromUtf8(NoneTemplate));
    // Called only so that the user's folder exists before the folders are read.
    if (!DirApp) TemplateFolder();
    const std::vector<std::string> folders = TemplateFolders();
    for (const std::string& pattern : MaskList) {
        // A user's copy stands for the installed template of the same name.
        std::vector<std::string> names;
        for (const std::string& folder : folders) {
            const QDir dir(FromFileName(folder));
            const QFileInfoList entries =
                dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& entry : entries) {
                const std::string name = ToUtf8(entry.fileName());
                if (!MatchesFileMask(name, pattern)) continue;
                // The first folder to hold a name has put it in already, and TemplatePath will
                // find that same file.
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
        }
        for (const std::string& name : names) f.CBmodelli->addItem(FromFileName(name));
    }
    f.CBmodelli->setCurrentIndex(0);
    if (clearUnmodified && !f.EditHtml->Modified()) ClearCode();
    f.LastTemplate = NoneTemplate;
}

// ---------------------------------------------------------------- TFloatListBox

TFloatListBox::TFloatListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName("FloatListBox");
    // As a pop-up, the list is closed by Qt when the user clicks outside it, without passing
    // through CloseList.
    setWindowFlags(Qt::Popup);
    setFrameShape(QFrame::NoFrame);
    setFixedWidth(200);
    hide();
}

// Shows ten rows at most, with 2 pixels over: rows of 18 pixels give 56 for 3 entries and 182 for
// 25.
int TFloatListBox::ListHeight(int rowHeight, int count) { return rowHeight * std::min(count, 10) + 2; }

// Chosen is set before hide, because hiding sends Closed and ends the loop in PickFromList, which
// then reads it. The opener stays disabled until ListCommand enables it.
void TFloatListBox::CloseList(bool chosen) {
    Chosen = chosen;
    if (Opener) Opener->setEnabled(false);
    hide();
}

void TFloatListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        CloseList(true);
        return;
    }
    if (event->key() == Qt::Key_Escape) return;  // closes on release
    QListWidget::keyPressEvent(event);
}

void TFloatListBox::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CloseList(false);
        return;
    }
    QListWidget::keyReleaseEvent(event);
}

void TFloatListBox::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so that the current row is settled before the list closes. A
    // release outside the list, after a drag, leaves it open.
    QListWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint())) CloseList(true);
}

void TFloatListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    CloseList(true);
}

void TFloatListBox::hideEvent(QHideEvent* event) {
    // A pop-up hidden by a click elsewhere or the application losing the
    // activation closes without a choice (Chosen stays as it was: clear).
    QListWidget::hideEvent(event);
    // Each way of closing passes here, by key, by click or by Qt, so the loop in PickFromList
    // needs only this one signal.
    emit Closed();
}

}  // namespace tavora
