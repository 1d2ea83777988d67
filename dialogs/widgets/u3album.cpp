/*
 * Manages the objects stored in the open hypertext, with one tab for each group of them. TabChange
 * decides which commands show and reloads the list, and ShowSelection follows the selected row
 * with a picture or, on the two code tabs, with its code. Code in the panel belongs to codeObject_
 * and must be stored before another object is loaded. Editing outside sends a work file to another
 * program and imports it when that program ends or on Apply; idle_, cancelled_, editedObject_ and
 * waitThread_ describe that run.
 */
#include "dialogs/widgets/u3album.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <filesystem>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3panelSearch.h"
#include "dialogs/widgets/u3ricerca.h"
#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/u3wrapper.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace fs = std::filesystem;

// The kind each tab lists.
constexpr TOggettiHel TabKinds[8] = {immagine,     genLink,     custom,   testoHtml,
                                     internetLink, immagineNew, shortObj, testoHtml};

const char* const FileFilter =
    "All files (*.*)|*.*;|Audio files|*.wav;*.mid;*.au;*.mp3;*.wma;|Files video|*.mov;*.avi;*.dat;*.mpg;*.mpeg;"
    "*.wmv;|Compressed files|*.zip;*.arj;*.lzh;*.tgz;*.rar;|Java applet (*.class)|*.class;|Text files|*.txt;*.doc;"
    "*.rtf;";

// A cancelled choice gives an empty string, on which the callers return without a change.
std::string ChooseFile(QWidget* owner) {
    TRvOpenDialog dialog;
    dialog.Filter = FileFilter;
    dialog.OwnerControl = owner;
    return dialog.Execute() ? dialog.FileName : std::string();
}

}  // namespace

