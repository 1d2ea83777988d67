/*
 * Runs a dialog that picks a hypertext to start from: a template, an existing file found by
 * browsing folders, or none for an empty new one. Both file tabs fill a list from a folder, and a
 * change of row, tab or folder leads to UpdatePreview, which loads the selected file into one
 * document set shared by the two previews. Shown prepares the tabs from FileName and PageIndex. Ok
 * leaves the choice in FileName before closing, and done empties the shared set again, so a later
 * showing starts with nothing loaded.
 */
#include "convert/widgets/u3newHyp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/uDataFolders.h"
#include "platform/TextBytes.h"
#include "foundation/uRegOptions.h"
#include "foundation/controls/uDialogControls.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

// Needs an existing regular file with the extension OKW in either case, so "a.okw" passes while a
// folder called "a.okw" does not. The error code overload makes an unreadable path count as false
// instead of throwing.
bool IsHypertext(const std::string& file) {
    std::error_code ec;
    return !file.empty() && fs::is_regular_file(file, ec) &&
           QFileInfo(FromFileName(file)).suffix().toUpper() == QStringLiteral("OKW");
}

const char* kNote =
    "For a better preview, press Ok, then choose \"Hypertext >Read only\".\nEach template is a hypertext, and "
    "contains "
    "many pages: click on the preview to browse!";

}  // namespace

// The first existing folder wins, in the order DataFolders gives them. With none the result is
// empty, which Fill turns into an empty list.
std::string HypTemplatesFolder() {
    for (const std::string& folder : DataFolders("HypTemplates")) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) return folder;
    }
    return std::string();
}

