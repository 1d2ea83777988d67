/*
 * Runs the dialog that creates or edits a multimedia object as a media file, embedded object code
 * or an instance of a library prototype. Shown fills the controls from the record of MediaObject,
 * or with defaults when it is null, and BOkClick writes them back according to the sheet that is
 * in front. Between the two, the chosen file, alternative image and prototype are kept as
 * pointers, and the record receives their ids only on OK. A chosen media file plays from a
 * temporary copy that ClosePlayer removes. An alternative image not yet registered belongs to the
 * dialog, which deletes it unless OK registers it.
 */
#include "dialogs/widgets/u3multimedia.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3album.h"
#include "dialogs/widgets/u3customCF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3panelSearch.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uFormWindows.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uDocText.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWpicture.h"
#include "document/uOKWprototype.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWorderedTree.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWmedia.h"
#include "editor/widgets/uOKWvisu.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWstatus.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/u3propList.h"
#include "foundation/controls/u3propLoader.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Desktop.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// The tree shows the library itself as its root: an empty library says so,
// and how a component is made.
constexpr const char* NoComponentsText =
    "The library has no components. To make one, press \"...\" (or use Tools > Custom component prototypes...), "
    "add a prototype and save the library.";

// A missing library counts as an empty one, so callers show the same hint for both.
bool LibraryHasComponents() {
    TOKWset* library = DialogHost().CustomLibrary();
    return library && library->CountUsed(custom) > 0;
}

// Cuts at the last separator of either style, so "a/b\c.mp3" gives "c.mp3". A name without a
// separator comes back whole, and a path that ends in one gives an empty string.
std::string NamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The dot is part of the result: "Clip.GIF" gives ".gif", and a name without a dot gives an empty
// string. Only A to Z are lowered, which leaves the bytes of other characters untouched.
std::string LowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

// Reads an object id kept as text. The whole string must be used, so "12" gives 12 while "12x" and
// an empty string give -1. Callers take -1 as "no object", so a stored "-1" and an unreadable
// value are handled alike.
std::int32_t Decimal(const std::string& text) {
    try {
        std::size_t used = 0;
        const long v = std::stol(text, &used);
        if (used != text.size()) return -1;
        return static_cast<std::int32_t>(v);
    } catch (...) {
        return -1;
    }
}

// Clears the label when there is no object, no picture or a null image, so that the picture of an
// earlier choice does not stay on view.
void ShowPictureIn(QLabel* label, TOKWoggetto* image) {
    TOKWpicture* picture = image ? image->GetPicture() : nullptr;
    if (picture && !picture->Image().isNull())
        label->setPixmap(QPixmap::fromImage(picture->Image()));
    else
        label->clear();
}

}  // namespace

// Judges by the bytes of the file, so an extension that claims another type makes no difference.
// Testing with inherits also catches types derived from the listed ones.
bool TFmultimedia::IsExecutableContent(const std::string& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(FromUtf8(path), QMimeDatabase::MatchContent);
    for (const char* name : {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
                             "application/x-ms-dos-executable", "application/x-msdownload", "application/x-shellscript",
                             "application/x-desktop", "application/x-msi",
                             "application/vnd.microsoft.portable-executable", "application/x-elf"})
        if (type.inherits(FromUtf8(name))) return true;
    return false;
}

std::string TFmultimedia::FileCaption(const std::string& name) { return ShortenMiddle(name, 30); }