// Fills no list yet: the main hypertext's objects are read by TabChange, which Shown calls each
// time the window opens.
TFalbum::TFalbum(QWidget* parent) : TKeptDialog(parent, "Falbum") {
    setWindowTitle(QStringLiteral("Images and files album"));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("Tabs"));
    // The order matters: TabKinds and the numbers tested in this class go by position, so
    // Prototypes is 2 and Html is 6. A title put in between would shift each number after it.
    for (const char* title : {"Images", "Files", "Prototypes", "Pages", "External links", "Alt", "Html", "Html HEAD"})
        tabs_->addTab(FromUtf8(title));

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("Esearch"));
    auto* cerca = new QPushButton(QStringLiteral("Search"));
    list_ = new TOKWListView;
    list_->setObjectName(QStringLiteral("OKWListViewImg"));
    // Several rows can be chosen for deleting. Editing takes the first of them, and replacing
    // refuses more than one.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("Preview"));
    preview_->setMinimumSize(200, 200);
    preview_->setAlignment(Qt::AlignCenter);
    codePanel_ = new TWrapperPanel;
    codePanel_->setObjectName(QStringLiteral("CodePanel"));
    codePanel_->SetCaptionText(
        "The HTML code will not be syntax checked. You can insert a reference to any object internal to the "
        "hypertext.");
    codePanel_->SetMainOKWset(DialogHost().MainHypertext());
    codePanel_->SetCanInsText(true);
    codePanel_->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    if (QWidget* top = codePanel_->HostForm()->PanelTop) top->hide();
    codePanel_->hide();
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("LStatus"));

    auto button = [](const char* text, const char* name) {
        auto* b = new QPushButton(FromUtf8(text));
        b->setObjectName(FromUtf8(name));
        return b;
    };
    Bedita_ = button("&Edit...", "Bedita");
    BReplace_ = button("&Replace with...", "BReplace");
    BAdd_ = button("&Add...", "BAdd");
    Bcanc_ = button("Delete", "Bcanc");
    BcancUnused_ = button("Del unused", "BcancUnused");
    // Enter never deletes pictures.
    Bcanc_->setAutoDefault(false);
    BcancUnused_->setAutoDefault(false);
    Bok_ = button("&Ok", "BOk");
    Bapplica_ = button("A&pply", "Bapplica");
    // Apply works the other way round from the remaining commands: it is enabled only while an
    // outside program is being waited for.
    Bapplica_->setEnabled(false);
    auto* close = button("&Close", "BCancel");

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Search (F5/F4):")));
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(cerca);
    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {Bedita_, BReplace_, BAdd_, Bcanc_, BcancUnused_}) commands->addWidget(b);
    commands->addStretch();
    commands->addWidget(preview_);
    auto* body = new QHBoxLayout;
    body->addWidget(list_, 1);
    body->addWidget(codePanel_, 1);
    body->addLayout(commands);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    for (QPushButton* b : {Bok_, Bapplica_, close}) bottom->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addWidget(tabs_);
    main->addLayout(searchRow);
    main->addLayout(body, 1);
    main->addLayout(bottom);
    resize(720, 480);

    // Connected only now because adding the first tab already makes it current and sends
    // currentChanged, at a time when the widgets used by TabChange do not exist.
    connect(tabs_, &QTabBar::currentChanged, this, &TFalbum::TabChange);
    connect(cerca, &QPushButton::clicked, this, &TFalbum::BCercaClick);
    connect(search_, &QLineEdit::returnPressed, this, &TFalbum::BCercaClick);
    connect(Bedita_, &QPushButton::clicked, this, &TFalbum::BeditaClick);
    connect(BReplace_, &QPushButton::clicked, this, &TFalbum::BReplaceClick);
    connect(BAdd_, &QPushButton::clicked, this, &TFalbum::BAddClick);
    connect(Bcanc_, &QPushButton::clicked, this, [this] { BcancClick(false); });
    connect(BcancUnused_, &QPushButton::clicked, this, [this] { BcancClick(true); });
    connect(Bok_, &QPushButton::clicked, this, &TFalbum::BOkClick);
    connect(Bapplica_, &QPushButton::clicked, this, &TFalbum::BapplicaClick);
    connect(close, &QPushButton::clicked, this, &TFalbum::BAnnullaClick);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &TFalbum::ShowSelection);
    // The Html tab lists the kind shortObj, from which only objects with the status HtmlCode are
    // wanted. On the other tabs accept keeps the value it came with.
    list_->OnFilter = [this](QObject*, TOKWoggetto& object, bool& accept) {
        if (Tab() == 6) accept = object.Status() == status::small::HtmlCode;
    };
    list_->OnEditStop = [this](QObject*) {
        if (TOKWset* set = DialogHost().MainHypertext()) set->Modified = true;
        DialogHost().SetModified(true);
        ShowSelection();
    };
    // The code tabs' search: the panel's button, F3 and F4 there; the search
    // goes on through the following items.
    auto* codeSearch = new TPanelSearch(this, codePanel_, [this] { return Tab() >= 6; });
    // The search needs an object whose code is in the panel. If no row is selected, tab 7 asks for
    // one and tab 6 looks for one with the text of the search box; both return false for this
    // attempt.
    codeSearch->BeforeOpen = [this] {
        if (list_->SelectedItem()) return true;
        if (Tab() == 7)
            ShowWarning("Select object to edit");
        else
            BCercaClick();
        return false;
    };
    // An empty search box leaves the term of the search window as it is.
    codeSearch->Prepare = [this](TFcerca& window) {
        if (!search_->text().isEmpty()) window.Eterm1->setCurrentText(search_->text());
    };
    codeSearch->OnContinue = [this](QObject*, bool& done) { NextCodeObject(done); };
    RestoreFormPlace(*this, "Falbum");
}

// Carries the code search on to the next row and sets done at the end of the list, without
// starting over. With three rows and the last one selected, at is 2 and 2 + 1 reaches the count,
// so it stops. With no selection at is -1 and the first row is next.
void TFalbum::NextCodeObject(bool& done) {
    QTreeWidgetItem* current = list_->SelectedItem();
    const int at = current ? list_->indexOfTopLevelItem(current) : -1;
    done = at + 1 >= list_->topLevelItemCount();
    if (done) return;
    // Emptying the selection makes ShowSelection store the code of the row being left, before the
    // next row's code replaces it in the panel.
    list_->clearSelection();
    QTreeWidgetItem* next = list_->topLevelItem(at + 1);
    next->setSelected(true);
    list_->setCurrentItem(next);
    ShowSelection();
}