TFNewHyp::TFNewHyp(QWidget* parent, ITextMeasurer* measurer)
    : TKeptDialog(parent, "FNewHyp"), OKWsetMod(std::make_unique<TOKWset>()) {
    setWindowTitle("New hypertext:");
    OKWsetMod->LockOnLoad = false;
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");

    // Both previews are linked to the same set, so only one file can be loaded at a time. That is
    // why UpdatePreview and done clear the two of them together.
    auto makePreview = [&](QWidget* owner, const char* name) {
        auto* p = new TOKWCustomFrameSet(owner, measurer);
        p->setObjectName(name);
        p->SetReadOnly(true);
        p->SetAutoJump(true);
        p->NoFocus = true;
        p->SetLinkedOKWset(OKWsetMod.get());
        p->setMinimumSize(320, 220);
        return p;
    };

    auto* model = new QWidget;
    model->setObjectName("TSmodel");
    ModelliList = new QListWidget(model);
    ModelliList->setObjectName("ModelliList");
    EditMod = new QLineEdit(model);
    EditMod->setObjectName("EditMod");
    CercaMod = PropButton(model, "CercaMod", "Search");
    PreviewMod = makePreview(model, "PreviewMod");
    auto* mg = new QGridLayout(model);
    mg->addWidget(new QLabel("Templates:", model), 0, 0);
    mg->addWidget(ModelliList, 1, 0);
    auto* ms = new QHBoxLayout;
    ms->addWidget(new QLabel("Search template by name:", model));
    ms->addWidget(EditMod, 1);
    ms->addWidget(CercaMod);
    mg->addLayout(ms, 2, 0);
    mg->addWidget(PreviewMod, 0, 1, 3, 1);
    mg->addWidget(new QLabel(FromUtf8(kNote), model), 3, 0, 1, 2);
    Tabs->addTab(model, "From template");

    auto* existing = new QWidget;
    existing->setObjectName("TSdaEsis");
    FolderAI = new QLineEdit(existing);
    FolderAI->setObjectName("FolderAI");
    BFileGoBack = PropButton(existing, "BFileGoBack", "Previous directory");
    FileListAI = new QListWidget(existing);
    FileListAI->setObjectName("FileListAI");
    EditFileAI = new QLineEdit(existing);
    EditFileAI->setObjectName("EditFileAI");
    CercaFileAI = PropButton(existing, "CercaFileAI", "Search");
    BTrovaFile = PropButton(existing, "BTrovaFile", "...");
    BTrovaFile->setToolTip("Find file...");
    PreviewAI = makePreview(existing, "PreviewAI");
    auto* eg = new QGridLayout(existing);
    auto* fr = new QHBoxLayout;
    fr->addWidget(FolderAI, 1);
    fr->addWidget(BFileGoBack);
    eg->addLayout(fr, 0, 0);
    eg->addWidget(FileListAI, 1, 0);
    auto* es = new QHBoxLayout;
    es->addWidget(new QLabel("Search hypertext:", existing));
    es->addWidget(EditFileAI, 1);
    es->addWidget(CercaFileAI);
    es->addWidget(BTrovaFile);
    eg->addLayout(es, 2, 0);
    eg->addWidget(PreviewAI, 0, 1, 3, 1);
    eg->addWidget(new QLabel(FromUtf8(kNote), existing), 3, 0, 1, 2);
    Tabs->addTab(existing, "From existing one");

    auto* empty = new QWidget;
    empty->setObjectName("TSnew");
    auto* nl = new QVBoxLayout(empty);
    nl->addWidget(new QLabel("New hypertext", empty));
    nl->addStretch(1);
    Tabs->addTab(empty, "New");

    ShowAtStart = new QCheckBox("Show on next Start of application", this);
    ShowAtStart->setObjectName("ShowAtStart");
    BOk = PropButton(this, "BOk", "&Ok");
    BOk->setDefault(true);
    BLastfile = PropButton(this, "BLastfile", "Last file");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ShowAtStart);
    bottom->addStretch(1);
    bottom->addWidget(BLastfile);
    bottom->addWidget(BOk);
    layout->addLayout(bottom);
    resize(820, 520);

    connect(BOk, &QPushButton::clicked, this, &TFNewHyp::Ok);
    // Result 2 differs from Rejected (0) and Accepted (1), so the caller can tell this button
    // apart. FileName stays as it was.
    connect(BLastfile, &QPushButton::clicked, this, [this] { done(2); });
    connect(CercaMod, &QPushButton::clicked, this, &TFNewHyp::SearchTemplate);
    connect(CercaFileAI, &QPushButton::clicked, this, &TFNewHyp::SearchExisting);
    connect(EditMod, &QLineEdit::returnPressed, this, &TFNewHyp::SearchTemplate);
    connect(EditFileAI, &QLineEdit::returnPressed, this, &TFNewHyp::SearchExisting);
    connect(FolderAI, &QLineEdit::returnPressed, this, [this] { ShowExistingFolder(ToFileName(FolderAI->text())); });
    // existingFolder_ ends in a slash, so the first parent_path only drops that slash and the
    // second goes up: "/data/docs/" becomes "/data/docs", then "/data". An empty folder has no
    // parent and nothing happens.
    connect(BFileGoBack, &QPushButton::clicked, this, [this] {
        const fs::path p = fs::path(existingFolder_).parent_path();
        if (p.has_parent_path()) ShowExistingFolder(p.parent_path().string());
    });
    // The callback gets the typed text as its starting value and replaces it with the file found.
    // Without a callback, or when it returns false, the box and the list stay unchanged.
    connect(BTrovaFile, &QPushButton::clicked, this, [this] {
        std::string found = ToFileName(EditFileAI->text());
        if (FindFile && FindFile(found)) {
            EditFileAI->setText(FromFileName(found));
            SearchExisting();
        }
    });
    for (QListWidget* list : {ModelliList, FileListAI}) {
        connect(list, &QListWidget::currentItemChanged, this, [this] { UpdatePreview(); });
        // A double-clicked folder is opened in place; a file counts as pressing Ok.
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
            if (list == FileListAI && item->data(Qt::UserRole + 1).toBool()) {
                ShowExistingFolder(ToFileName(item->data(Qt::UserRole).toString()));
                return;
            }
            Ok();
        });
    }
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { UpdatePreview(); });
    RestoreFormPlace(*this, "FNewHyp");
}