// Builds the three sheets and connects the controls. Nothing is read from MediaObject here; that
// waits for Shown, because the opener sets the public fields after construction.
TFmultimedia::TFmultimedia(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "Fmultimedia") {
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");

    // Multimedia object.
    TSmulti = new QWidget(Tabs);
    TSmulti->setObjectName("TSmulti");
    auto* multi = new QGridLayout(TSmulti);
    auto* fileLabel = new QLabel(QStringLiteral("Choose multimedia file:"), TSmulti);
    fileLabel->setObjectName("LabelFile");
    multi->addWidget(fileLabel, 0, 0);
    Bname = PropButton(TSmulti, "Bname", "choose file...");
    Bname->setToolTip(QStringLiteral("Choose file"));
    multi->addWidget(Bname, 0, 1, 1, 2);
    auto* loopsLabel = new QLabel(QStringLiteral("Loops:"), TSmulti);
    loopsLabel->setObjectName("LabelLoops");
    multi->addWidget(loopsLabel, 1, 0);
    // The range is that of a 16-bit signed integer, the type BOkClick casts the value to, so the
    // cast loses nothing. The same holds for EditX and EditY.
    Eloop = PropSpinBox(TSmulti, "Eloop", -32768, 32767, -1);
    multi->addWidget(Eloop, 1, 1);
    CInfiniti = PropCheck(TSmulti, "CInfiniti", "Infinite loop");
    multi->addWidget(CInfiniti, 1, 2);
    RTipoAz = new TRadioGroup(TSmulti, "RTipoAz", QStringLiteral("Action kind:"));
    RTipoAz->AddItem(QStringLiteral("Show controls"));
    RTipoAz->AddItem(QStringLiteral("Loop"));
    multi->addWidget(RTipoAz, 2, 0);
    RGtipo = new TRadioGroup(TSmulti, "RGtipo", QStringLiteral("Media kind:"));
    RGtipo->AddItem(QStringLiteral("Audio"));
    RGtipo->AddItem(QStringLiteral("Video"));
    multi->addWidget(RGtipo, 2, 1);
    // The size controls sit in a panel of their own so that RGtipoClick can hide them together
    // when the media kind is audio.
    PanelSiz = new QWidget(TSmulti);
    PanelSiz->setObjectName("PanelSiz");
    auto* siz = new QHBoxLayout(PanelSiz);
    siz->addWidget(new QLabel(QStringLiteral("Size (X,Y):"), PanelSiz));
    EditX = PropSpinBox(PanelSiz, "EditX", -32768, 32767, 100);
    EditY = PropSpinBox(PanelSiz, "EditY", -32768, 32767, 100);
    CBpercent = PropCheck(PanelSiz, "CBpercent", "%");
    siz->addWidget(EditX);
    siz->addWidget(EditY);
    siz->addWidget(CBpercent);
    multi->addWidget(PanelSiz, 2, 2);
    // The player: its buttons and the area a video shows in.
    auto* player = new QHBoxLayout;
    auto tool = [this](const char* name, const char* text) {
        auto* b = new QToolButton(TSmulti);
        b->setObjectName(name);
        b->setText(FromUtf8(text));
        return b;
    };
    BPlay = tool("BPlay", "Play");
    BPause = tool("BPause", "Pause");
    BStop = tool("BStop", "Stop");
    player->addWidget(BPlay);
    player->addWidget(BPause);
    player->addWidget(BStop);
    LFile = new QLabel(TSmulti);
    LFile->setObjectName("LFile");
    // Rich text makes the file name a link, which is why LoadPlayer escapes the name before
    // putting it here.
    LFile->setTextFormat(Qt::RichText);
    LFile->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(LFile, &QLabel::linkActivated, this, [this] { FileLabelClick(); });
    player->addWidget(LFile, 1);
    multi->addLayout(player, 3, 0, 1, 3);
    PanelMulti = new QWidget(TSmulti);
    PanelMulti->setObjectName("PanelMulti");
    PanelMulti->setMinimumHeight(120);
    PanelMulti->setAutoFillBackground(true);
    multi->addWidget(PanelMulti, 4, 0, 1, 3);
    LPlayer = new QLabel(PanelMulti);
    LPlayer->setObjectName("LPlayer");
    LPlayer->setWordWrap(true);
    // Plain text keeps a player's message, which can contain a file name, from being read as
    // markup.
    LPlayer->setTextFormat(Qt::PlainText);
    LPlayer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* playerLayout = new QVBoxLayout(PanelMulti);
    playerLayout->addWidget(LPlayer);
    // Shown again only when a player reports an error or cannot open its file.
    LPlayer->hide();
    auto* altImageLabel = new QLabel(QStringLiteral("Alternative image:"), TSmulti);
    altImageLabel->setObjectName("LabelAltImage");
    multi->addWidget(altImageLabel, 5, 0);
    BscegliImg = PropButton(TSmulti, "BscegliImg", "browse image...");
    multi->addWidget(BscegliImg, 5, 1);
    BNoImg = PropButton(TSmulti, "BNoImg", "X");
    BNoImg->setToolTip(QStringLiteral("No image"));
    multi->addWidget(BNoImg, 5, 2, Qt::AlignLeft);
    DisplayImg = new QLabel(TSmulti);
    DisplayImg->setObjectName("DisplayImg");
    DisplayImg->setMinimumSize(80, 60);
    multi->addWidget(DisplayImg, 6, 0, 1, 3);
    multi->setRowStretch(4, 1);
    Tabs->addTab(TSmulti, QStringLiteral("Multimedia object"));

    // Generic object.
    TShtml = AddCodeTab(Tabs, measurer, "Generic object (Java / ActiveX)", CodePanel);

    // Custom.
    TScustom = new QWidget(Tabs);
    TScustom->setObjectName("TScustom");
    auto* customLayout = new QHBoxLayout(TScustom);
    auto* split = new QSplitter(TScustom);
    split->setObjectName("SplitterCustom");
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    auto* prototypeLabel = new QLabel(QStringLiteral("Choose prototype:"), left);
    prototypeLabel->setObjectName("LabelPrototype");
    auto* top = new QHBoxLayout;
    top->addWidget(prototypeLabel, 1);
    BProt = PropButton(left, "BProt", "...");
    BProt->setToolTip(QStringLiteral("Library"));
    top->addWidget(BProt);
    leftLayout->addLayout(top);
    PrototypeTree = new TOKWorderedTree(left);
    PrototypeTree->setObjectName("PrototypeTree");
    // Limits the tree to prototypes. Its root still stands for the library, so PrototypeTreeClick
    // checks the kind of what is selected.
    PrototypeTree->SetObjects(custom);
    PrototypeTree->SetEditable(false);
    PrototypeTree->SetReadOnly(true);
    leftLayout->addWidget(PrototypeTree, 1);
    // Takes the place of an explanation when the library is empty. Shown and BProtClick decide
    // whether it is visible.
    LNoComponents = new QLabel(FromUtf8(NoComponentsText), left);
    LNoComponents->setObjectName("LNoComponents");
    LNoComponents->setWordWrap(true);
    LNoComponents->hide();
    leftLayout->addWidget(LNoComponents);
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    CBante = PropCheck(right, "CBante", "Preview");
    rightLayout->addWidget(CBante);
    // A panel of its own, because only a sizeable prototype has its size set here; ShowPrototype
    // shows or hides it.
    PDimensioni = new QWidget(right);
    PDimensioni->setObjectName("PDimensioni");
    auto* dim = new QHBoxLayout(PDimensioni);
    dim->addWidget(new QLabel(QStringLiteral("Size:"), PDimensioni));
    EDimX = PropSpinBox(PDimensioni, "EDimX", 1, 10000, 15);
    EDimY = PropSpinBox(PDimensioni, "EDimY", 1, 10000, 15);
    CBpercentCus = PropCheck(PDimensioni, "CBpercentCus", "%");
    dim->addWidget(EDimX);
    dim->addWidget(EDimY);
    dim->addWidget(CBpercentCus);
    rightLayout->addWidget(PDimensioni);
    PropList = new TRvPropList(right);
    PropList->setObjectName("PropList");
    PropList->SetKind(pgPropEdit);
    // The values are the open hypertext's text, asked at every crossing.
    PropList->SetTextCrossing(
        [](std::string_view bytes) { return ShownText(DialogHost().MainHypertext(), bytes); },
        [](const QString& text, int& unmapped) { return DocumentBytes(DialogHost().MainHypertext(), text, &unmapped); },
        [] { return TextCodePageOf(DialogHost().MainHypertext()); });
    rightLayout->addWidget(PropList, 1);
    BEditaFile = PropButton(right, "BEditaFile", "Edit file...");
    rightLayout->addWidget(BEditaFile);
    ImagePreview = new QLabel(right);
    ImagePreview->setObjectName("ImagePreview");
    rightLayout->addWidget(ImagePreview, 1);
    PagePreview = new TOKWCustomFrameSet(right, measurer);
    PagePreview->setObjectName("PagePreview");
    PagePreview->SetReadOnly(true);
    PagePreview->SetSaveOnExit(false);  // a preview: the pages it shows stay as they are
    rightLayout->addWidget(PagePreview, 1);
    customLayout->addWidget(split);
    Tabs->addTab(TScustom, QStringLiteral("Custom"));

    layout->addWidget(Tabs, 1);
    layout->addLayout(PropOkCancel(this, BOk, BCancel));

    // PropOkCancel has set both button pointers by now, so these connections must stay below that
    // call.
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Bname, &QPushButton::clicked, this, [this] { BnameClick(); });
    connect(BscegliImg, &QPushButton::clicked, this, [this] { BScegliImgClick(); });
    connect(BNoImg, &QPushButton::clicked, this, [this] { BNoImgClick(); });
    connect(RGtipo, &TRadioGroup::ItemClicked, this, [this] { RGtipoClick(); });
    connect(BProt, &QPushButton::clicked, this, [this] { BProtClick(); });
    connect(BEditaFile, &QPushButton::clicked, this, [this] { BEditaFileClick(); });
    connect(PrototypeTree, &QTreeWidget::itemClicked, this, [this] { PrototypeTreeClick(); });
    // Covers selection by keyboard, which gives no click. The click signal above is still needed
    // for an item that is already current, since that changes no current item. While an item is
    // being edited the selection is left alone.
    connect(PrototypeTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!PrototypeTree->IsEditing()) PrototypeTreeClick();
    });
    // The player exists only after a file has been loaded, so each of the three buttons tests it
    // first.
    connect(BPlay, &QToolButton::clicked, this, [this] {
        if (player_ && player_->IsOpen())
            player_->Play();
        else if (!LPlayer->text().isEmpty())
            ShowError(ToUtf8(LPlayer->text()));  // why the chosen file does not play
    });
    connect(BPause, &QToolButton::clicked, this, [this] {
        if (player_ && player_->IsOpen()) player_->Pause();
    });
    connect(BStop, &QToolButton::clicked, this, [this] {
        if (player_ && player_->IsOpen()) player_->Stop();
    });
    // Turns a stored id into the name shown in the list. When the value is no id, or no object has
    // it, name is left as it was passed in.
    PropList->OnGetName = [](QObject*, const std::string& value, std::string& name) {
        TOKWset* set = DialogHost().MainHypertext();
        const std::int32_t id = Decimal(value);
        if (TOKWoggetto* object = set && id != -1 ? set->GetObject(id) : nullptr) name = object->GetName();
    };
    PropList->OnEdit = [this](QObject*, TProp& prop) { PropListEdit(prop); };
    PropList->OnShowObj = [this](QObject*, TProp& prop) { PropListShowObj(prop); };

    CodePanel->SetCaptionText(
        "Insert code for the object. You can use references to any object internal to the hypertext.");
    CodePanel->SetMainOKWset(DialogHost().MainHypertext());
    CodePanel->Confirm = true;
    CodePanel->SetCanInsObj(true);
    CodePanel->SetCanInsDim(true);
    CodePanel->SetCanInsText(true);
    CodePanel->SetMask("*.ogg_txt;*.jav_txt;*.ocx_txt");
    // The panel leaves the choice of a reference to the host, which writes the result into ref.
    CodePanel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    // The generic sheet's code search: its button, F3 and F4 on that sheet.
    new TPanelSearch(this, CodePanel, [this] { return Tabs->currentWidget() == TShtml; });
    // Half a second after showing: to the front, the X size box focused.
    Countdown.SetInterval(500);
    Countdown.SetOnFront([this] {
        // On another sheet, or with audio chosen, the box is hidden and the focus stays where it
        // is.
        if (EditX->isVisible() && EditX->isEnabled()) EditX->setFocus();
    });
    // The default size comes first, so that a remembered place can replace it.
    resize(760, 560);
    RestoreFormPlace(*this, "Fmultimedia");
}