TFalbum::~TFalbum() {
    // The end event must never reach a window that is gone.
    StopProcessWait(process_, waitThread_);
}

int TFalbum::Tab() const { return tabs_->currentIndex(); }

// Qt sends currentChanged only for a new index, so the tab already shown has to be reloaded by a
// direct call.
void TFalbum::SetTab(int tab) {
    if (tabs_->currentIndex() == tab)
        TabChange();
    else
        tabs_->setCurrentIndex(tab);
}

// Clears what an earlier outside edit left behind, then fills the list. The start object is looked
// up last because its row exists only after TabChange.
void TFalbum::Shown() {
    CloseLinkExplorers();
    idle_ = true;
    cancelled_ = false;
    workFile_.clear();
    waitThread_ = nullptr;
    TabChange();
    // A registered object is found by its id; one that is not registered is looked up by the text
    // of its name.
    if (StartObject) {
        if (StartObject->Registered())
            list_->SelectObject(StartObject->GetId());
        else if (TOKWset* set = list_->LinkedOKWset())
            SelectNextListItem(*list_, ShownText(set, StartObject->GetName()));
        ShowSelection();
    }
    search_->setFocus();
    Countdown.Arm();
}

// The code is stored first because it belongs to the tab being left. The panel is then emptied, so
// nothing of the old object stays visible when no row is selected on the new tab.
void TFalbum::TabChange() {
    StoreCodePanel();
    codePanel_->LoadFromStream(nullptr);
    const int tab = Tab();
    // QTabBar reports -1 when it has no current tab, and TabKinds must not be indexed with that.
    if (tab < 0) return;
    const bool code = tab >= 6;
    // On tabs 2 and 5 only Delete remains, and on the two code tabs none of the five commands
    // does.
    Bedita_->setVisible(tab == 0 || tab == 1 || tab == 3);
    BReplace_->setVisible(tab == 0 || tab == 1);
    BAdd_->setVisible(tab == 0 || tab == 1 || tab == 3 || tab == 4);
    Bcanc_->setVisible(!code);
    BcancUnused_->setVisible(tab == 0);
    codePanel_->setVisible(code);
    preview_->setVisible(tab == 0 || tab == 5);
    // Hypertext, edit mode and kind are set first, so that Reload fills the rows for the new tab.
    list_->SetLinkedOKWset(DialogHost().MainHypertext());
    list_->SetReadOnly(code);
    list_->SetObjects(TabKinds[tab]);
    list_->Reload();
    ShowSelection();
}

// Of several selected rows the first object returned is shown. Without an object or a picture, an
// empty pixmap clears the preview.
void TFalbum::ShowSelection() {
    std::vector<TOKWoggetto*> chosen;
    list_->GetSelectedObjects(chosen);
    TOKWoggetto* object = chosen.empty() ? nullptr : chosen.front();
    TOKWpicture* picture = object && (Tab() == 0 || Tab() == 5) ? object->GetPicture() : nullptr;
    preview_->setPixmap(picture ? QPixmap::fromImage(picture->Image().scaled(preview_->size(), Qt::KeepAspectRatio,
                                                                             Qt::SmoothTransformation))
                                : QPixmap());
    // Comparing with codeObject_ keeps what the user has typed: this method also runs after
    // searches and caption edits, and reloading the same object would replace the panel's text
    // with the stored block.
    if (Tab() >= 6 && object != codeObject_) {
        StoreCodePanel();
        LoadCodePanel(object);
    }
}

// Remembers the object because StoreCodePanel later writes the panel back to it. For no object,
// the panel gets a null stream, just as TabChange does to empty it.
void TFalbum::LoadCodePanel(TOKWoggetto* object) {
    codeObject_ = object;
    codePanel_->LoadFromStream(object ? object->SecondBlock() : nullptr);
}

