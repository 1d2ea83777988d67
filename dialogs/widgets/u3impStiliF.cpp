/*
 * Lets the user copy paragraph styles from another hypertext file into the open one, and asks what
 * to do when a style and the selection differ. TFimpStili reads the chosen file into a private
 * document, OKWsetAI. RefreshSource is the hub: selecting a file or style, changing folder and
 * searching all lead there, and it loads the file, shows or hides the styles and sets the Ok
 * button. loaded_ names the file held in the private document, so further clicks do not read it
 * again. BOkClick must copy the ticked styles before done() detaches the list. TFstileRif answers
 * only through its result code.
 */
#include "dialogs/widgets/u3impStiliF.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/uStyleTools.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWstyleView.h"
#include "platform/TextBytes.h"
#include "foundation/controls/uflview.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

// The suffix is what follows the last dot, compared without regard to case: "Guide.v2.Okw" gives
// "OKW" and passes. isFile() turns down folders, missing files and the empty path of an empty
// edit.
bool IsHypertextFile(const std::string& path) {
    const QFileInfo info(FromFileName(path));
    return info.isFile() && info.suffix().toUpper() == "OKW";
}

}  // namespace

TFimpStili::TFimpStili(QWidget* parent) : TKeptDialog(parent, "FimpStili"), OKWsetAI(std::make_unique<TOKWset>()) {
    setWindowTitle("Import styles:");
    OKWsetAI->MaxCacheImg = 60;
    OKWsetAI->SetUndoDeep(10);
    // Reading another hypertext's styles does not hold that file.
    OKWsetAI->LockOnLoad = false;

    auto* top = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    top->addWidget(tabs, 1);
    auto* page = new QWidget;
    tabs->addTab(page, "From other hypertext");
    auto* row = new QHBoxLayout(page);

    auto* files = new QVBoxLayout;
    files->addWidget(new QLabel("Search hypertext:", page));
    auto* nameRow = new QHBoxLayout;
    EditFileAI = new QLineEdit(page);
    EditFileAI->setObjectName("EditFileAI");
    BCerca = new QPushButton("Search", page);
    BTrovaFile = new QPushButton("...", page);
    BTrovaFile->setToolTip("Search file...");
    BFileGoBack = new QPushButton("Previous directory", page);
    nameRow->addWidget(EditFileAI, 1);
    nameRow->addWidget(BCerca);
    nameRow->addWidget(BTrovaFile);
    files->addLayout(nameRow);
    files->addWidget(BFileGoBack);
    FileListAI = new TRvFileListView(page);
    FileListAI->SetMask("*.okw;");
    FileListAI->SetReadOnly(true);
    files->addWidget(FileListAI, 1);
    row->addLayout(files, 1);

    StylePanel = new QWidget(page);
    auto* styles = new QVBoxLayout(StylePanel);
    styles->setContentsMargins(0, 0, 0, 0);
    styles->addWidget(new QLabel("Available styles:", StylePanel));
    OKWListViewAI = new TOKWListView(StylePanel);
    OKWListViewAI->SetObjects(stileParagrafo);
    OKWListViewAI->SetReadOnly(true);
    styles->addWidget(OKWListViewAI, 1);
    Btutti = new QPushButton("All", StylePanel);
    Btutti->setCheckable(true);
    styles->addWidget(Btutti);
    StyleView = new TOKWstyleView(StylePanel);
    StyleView->setMinimumHeight(100);
    styles->addWidget(StyleView, 1);
    row->addWidget(StylePanel, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BOk = new QPushButton("&Ok", this);
    BCancel = new QPushButton("&Cancel", this);
    buttons->addWidget(BOk);
    buttons->addWidget(BCancel);
    top->addLayout(buttons);

    // Every listed style can be ticked.
    OKWListViewAI->OnReload = [this](QObject*) {
        for (int i = 0; i < OKWListViewAI->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = OKWListViewAI->topLevelItem(i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The flag alone draws no check box; a Qt item shows one only once it has a check
            // state.
            item->setCheckState(0, Qt::Unchecked);
        }
    };
    OKWListViewAI->OnClick = [this](QObject*) { RefreshSource(); };
    connect(OKWListViewAI, &QTreeWidget::itemChanged, this, [this] { BOk->setEnabled(CheckedCount() > 0); });
    connect(OKWListViewAI, &QTreeWidget::itemSelectionChanged, this, &TFimpStili::RefreshSource);
    connect(OKWListViewAI, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (BOk->isEnabled()) BOkClick();
    });
    connect(FileListAI, &QTreeWidget::itemSelectionChanged, this, &TFimpStili::RefreshSource);
    FileListAI->OnDirectoryChanged = [this](TRvFileListView*) { RefreshSource(); };
    connect(BCerca, &QPushButton::clicked, this, &TFimpStili::Search);
    connect(Btutti, &QPushButton::clicked, this, &TFimpStili::BtuttiClick);
    connect(BFileGoBack, &QPushButton::clicked, this, [this] { FileListAI->GoUp(); });
    connect(BTrovaFile, &QPushButton::clicked, this, [this] {
        std::string file;
        const TFileSearchRunner& run = FileSearchRunner();
        // Without a search runner, or when the search gives no file, the edit and the list stay as
        // they are.
        if (!run || !run(TFileSearchMode::Hypertexts, "", file, this)) return;
        EditFileAI->setText(FromFileName(file));
        Search();
    });
    connect(EditFileAI, &QLineEdit::returnPressed, this, &TFimpStili::Search);
    connect(BOk, &QPushButton::clicked, this, &TFimpStili::BOkClick);
    connect(BCancel, &QPushButton::clicked, this, &TFimpStili::reject);
    // Connected only now: addTab() above made the first page current and emitted this signal while
    // BOk was still null.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { BOk->setEnabled(false); });
    BOk->setEnabled(false);
    StylePanel->hide();
    RestoreFormPlace(*this, "FimpStili");
}

// The list is a child widget, deleted by the QWidget destructor after the members of this class,
// OKWsetAI among them. Unlinking here keeps it from holding a document that is already gone.
TFimpStili::~TFimpStili() { OKWListViewAI->SetLinkedOKWset(nullptr); }

void TFimpStili::Shown() {
    // The open hypertext's folder first, else the home folder.
    if (FileListAI->Directory().empty()) {
        const QFileInfo open(FromFileName(DialogHost().FileName()));
        // The isAbsolute() test matters for an empty name: its dir() is the working directory,
        // which exists and would be taken for the hypertext's folder.
        const QString folder = open.isAbsolute() && open.dir().exists() ? open.dir().absolutePath() : QDir::homePath();
        FileListAI->SetDirectory(ToFileName(folder));
    }
    StyleView->NewStyle();
    StylePanel->hide();
    BOk->setEnabled(CheckedCount() > 0);
}

void TFimpStili::done(int result) {
    OKWListViewAI->SetLinkedOKWset(nullptr);
    TKeptDialog::done(result);
}

int TFimpStili::CheckedCount() const {
    int count = 0;
    for (int i = 0; i < OKWListViewAI->topLevelItemCount(); ++i)
        if (OKWListViewAI->topLevelItem(i)->checkState(0) == Qt::Checked) ++count;
    return count;
}

// A selected row wins over typed text, because its path is written into the edit before the edit
// is read. A row that yields no path leaves the typed text in force.
void TFimpStili::RefreshSource() {
    // The current item can be deselected and still be current, so both are asked.
    if (QTreeWidgetItem* item = FileListAI->currentItem(); item && item->isSelected()) {
        std::string path;
        FileListAI->GetItemFile(item, path);
        if (!path.empty()) {
            const QSignalBlocker block(EditFileAI);
            EditFileAI->setText(FromFileName(path));
        }
    }
    const std::string file = ToFileName(EditFileAI->text());
    const bool valid = IsHypertextFile(file);
    if (valid) {
        if (loaded_ != file) {
            // Unlinked before the document beneath is replaced, so that the list does not refer to
            // styles of the previous file meanwhile.
            OKWListViewAI->SetLinkedOKWset(nullptr);
            OKWsetAI->SetOKWFileName(file);
            loaded_ = file;
            // Filling the list can emit itemSelectionChanged, which is connected to this very
            // method. The blocker stops Qt signals only; OnReload is a plain callback, so the rows
            // still get their check boxes.
            const QSignalBlocker block(OKWListViewAI);
            OKWListViewAI->SetLinkedOKWset(OKWsetAI.get());
            OKWListViewAI->Reload();
        }
    } else if (!loaded_.empty() || OKWListViewAI->topLevelItemCount() > 0) {
        // Reached when the path is no hypertext but an earlier one is still loaded or listed.
        // Clearing loaded_ makes the same file load afresh if it is chosen again.
        OKWListViewAI->SetLinkedOKWset(nullptr);
        OKWsetAI->NewDocument();
        loaded_.clear();
    }
    StylePanel->setVisible(valid);
    if (valid) {
        if (TOKWoggetto* selected = OKWListViewAI->GetSelectedObject())
            StyleView->SetStyle(selected);
        else
            StyleView->NewStyle();
    }
    // Needed although itemChanged sets the button too: a reload unticks the rows while the list's
    // signals are blocked.
    BOk->setEnabled(valid && CheckedCount() > 0);
}

// Splits the typed text into folder and name: "/home/docs/intro" shows /home/docs and looks for
// "intro". A folder that does not exist leaves the list where it is, and the name is looked for
// there.
void TFimpStili::Search() {
    const QFileInfo typed(EditFileAI->text());
    const QString folder = typed.path();
    // For a bare name path() gives ".", which exists and would move the list to the program's
    // working directory; hence the test for a slash comes first.
    if (!EditFileAI->text().contains(u'/')) {
        // A name alone is looked for in the folder shown.
    } else if (QDir(folder).exists() && ToFileName(QDir(folder).absolutePath()) != FileListAI->Directory()) {
        FileListAI->SetDirectory(ToFileName(QDir(folder).absolutePath()));
    }
    SelectNextListItem(*FileListAI, typed.fileName());
    RefreshSource();
}

void TFimpStili::BtuttiClick() {
    // clicked arrives after the checkable button has toggled, so isChecked() is already the state
    // wanted for the rows.
    const Qt::CheckState state = Btutti->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < OKWListViewAI->topLevelItemCount(); ++i)
        OKWListViewAI->topLevelItem(i)->setCheckState(0, state);
    RefreshSource();
}