// The set is a member and is destroyed before the base class deletes the child widgets. Without
// the unlinking, the previews would outlive the set they point to.
TFNewHyp::~TFNewHyp() {
    PreviewMod->SetLinkedOKWset(nullptr);
    PreviewAI->SetLinkedOKWset(nullptr);
}

// Each row keeps its absolute path in UserRole and a folder flag in UserRole + 1; SelectedFile and
// the double-click rely on both. Files of every type are listed, and IsHypertext decides later
// which can be used. Signals are blocked, so the caller has to refresh the preview itself.
void TFNewHyp::Fill(QListWidget* list, const std::string& folder, bool withFolders) {
    const QSignalBlocker block(list);
    list->clear();
    QDir dir(FromFileName(folder));
    // The empty name needs its own test, because QDir takes it as the current directory and would
    // list that.
    if (folder.empty() || !dir.exists()) return;
    if (withFolders)
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
            auto* item = new QListWidgetItem(info.fileName() + "/", list);
            item->setData(Qt::UserRole, info.absoluteFilePath() + "/");
            item->setData(Qt::UserRole + 1, true);
        }
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QListWidgetItem(info.fileName(), list);
        item->setData(Qt::UserRole, info.absoluteFilePath());
        item->setData(Qt::UserRole + 1, false);
    }
}

// Fill is silent and this does not refresh the preview, so the caller must select a row or call
// UpdatePreview afterwards, as Shown does.
void TFNewHyp::ShowTemplateFolder(const std::string& folder) {
    templateFolder_ = folder;
    Fill(ModelliList, folder, false);
}

void TFNewHyp::ShowExistingFolder(const std::string& folder) {
    existingFolder_ = folder;
    // The closing slash is an invariant: Search compares this folder with a parent path plus "/",
    // and the button for the previous directory counts on it too.
    if (!existingFolder_.empty() && existingFolder_.back() != '/') existingFolder_ += '/';
    FolderAI->setText(FromFileName(existingFolder_));
    Fill(FileListAI, existingFolder_, true);
    UpdatePreview();
}

// A folder row gives an empty name, just like no selection, so callers need only one test.
std::string TFNewHyp::SelectedFile(QListWidget* list) const {
    QListWidgetItem* item = list->currentItem();
    if (!item || item->data(Qt::UserRole + 1).toBool()) return std::string();
    return ToFileName(item->data(Qt::UserRole).toString());
}

void TFNewHyp::Shown() {
    if (!FileName.empty()) {
        Tabs->setCurrentIndex(1);
        EditFileAI->setText(FromFileName(FileName));
        SearchExisting();
        // Search matches by part of a name and may land on another file, so the page is set only
        // if the file loaded is really the one asked for. A PageIndex of -1 keeps the cover page.
        if (PageIndex != -1 && previewed_ == FileName) PreviewAI->SetMainPageNumber(PageIndex);
    } else {
        Tabs->setCurrentIndex(0);
        if (existingFolder_.empty()) ShowExistingFolder(ToFileName(QDir::homePath()));
    }
    ShowTemplateFolder(HypTemplatesFolder());
    if (FileName.empty()) {
        // Selecting the row loads the first template through the list's signal. The call after it
        // matters when the list is empty, since it then clears the previews and disables Ok.
        if (ModelliList->count() > 0) ModelliList->setCurrentRow(0);
        UpdatePreview();
        EditMod->setFocus();
    }
    ShowAtStart->setChecked(ReadOptionString("NuovoDa") == "1");
}