void TFalbum::StoreCodePanel() {
    // The object shown so far keeps the panel's code; an unchanged code
    // leaves its block as it is.
    TOKWoggetto* object = codeObject_;
    // Forgotten before storing, so a second call in a row finds no object and writes nothing.
    codeObject_ = nullptr;
    if (!object) return;
    // Only the second block is edited here. An object of the kind testoHtml keeps its main block
    // beside it; other kinds drop theirs.
    if (object->Kind() != testoHtml) object->DropMainBlock();
    std::unique_ptr<TMemoryStream> code;
    if (codePanel_->SaveToStream(code) > 0) object->SetSecondBlock(std::move(code));
}

void TFalbum::BCercaClick() {
    SelectNextListItem(*list_, search_->text());
    ShowSelection();
}

// While a program is editing the work file, the tabs and the commands that could change or remove
// the edited object are locked. Close is left out on purpose, because reject is the way to give up
// waiting.
void TFalbum::SetIdleControls(bool idle) {
    tabs_->setEnabled(idle);
    for (QPushButton* b : {Bok_, Bedita_, BReplace_, BAdd_, Bcanc_, BcancUnused_}) b->setEnabled(idle);
    Bapplica_->setEnabled(!idle);
}

// Pages are edited in the main editor, so the album jumps there and closes. Images and files go
// out as a work file, and this method returns while the other program is still running; the result
// arrives later through ProgramEnded.
void TFalbum::BeditaClick() {
    std::vector<TOKWoggetto*> chosen;
    list_->GetSelectedObjects(chosen);
    if (chosen.empty()) {
        ShowWarning("Select object to edit");
        return;
    }
    TOKWoggetto* object = chosen.front();
    if (Tab() == 3) {
        if (TOKWCustomFrameSet* editor = DialogHost().Editor()) editor->SetMainPageNumber(object->Index());
        accept();
        return;
    }
    if (Tab() != 0 && Tab() != 1) return;
    TOKWset* set = object->Hypertext();
    if (!set) return;
    object->ExtractFile();
    // Backslashes are converted first so that a stored name in either form is split correctly:
    // img\logo.gif gives logo.gif. An object without a name gets a default one with an extension.
    std::string name = fs::path(BackslashesToSlashes(object->GetFileName())).filename().string();
    if (name.empty()) name = Tab() == 0 ? "image.gif" : "file.bin";
    workFile_ = set->UniqueTempFileName(name);
    if (workFile_.empty() || !object->SaveDataToFile(workFile_)) {
        ShowError("Error saving: " + FileNameText(workFile_));
        return;
    }
    editedObject_ = object;
    // The waiting state is set before the program starts, so an end event that comes very early
    // already finds it in place.
    SetIdleControls(false);
    idle_ = false;
    cancelled_ = false;
    // The pointer turns null when the window is destroyed, so a late end event does nothing.
    QPointer<TFalbum> self(this);
    waitThread_ = OpenWithApplication(workFile_, process_, [self](TProcDoneThread*) {
        if (self) self->ProgramEnded();
    });
    // Without a thread there is no program end to wait for, so the controls are given back at once
    // and the user is told where an editor can be defined.
    if (waitThread_) {
        status_->setText(QStringLiteral("Editing image..."));
    } else {
        status_->clear();
        idle_ = true;
        SetIdleControls(true);
        ShowInfo("You may have to define the editor in Windows, or in TAVORA by using \"Tools >Program options...\"");
    }
}

// The thread and process are forgotten first, so that closing the window does not try to stop a
// run that is over. After a cancel the work file is not imported.
void TFalbum::ProgramEnded() {
    waitThread_ = nullptr;
    process_ = TProcessInfo();
    if (cancelled_) return;
    ImportEdited();
}

void TFalbum::BapplicaClick() {
    // The wait goes on: the end of the program imports again.
    if (!idle_ && editedObject_) {
        ImportEdited();
        // ImportEdited leaves the window idle. If the program is still running, the waiting state
        // is restored, so Apply can be used again and the commands stay locked.
        if (waitThread_) {
            idle_ = false;
            SetIdleControls(false);
            status_->setText(QStringLiteral("Editing image..."));
        }
    }
}