// The child widgets are still alive here, since QWidget destroys them after this body, so
// ClosePlayer may clear its labels. It also removes a temporary copy left when done has not run.
TFmultimedia::~TFmultimedia() {
    ClosePlayer();
    if (AltImage && !AltImage->Registered()) delete AltImage;
    AltImage = nullptr;
    if (PagePreview) PagePreview->Clear();
}

void TFmultimedia::SetActiveSheet(QWidget* sheet) { Tabs->setCurrentWidget(sheet); }

// Loads the whole dialog state on showing. An existing object gets the one sheet that matches its
// status, while a new one starts on StartSheet with all three sheets open.
void TFmultimedia::Shown() {
    TOKWset* set = DialogHost().MainHypertext();
    // The preview is on unless "0" was stored. Any other text, an empty one included, ticks the
    // box.
    CBante->setChecked(ReadOptionString("MMAnte") != "0");
    Prototype = nullptr;
    ImagePreview->hide();
    PagePreview->hide();
    BEditaFile->hide();
    PrototypeTree->SetLinkedOKWset(DialogHost().CustomLibrary());
    LNoComponents->setVisible(!LibraryHasComponents());
    setWindowTitle(MediaObject ? QStringLiteral("Multimedia object properties")
                               : QStringLiteral("Insert multimedia object"));
    // Brings back the sheets that the lambda below may have hidden at an earlier showing.
    for (QWidget* sheet : {TSmulti, TShtml, TScustom}) Tabs->setTabVisible(Tabs->indexOf(sheet), true);
    // Leaves one sheet visible and makes it current. BOkClick picks the kind to store from the
    // current sheet, so this also keeps an existing object from changing to another of the three
    // kinds.
    auto only = [this](QWidget* sheet) {
        for (QWidget* other : {TSmulti, TShtml, TScustom}) Tabs->setTabVisible(Tabs->indexOf(other), other == sheet);
        SetActiveSheet(sheet);
    };

    if (MediaObject) {
        const TObjectRecord& r = MediaObject->Rec();
        const std::uint8_t status = MediaObject->Status();
        // The status selects the sheet: Embedded is object code, Instance is a prototype instance,
        // and everything else is treated as a media file.
        if (status == status::media::Embedded) {
            only(TShtml);
            CodePanel->SetDimX(r.Get<rec::media::Width>());
            CodePanel->SetDimY(r.Get<rec::media::Height>());
            CodePanel->SetIsPercent(r.Get<rec::media::InPercent>() != 0);
            // For object code the Media field holds the panel's main object, and the code itself
            // is in the second block.
            CodePanel->MainObject = r.Get<rec::media::Media>();
            CodePanel->LoadFromStream(MediaObject->SecondBlock());
        } else if (status == status::media::Instance) {
            only(TScustom);
            // The prototype of an existing component cannot be exchanged.
            PrototypeTree->parentWidget()->hide();
            EDimX->setValue(r.Get<rec::media::Width>());
            EDimY->setValue(r.Get<rec::media::Height>());
            CBpercentCus->setChecked(r.Get<rec::media::InPercent>() != 0);
            // For an instance the Media field holds the id of the prototype. If the id names
            // nothing or an object of another kind, Prototype stays null and BOkClick asks for a
            // component instead of storing.
            TOKWoggetto* prototype = set ? set->GetObject(r.Get<rec::media::Media>()) : nullptr;
            if (prototype && prototype->Kind() == custom) {
                // Must come before LoadValues: it clears the list and loads the definitions that
                // the stored values then fill.
                ShowPrototype(prototype);
                if (const std::string* values = MainBytes(*MediaObject)) {
                    TMemoryStream stream(*values);
                    PropList->LoadValues(stream);
                }
            }
        } else {
            only(TSmulti);
            // Index 1 stands for a stored 1, and any other stored value shows as index 0. BOkClick
            // writes the same pairs back.
            RTipoAz->SetItemIndex(r.Get<rec::media::AutoStart>() == 1 ? 1 : 0);
            // The second block of a sound or video is dropped when the
            // dialog confirms (inside the undo step), not here.
            const bool audio = status >= status::media::Sound && status <= status::media::LastSound;
            // Set before LoadPlayer runs, because that method asks this group whether to make a
            // video or an audio player.
            RGtipo->SetItemIndex(audio ? 0 : 1);
            Eloop->setValue(r.Get<rec::media::Plays>());
            // A play count of -1 means endless, so the box is ticked for exactly that value.
            CInfiniti->setChecked(r.Get<rec::media::Plays>() == -1);
            EditX->setValue(r.Get<rec::media::Width>());
            EditY->setValue(r.Get<rec::media::Height>());
            CBpercent->setChecked(r.Get<rec::media::InPercent>() != 0);
            MediaFile = MediaObject->GetImage();
            LoadPlayer(MediaFile);
            if (MediaFile) SetFileCaption(MediaFile->GetName());
            // -1 means no alternative image and has to be tested before the mask, which would turn
            // it into 16777215. Otherwise the low 24 bits are the index among the images:
            // 0x02000007 gives index 7.
            const std::int32_t alt = r.Get<rec::media::Preview>();
            AltImage = alt == -1 || !set ? nullptr : set->GetObjectAt(immagine, alt & 0xFFFFFF);
        }
    } else {
        EditX->setValue(100);
        EditY->setValue(100);
        Eloop->setValue(-1);
        CInfiniti->setChecked(true);
        MediaFile = nullptr;
        AltImage = nullptr;
        RGtipo->SetItemIndex(0);
        RTipoAz->SetItemIndex(0);
        // The tree has to be filled before SelectById can find a prototype to preselect.
        PrototypeTree->Reload();
        SetActiveSheet(StartSheet == shGeneric ? TShtml : StartSheet == shCustom ? TScustom : TSmulti);
        // A negative id means nothing is preselected. An id that the tree does not hold leaves the
        // dialog without a prototype.
        if (PreselectPrototype >= 0) {
            if (TOKWoggetto* prototype = PrototypeTree->SelectById(PreselectPrototype)) {
                Prototype = prototype;
                PrototypeTreeClick();
            }
        }
        CodePanel->LoadFromStream(nullptr);
    }
    // An existing instance is left out: ShowPrototype has already set the row for it, and if its
    // prototype was not found the row stays as it is. For the other cases only a sizeable
    // prototype shows the row.
    if (!MediaObject || MediaObject->Status() != status::media::Instance)
        PDimensioni->setVisible(Prototype && Prototype->Status() == status::proto::Sizeable);
    ShowAltImage();
    // The size is shown for video only, but BOkClick stores the width and height for audio as
    // well.
    PanelSiz->setVisible(RGtipo->ItemIndex() == 1);
}