TOKWoggetto* TFimpStili::ImportStyle(TOKWoggetto& style) {
    TOKWset* target = DialogHost().MainHypertext();
    // The qualified name is required: inside the class, plain ImportStyle means this method, which
    // hides the free function.
    return target ? tavora::ImportStyle(*target, style) : nullptr;
}

// The copying has to precede done(), which unlinks the list through whose rows the styles are
// found. Rows without an object are passed over, and a style that is not imported does not stop
// the others.
void TFimpStili::BOkClick() {
    for (int i = 0; i < OKWListViewAI->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = OKWListViewAI->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        if (TOKWoggetto* style = OKWListViewAI->GetItemObject(item)) ImportStyle(*style);
    }
    done(1);
}

void TFimpStili::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (plain && (event->key() == Qt::Key_F3 || event->key() == Qt::Key_F5)) {
        Search();
        return;
    }
    // Return is used up here because QDialog would answer it by clicking the default button, and
    // the user typing a file name wants a search. F3 and F5 above search from elsewhere in the
    // window too, but only without Shift, Ctrl or Alt.
    if (EditFileAI->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Search();
        return;
    }
    TKeptDialog::keyPressEvent(event);
}

// ---- the restyle question --------------------------------------------------------

TFstileRif::TFstileRif(QWidget* parent) : TKeptDialog(parent, "FstileRif") {
    setWindowTitle("Style");
    auto* top = new QVBoxLayout(this);
    LabelStyle = new QLabel("Style", this);
    top->addWidget(LabelStyle);
    top->addWidget(new QLabel("You want to:", this));
    RBmodify = new QRadioButton("Modify style by using selected text as example", this);
    RBreformat = new QRadioButton("Reformat selection by using style", this);
    top->addWidget(RBmodify);
    top->addWidget(RBreformat);
    top->addLayout(PropOkCancel(this, BOk, BCancel));
    connect(BOk, &QPushButton::clicked, this, [this] { done(RBmodify->isChecked() ? ModifyStyle : Reformat); });
    connect(BCancel, &QPushButton::clicked, this, [this] { done(Cancelled); });
    RestoreFormPlace(*this, "FstileRif");
}

void TFstileRif::SetStyleName(const std::string& name) {
    LabelStyle->setText("Style \"" + ShownText(DialogHost().MainHypertext(), name) + "\"");
}

void TFstileRif::Shown() { RBmodify->setFocus(); }

}  // namespace tavora