// Brings the work file back into editedObject_. An image is read and rebuilt through
// NewImageObject, while another kind has its data file overwritten or added anew. A missing work
// file changes nothing, yet the window still returns to idle.
void TFalbum::ImportEdited() {
    TOKWset* main = DialogHost().MainHypertext();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    try {
        if (main && editedObject_ && fs::exists(workFile_)) {
            if (editedObject_->Kind() == immagine) {
                TOKWpicture picture;
                picture.SetImageNameL(workFile_);
                // A file that yields no picture leaves the stored image untouched.
                if (!picture.Empty()) {
                    const bool transparent = picture.Gif() && picture.Gif()->IsTransparent();
                    if (TOKWoggetto* made = main->NewImageObject(workFile_, transparent, picture.Width(),
                                                                 picture.Height(), editedObject_->GetFileName()))
                        if (made != editedObject_) editedObject_->ReplaceContent(made);
                    if (editor) RelayoutFramePages(editor);
                    DialogHost().SetModified(true);
                }
            } else {
                {
                    // The page comes back as the user left it.
                    const std::shared_ptr<void> aside = DialogHost().PutPageAside();
                    // Only a data file of our own temporary folders is written over.
                    if (TOKWset::IsProgramTempFile(editedObject_->ExternalFileName))
                        CopyFileReplacing(workFile_, editedObject_->ExternalFileName);
                    else
                        main->AddFileObject(workFile_, editedObject_);
                }
                // The block above has ended by now and let go of aside, so this comes after the
                // page was put back.
                DialogHost().SetModified(true);
            }
        }
    } catch (...) {
    }
    // Also reached after an exception, which the empty handler absorbs; otherwise the commands
    // would stay locked.
    status_->clear();
    ShowSelection();
    cancelled_ = false;
    idle_ = true;
    SetIdleControls(true);
}

// On the Files tab a file from disk goes into the same object. On the Images tab the object either
// takes over the content of a new picture or gives way to an image the library already holds, and
// in that case the variable object changes to the other one.
void TFalbum::BReplaceClick() {
    std::vector<TOKWoggetto*> chosen;
    list_->GetSelectedObjects(chosen);
    if (chosen.empty()) {
        ShowWarning("Select object to be replaced");
        return;
    }
    if (chosen.size() > 1) {
        ShowWarning("Select one object only");
        return;
    }
    TOKWoggetto* object = chosen.front();
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return;
    std::vector<TOKWoggetto*> users;
    main->FindPrototypesUsing(*object, users);
    // Prototypes built on this object would change along with it, so the user has to agree first.
    if (!users.empty() && AskYesNo("This is used at least by one custom object. Continue anyway?") != idYes) return;
    if (Tab() == 1) {
        const std::string file = ChooseFile(this);
        if (file.empty()) return;
        main->AddFileObject(file, object);
    } else {
        TFimmagini chooser(this);
        chooser.Mode = TImmaginiMode::Replacement;
        // Choosing the same image counts as a cancel. Without that test the branch below would
        // point the image's users to itself and then release it.
        if (RunModal(chooser) != QDialog::Accepted || !chooser.ChosenImage || chooser.ChosenImage == object) return;
        TOKWoggetto* chosenImage = chooser.ChosenImage;
        if (chosenImage->Registered() && chosenImage->Hypertext() == main) {
            // The picture is one the library already holds (picked there,
            // or the same content chosen again): its users are pointed at
            // that image and the replaced one goes. A copy would leave two
            // images stored under one file name.
            const std::int32_t from = object->GetId(), to = chosenImage->GetId();
            {
                // The page shown comes back with the new references.
                const std::shared_ptr<void> aside = DialogHost().PutPageAside();
                RepointImageUses(*main, from, to);
                object->Release();
            }
            // A step undone would bring back a reference to the image gone.
            main->UndoList().Clear();
            // The replaced object has been released and must not be used again; the lines after
            // the branches need the id of the image that took its place.
            object = chosenImage;
        } else {
            object->ReplaceContent(chosenImage);
        }
    }
    // The new content may have another size, so pages laid out with the old one are laid out
    // again.
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) RelayoutFramePages(editor);
    DialogHost().SetModified(true);
    // The row shows the name, size and file the object has now.
    const std::int32_t shown = object->GetId();
    list_->Reload();
    list_->SelectObject(shown);
    ShowSelection();
}