// Stops playback and forgets the file. It can run repeatedly, as LoadPlayer, done and the
// destructor all call it, and a second run finds nothing left to close.
void TFmultimedia::ClosePlayer() {
    if (player_) {
        // An exception must not get out, because the destructor calls this method too.
        try {
            player_->Close();
        } catch (...) {
        }
        player_.reset();
    }
    // The player is closed first, since some systems refuse to delete a file that is open. The
    // error code form of remove does not throw on a failed deletion, and the path is forgotten
    // either way.
    if (!PlayerCopy.empty()) {
        std::error_code ec;
        std::filesystem::remove(PlayerCopy, ec);
        PlayerCopy.clear();
    }
    LFile->clear();
    LPlayer->clear();
    LPlayer->hide();
}

// Every way of closing passes here, Cancel included, so the preview setting is stored even when
// the object is not changed.
void TFmultimedia::done(int result) {
    WriteOptionByte("MMAnte", CBante->isChecked() ? 1 : 0);
    ClosePlayer();
    DisplayImg->clear();
    // After OK on the media sheet the image has been registered and AltImage is null. What is
    // still unregistered here came from a cancelled dialog or another sheet, and has no other
    // owner.
    if (AltImage && !AltImage->Registered()) delete AltImage;
    AltImage = nullptr;
    TKeptDialog::done(result);
}