void TFNewHyp::UpdatePreview() {
    const int tab = Tabs->currentIndex();
    if (tab > 1) return;
    QListWidget* list = tab == 0 ? ModelliList : FileListAI;
    TOKWCustomFrameSet* preview = tab == 0 ? PreviewMod : PreviewAI;
    const std::string file = SelectedFile(list);
    const bool ok = IsHypertext(file);
    BOk->setEnabled(ok);
    // The box receives the full path, which Search later splits into folder and name.
    if (!file.empty()) (tab == 0 ? EditMod : EditFileAI)->setText(FromFileName(file));
    if (!ok) {
        PreviewMod->Clear();
        PreviewAI->Clear();
        OKWsetMod->NewDocument();
        previewed_.clear();
        return;
    }
    // Search calls here again after its row change has already loaded the file; this test avoids
    // loading it twice.
    if (file == previewed_) return;
    PreviewMod->Clear();
    PreviewAI->Clear();
    // Lets pending events run while the previews are empty and before the set is refilled. User
    // input is held back until later, so a click or key cannot select another file in the middle
    // of this.
    for (int i = 0; i < 101; ++i) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    OKWsetMod->NewDocument();
    if (OKWsetMod->LoadFromFile(file)) {
        previewed_ = file;
        preview->GoToCoverPage();
    } else {
        previewed_.clear();
    }
}

// Looks for the next row containing the typed name, ignoring case, and wraps round. With 5 rows
// and row 3 current it tries 4, 0, 1, 2 and finally 3 itself. With no current row (-1) it begins
// at 0, and an empty list skips the loop, so there is no division by zero. A folder in the text is
// opened first for existing files but ignored for templates.
void TFNewHyp::Search(QListWidget* list, QLineEdit* edit, bool existing) {
    const fs::path text(ToFileName(edit->text()));
    const std::string folder = text.has_parent_path() ? text.parent_path().string() + "/" : std::string();
    if (existing && !folder.empty() && folder != existingFolder_) ShowExistingFolder(folder);
    const QString part = FromFileName(text.filename().string());
    const int start = list->currentRow();
    for (int k = 1; k <= list->count(); ++k) {
        const int row = (start + k) % list->count();
        if (list->item(row)->text().contains(part, Qt::CaseInsensitive)) {
            list->setCurrentRow(row);
            break;
        }
    }
    // Needed when the row did not change or nothing matched, as no signal refreshes the preview
    // then.
    UpdatePreview();
}

void TFNewHyp::SearchTemplate() { Search(ModelliList, EditMod, false); }
void TFNewHyp::SearchExisting() { Search(FileListAI, EditFileAI, true); }

void TFNewHyp::Ok() {
    // Enter in a search box searches.
    if (EditMod->hasFocus()) return SearchTemplate();
    if (EditFileAI->hasFocus()) return SearchExisting();
    // An empty FileName with an accepted result means a new, empty hypertext, which only the last
    // tab produces. On the other tabs the file is checked again, as it may have gone since it was
    // previewed; if the check fails, the dialog stays open.
    FileName.clear();
    switch (Tabs->currentIndex()) {
        case 0: FileName = SelectedFile(ModelliList); break;
        case 1: FileName = SelectedFile(FileListAI); break;
        default: done(QDialog::Accepted); return;
    }
    if (IsHypertext(FileName))
        done(QDialog::Accepted);
    else
        FileName.clear();
}

void TFNewHyp::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F3 || event->key() == Qt::Key_F5) {
        Tabs->currentIndex() == 1 ? SearchExisting() : SearchTemplate();
        return;
    }
    TKeptDialog::keyPressEvent(event);
}

// The check box is stored however the dialog is closed, cancelling included. Clearing previewed_
// goes with emptying the set: otherwise UpdatePreview would take the same file as still loaded
// next time and leave the preview blank.
void TFNewHyp::done(int result) {
    WriteOptionString("NuovoDa", ShowAtStart->isChecked() ? "1" : "0");
    PreviewMod->Clear();
    PreviewAI->Clear();
    OKWsetMod->NewDocument();
    previewed_.clear();
    TKeptDialog::done(result);
}

}  // namespace tavora