// Each tab makes its own kind of object and then selects its row. A cancelled choice returns
// straight away, so the hypertext is marked changed only by the paths that reach the end.
void TFalbum::BAddClick() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return;
    switch (Tab()) {
        case 3: {
            // The page in the editor is committed before the dialog opens and again after it,
            // since the dialog can add pages.
            DialogHost().CommitPage();
            TFCollega dialog(this);
            dialog.Mode = TCollegaMode::NewPage;
            if (RunModal(dialog) != QDialog::Accepted) return;
            DialogHost().CommitPage();
            list_->Reload();
            // The new page is taken to be the one the editor shows after Ok; its id is put
            // together from the kind and the page number.
            if (TOKWCustomFrameSet* editor = DialogHost().Editor())
                list_->SelectObject(MakeObjectId(testoHtml, editor->MainPageNumber()));
            break;
        }
        case 4: {
            std::unique_ptr<TOKWoggetto> link = main->NewLinkObject("http://www.");
            link->Register(-1);
            // Once registered, the link has to outlive this block, so the unique_ptr gives it up
            // instead of deleting it.
            const std::int32_t id = link.release()->GetId();
            list_->Reload();
            list_->SelectObject(id);
            break;
        }
        case 1: {
            const std::string file = ChooseFile(this);
            if (file.empty()) return;
            if (TOKWoggetto* made = main->AddFileObject(file, nullptr)) {
                list_->Reload();
                list_->SelectObject(made->GetId());
            }
            break;
        }
        case 0: {
            TFimmagini chooser(this);
            chooser.Mode = TImmaginiMode::Replacement;
            if (RunModal(chooser) != QDialog::Accepted || !chooser.ChosenImage) return;
            // An image picked from the library is registered already; only a new one still has to
            // be.
            if (!chooser.ChosenImage->Registered()) chooser.ChosenImage->Register(-1);
            list_->Reload();
            list_->SelectObject(chooser.ChosenImage->GetId());
            break;
        }
        default: return;
    }
    DialogHost().SetModified(true);
    ShowSelection();
}

// With no row selected, the user can agree to take the whole list instead. The flag unusedOnly is
// just handed on to DeleteObjectsDialog, which does the deleting.
void TFalbum::BcancClick(bool unusedOnly) {
    std::vector<TOKWoggetto*> chosen;
    list_->GetSelectedObjects(chosen);
    if (chosen.empty()) {
        if (AskYesNo("Select all?") != idYes) return;
        list_->SelectAll(chosen, false);
    }
    // Null entries and an object with the id 0 are taken out, so Select all cannot delete that
    // object either. If nothing is left, no dialog opens.
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [](TOKWoggetto* o) { return !o || o->GetId() == 0; }),
                 chosen.end());
    if (chosen.empty()) return;
    // Cancelled, nothing changed: the hypertext is not marked changed.
    if (DialogHost().DeleteObjectsDialog(chosen, unusedOnly)) DialogHost().SetModified(true);
    // Rows of deleted objects have to go before ShowSelection asks the list for its selected
    // objects.
    list_->Reload();
    ShowSelection();
}

// Enter in a dialog can also press its default button. With the focus in the search box, Ok
// therefore searches and leaves the window open.
void TFalbum::BOkClick() {
    if (search_->hasFocus()) {
        BCercaClick();
        return;
    }
    // An outside edit still running keeps the window open; the user can wait for it or give it up
    // with Close.
    if (!idle_) return;
    StoreCodePanel();
    accept();
}

void TFalbum::BAnnullaClick() { reject(); }

// Works in steps: while a caption is being edited, the first call only ends that edit, and the
// next one closes the window. An outside edit still running is given up and its work file is not
// imported.
void TFalbum::reject() {
    if (list_->IsEditing()) {
        list_->StopEditing(false);
        return;
    }
    if (!idle_) {
        StopProcessWait(process_, waitThread_);
        // Makes ProgramEnded skip the import if its event still arrives.
        cancelled_ = true;
        status_->clear();
        idle_ = true;
        SetIdleControls(true);
    }
    // Code typed in the panel is kept on Close just as on Ok; closing does not take it back.
    StoreCodePanel();
    TKeptDialog::reject();
}

}  // namespace tavora