// Plays a private copy of the object's file. A null object returns before ClosePlayer, so whatever
// was loaded stays. From then on, each early return leaves an empty player area.
void TFmultimedia::LoadPlayer(TOKWoggetto* fileObject) {
    if (!fileObject) return;
    try {
        ClosePlayer();
        const std::string extracted = fileObject->ExtractFile();
        if (extracted.empty()) return;
        // An object that belongs to no hypertext borrows the open one, which is needed here only
        // to make the temporary name.
        TOKWset* set = fileObject->Hypertext() ? fileObject->Hypertext() : DialogHost().MainHypertext();
        if (!set) return;
        // A fresh name in the temporary folder, whatever the stored name holds.
        const std::string copy = set->UniqueTempFileName(NamePart(extracted));
        if (copy.empty() || !CopyFileOverwrite(extracted, copy)) return;
        // Set only once the copy exists, so that ClosePlayer deletes a file made here and not the
        // extracted one.
        PlayerCopy = copy;
        LFile->setText("<a href=\"file\">" +
                       ShownText(DialogHost().MainHypertext(), NamePart(fileObject->GetName())).toHtmlEscaped() +
                       "</a>");
        const bool video = RGtipo->ItemIndex() == 1;
        player_ = MakeMediaPlayer(video);
        // The panel, and the box Play shows, name the file the user chose,
        // not the copy that plays.
        const std::string chosen = fileObject->GetFileName();
        if (player_)
            player_->OnError = [this, chosen](const std::string& error) {
                LPlayer->setText(FromUtf8(NamedAsChosenFile(error, PlayerCopy, chosen)));
                LPlayer->show();
            };
        std::string error;
        // The error handler is set before this call, so an error reported during opening reaches
        // the panel too. On failure only the player goes: the copy remains for the link, and Play
        // shows the message.
        if (player_ && !player_->Open(PlayerCopy, PanelMulti, error)) {
            player_.reset();
            // The file stays chosen; the panel says why it does not play.
            LPlayer->setText(FromUtf8(NamedAsChosenFile(error, PlayerCopy, chosen)));
            LPlayer->show();
        }
    } catch (...) {
        // The player shows nothing.
    }
}

// Opens the temporary copy in the desktop's program. Changes saved there do not reach the
// hypertext and vanish when ClosePlayer removes the copy.
void TFmultimedia::FileLabelClick() {
    if (PlayerCopy.empty()) return;
    // Tested on the content of the copy, before the desktop gets to choose a program for it.
    if (IsExecutableContent(PlayerCopy)) {
        ShowWarning("This file is a program: it is not opened.");
        return;
    }
    OpenWithDesktop(FromUtf8(PlayerCopy));
}

void TFmultimedia::SetFileCaption(const std::string& name) {
    Bname->setText(ShownText(DialogHost().MainHypertext(), FileCaption(name)));
}

// Lets the user choose the media file. Cancel leaves the earlier file and its player untouched.
void TFmultimedia::BnameClick() {
    TFCollega dialog(this);
    dialog.Mode = TCollegaMode::ChooseFile;
    dialog.OnLink = nullptr;
    dialog.setWindowTitle(QStringLiteral("Choose file..."));
    if (RunModal(dialog) != QDialog::Accepted || !dialog.ChosenObject) return;
    TOKWoggetto* chosen = dialog.ChosenObject;
    const std::string name = chosen->GetName();
    const std::string ext = LowerExtension(name);
    if (ext == ".gif") {
        ShowInfo("Use Insert >Image to insert animated GIFs");
        // Closes the dialog with a result of its own, by which the opener can tell this from OK
        // and Cancel. BOkClick also looks at it, since it may be the caller.
        done(ResultInsertImage);
        return;
    }
    if (ext == ".swf") {
        ShowInfo("Use Insert >Flash to insert Flash");
        done(ResultInsertFlash);
        return;
    }
    SetFileCaption(name);
    MediaFile = chosen;
    // Positions 0 to 5 of MediaExtensions count as audio and 6 upward as video, so reordering that
    // list or adding to its front changes the kind chosen here.
    const bool audio = MediaTypeIndex(name, MediaExtensions) < 6;
    RGtipo->SetItemIndex(audio ? 0 : 1);
    RGtipoClick();
    // Comes after the media kind is set, as the kind decides which player is made.
    LoadPlayer(MediaFile);
    // Starts the half-second countdown again, now that the file dialog has had the focus.
    Countdown.Arm();
}

void TFmultimedia::RGtipoClick() { PanelSiz->setVisible(RGtipo->ItemIndex() == 1); }

void TFmultimedia::BScegliImgClick() {
    TFimmagini dialog(this);
    dialog.Mode = TImmaginiMode::AnySource;
    dialog.ChosenImage = nullptr;
    if (RunModal(dialog) != QDialog::Accepted || !dialog.ChosenImage) return;
    // The replaced image is deleted only if the dialog still owns it, that is, if it is
    // unregistered. The comparison covers choosing the same image again, which would otherwise be
    // deleted and then used.
    if (AltImage && AltImage != dialog.ChosenImage && !AltImage->Registered()) delete AltImage;
    AltImage = dialog.ChosenImage;
    ShowAltImage();
}

void TFmultimedia::BNoImgClick() {
    // A registered image belongs to the hypertext and is merely let go; an unregistered one has no
    // other owner and is deleted.
    if (AltImage && !AltImage->Registered()) delete AltImage;
    AltImage = nullptr;
    ShowAltImage();
}

void TFmultimedia::ShowAltImage() { ShowPictureIn(DisplayImg, AltImage); }

// Selecting something that is not a prototype, such as the library root, keeps the prototype
// already chosen.
void TFmultimedia::PrototypeTreeClick() {
    TOKWoggetto* selected = PrototypeTree->GetSelectedObject();
    if (selected && selected->Kind() == custom) ShowPrototype(selected);
}

// Makes the prototype the current choice and rebuilds the property list from its definitions. Null
// empties the list and hides the size row. A prototype whose block cannot be read stays chosen,
// with an empty list.
void TFmultimedia::ShowPrototype(TOKWoggetto* prototype) {
    Prototype = prototype;
    PDimensioni->setVisible(prototype && prototype->Status() == status::proto::Sizeable);
    PropList->ClearProps();
    if (!prototype) return;
    const std::string* bytes = MainBytes(*prototype);
    TPrototypeBlock block;
    if (!bytes || !ReadPrototypeBlock(*bytes, block)) return;
    // The block is parsed first and only its definitions are written out again, in the pair form
    // that the list loads.
    TMemoryStream definitions(WritePropertyPairs(block.Definitions));
    PropList->LoadDefinitions(definitions);
}

void TFmultimedia::BProtClick() {
    // Only the id is kept across the library window, because the prototype object may be deleted
    // or replaced there and the pointer could then dangle.
    const std::int32_t shown = Prototype ? Prototype->GetId() : -1;
    RunCustomLibrary(this);
    PrototypeTree->Reload();
    LNoComponents->setVisible(!LibraryHasComponents());
    TOKWoggetto* again = shown != -1 ? PrototypeTree->SelectById(shown) : nullptr;
    // A prototype that is gone, freed or of another kind becomes null, so BOkClick asks for a new
    // choice.
    ShowPrototype(again && again->Kind() == custom && !again->IsFree() ? again : nullptr);
}

// Lets the user pick the object that a property refers to and stores its id as decimal text.
// Property kinds other than page, archive file and image return unchanged. On Cancel the id read
// at the start is written back.
void TFmultimedia::PropListEdit(TProp& prop) {
    std::int32_t id = Decimal(prop.Value);
    TOKWset* set = DialogHost().MainHypertext();
    if (prop.Kind == pkPage || prop.Kind == pkArchiveFile) {
        TFCollega dialog(this);
        dialog.Mode = TCollegaMode::PickReference;
        dialog.OnLink = nullptr;
        dialog.StartObject = set && id != -1 ? set->GetObject(id) : nullptr;
        if (RunModal(dialog) == QDialog::Accepted && dialog.ChosenObject) {
            if (!dialog.ChosenObject->Registered()) {
                // A link made by the dialog is kept so that the value names something.
                std::unique_ptr<TOKWoggetto> link = dialog.TakeLinkObject();
                // The dialog gives up ownership of the link here. It must be released from the
                // unique_ptr, or the registered object would be destroyed at the end of this
                // block.
                if (link.get() == dialog.ChosenObject)
                    link.release()->Register(-1);
                else
                    (void)link.release();
            }
            // An object that is still unregistered has no usable id, so the earlier one is kept.
            if (dialog.ChosenObject->Registered()) id = dialog.ChosenObject->GetId();
        }
    } else if (prop.Kind == pkImage) {
        TFimmagini dialog(this);
        dialog.Mode = TImmaginiMode::AlbumOnly;
        dialog.CurrentImage = id;
        if (RunModal(dialog) == QDialog::Accepted && dialog.ChosenImage) {
            // Registering comes first because the property stores the id, which has to name an
            // object of the hypertext.
            if (!dialog.ChosenImage->Registered()) dialog.ChosenImage->Register(-1);
            id = dialog.ChosenImage->GetId();
        }
    } else {
        return;
    }
    prop.Value = std::to_string(id);
    // The value was changed directly in the property, so the list has to be told to repaint.
    PropList->viewport()->update();
    PropListShowObj(prop);
}

// Shows the object a property refers to: a page in the page preview, a file link through the edit
// button, an image as a picture. Everything is hidden first, so at most one of them is visible.
void TFmultimedia::PropListShowObj(TProp& prop) {
    TOKWset* set = DialogHost().MainHypertext();
    const std::int32_t id = Decimal(prop.Value);
    TOKWoggetto* object = set && id != -1 ? set->GetObject(id) : nullptr;
    auto hideAll = [this] {
        ImagePreview->hide();
        ImagePreview->clear();
        PagePreview->hide();
        BEditaFile->hide();
        // Page number -1 leaves the hidden preview without a page.
        PagePreview->SetMainPageNumber(-1);
    };
    // The box is read at each call, so a change takes effect the next time a property is shown.
    if (!CBante->isChecked()) {
        hideAll();
        return;
    }
    if (prop.Kind == pkPage || prop.Kind == pkArchiveFile) {
        hideAll();
        if (object && object->Kind() == testoHtml) {
            // The preview shows the page of the open hypertext.
            PagePreview->SetLinkedOKWset(set);
            // The preview wants the page's index among the pages, not the id kept in the property.
            PagePreview->SetMainPageNumber(object->Index());
            PagePreview->show();
        } else if (object && object->Kind() == genLink) {
            // Remembered for BEditaFileClick, whose button is shown only after this has been set.
            EditFileObject = object;
            BEditaFile->show();
        }
    } else if (prop.Kind == pkImage) {
        hideAll();
        ShowPictureIn(ImagePreview, object);
        ImagePreview->show();
    } else {
        hideAll();
    }
}

void TFmultimedia::BEditaFileClick() {
    TFalbum album(this);
    album.SetTab(1);
    album.StartObject = EditFileObject;
    RunModal(album);
}

// Checks the current sheet, then creates or backs up the object and writes the fields of that
// sheet. The checks come first, so a refused OK changes nothing.
void TFmultimedia::BOkClick() {
    QWidget* sheet = Tabs->currentWidget();
    if (sheet == TScustom && !Prototype) {
        ShowInfo(LibraryHasComponents() ? "Choose a component in the list first." : NoComponentsText);
        return;
    }
    // OK without a file opens the file choice and carries on if one is picked. It stops when there
    // is still none, or when a GIF or Flash file has already closed the dialog; going on would
    // replace that result with Accepted.
    if (sheet == TSmulti && !MediaFile) {
        BnameClick();
        if (!MediaFile || result() == ResultInsertImage || result() == ResultInsertFlash) return;
    }
    TOKWset* set = DialogHost().MainHypertext();
    // A new object is left in MediaObject for the opener. An existing one is backed up before its
    // first change, so that undo gets the old state.
    if (!MediaObject)
        MediaObject = NewFormObject(multiMedia);
    else
        BackupFormVisual(*MediaObject);
    TObjectRecord& r = MediaObject->Rec();
    if (sheet == TSmulti) {
        MediaObject->SetStatus(RGtipo->ItemIndex() == 1 ? status::media::Video : status::media::Sound);
        // A sound or video keeps no second block.
        MediaObject->DropSecondBlock();
        r.Set<rec::media::AutoStart>(RTipoAz->ItemIndex() == 1 ? 1 : 0);
        int loops = Eloop->value();
        // The box wins over the number and stores -1. Without it, negative counts become 0: 3
        // stays 3, while -5 and even -1 are stored as 0, since -1 would mean endless.
        if (CInfiniti->isChecked())
            loops = -1;
        else if (loops < 0)
            loops = 0;
        r.Set<rec::media::Plays>(static_cast<std::int16_t>(loops));
        r.Set<rec::media::Width>(static_cast<std::int16_t>(EditX->value()));
        r.Set<rec::media::Height>(static_cast<std::int16_t>(EditY->value()));
        r.Set<rec::media::InPercent>(CBpercent->isChecked() ? 1 : 0);
        // MediaFile cannot be null here, as the check at the top has returned in that case.
        r.Set<rec::media::Media>(MediaFile->GetId());
        if (AltImage) {
            // Registering gives the image the id stored next and hands it to the hypertext, so the
            // dialog must no longer delete it.
            if (!AltImage->Registered()) AltImage->Register(-1);
            r.Set<rec::media::Preview>(AltImage->GetId());
        } else {
            r.Set<rec::media::Preview>(-1);
        }
    } else if (sheet == TScustom) {
        TOKWoggetto* named = Prototype;
        // A prototype from the library must be brought into the open hypertext, because the
        // instance refers to it by id there. The prototype of an existing instance is already in
        // it and is used directly.
        if (Prototype->Hypertext() != set && set) {
            // Cleared first, so that an import that yields nothing stores -1 below and not the
            // library's id.
            named = nullptr;
            set->ImportPrototype(*Prototype, named, true);
        }
        MediaObject->SetStatus(status::media::Instance);
        r.Set<rec::media::Width>(static_cast<std::int16_t>(EDimX->value()));
        r.Set<rec::media::Height>(static_cast<std::int16_t>(EDimY->value()));
        r.Set<rec::media::InPercent>(CBpercentCus->isChecked() ? 1 : 0);
        r.Set<rec::media::Media>(named ? named->GetId() : -1);
        auto values = std::make_unique<TMemoryStream>();
        PropList->SaveValues(*values);
        // The property values become the main block, the one Shown reads back with LoadValues.
        // Ownership of the stream passes to the object.
        MediaObject->SetMainBlock(std::move(values));
        ImagePreview->clear();
    } else {
        MediaObject->SetStatus(status::media::Embedded);
        r.Set<rec::media::Width>(static_cast<std::int16_t>(CodePanel->GetDimX()));
        r.Set<rec::media::Height>(static_cast<std::int16_t>(CodePanel->GetDimY()));
        r.Set<rec::media::InPercent>(CodePanel->IsPercent() ? 1 : 0);
        r.Set<rec::media::Media>(CodePanel->MainObject);
        std::unique_ptr<TMemoryStream> code;
        if (CodePanel->SaveToStream(code) > 0) MediaObject->SetSecondBlock(std::move(code));
    }
    // An object without a visual, or with one of another type, gives null and is skipped. The
    // layout follows the refresh because the new size may move what surrounds it.
    if (auto* visual = dynamic_cast<TZadVisual*>(MediaObject->Visual())) {
        visual->RefreshFromObject();
        visual->Relayout(true);
    }
    // The alternative image now belongs to the hypertext.
    if (AltImage && AltImage->Registered()) AltImage = nullptr;
    // Leads to done, which closes the player and deletes an alternative image that was chosen but
    // not registered, for instance when OK was pressed on another sheet.
    accept();
}

}  // namespace tavora
