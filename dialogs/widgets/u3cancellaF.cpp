#include "dialogs/widgets/u3cancellaF.h"

#include <QCloseEvent>
#include <algorithm>
#include <unordered_map>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWundo.h"
#include "editor/uOKWbackup.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

void Advance(QProgressBar* bar) { bar->setValue(bar->value() >= bar->maximum() ? bar->minimum() : bar->value() + 1); }

}  // namespace

TFCancella::TFCancella(QWidget* parent) : TKeptDialog(parent, "FCancella") {
    setWindowTitle(QStringLiteral("Delete objects from internal archives"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Tabs"));

    auto* references = new QWidget;
    auto* refLayout = new QVBoxLayout(references);
    refLayout->addWidget(new QLabel(QStringLiteral("Selected component(s) is(are) current in:")));
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ReferenceProgress"));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->hide();
    refLayout->addWidget(progress_);
    report_ = new QTextEdit;
    report_->setObjectName(QStringLiteral("Report"));
    report_->setReadOnly(true);
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    refLayout->addWidget(report_);
    modeLabel_ = new QLabel;
    modeLabel_->setObjectName(QStringLiteral("LMode"));
    refLayout->addWidget(modeLabel_);
    tabs_->addTab(references, QStringLiteral("References"));

    selected_ = new QListWidget;
    selected_->setObjectName(QStringLiteral("ListSelected"));
    tabs_->addTab(selected_, QStringLiteral("Selected"));

    bok_ = new QPushButton(QStringLiteral("&Ok"));
    bok_->setObjectName(QStringLiteral("BOk"));
    bannulla_ = new QPushButton(QStringLiteral("Ca&ncel"));
    bannulla_->setObjectName(QStringLiteral("BCancel"));
    // OK deletes for good: Enter must not do it.
    bok_->setAutoDefault(false);
    bannulla_->setDefault(true);
    progress2_ = new QProgressBar;
    progress2_->setObjectName(QStringLiteral("DeleteProgress"));
    progress2_->setRange(0, 100);
    progress2_->setTextVisible(false);
    progress2_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress2_, 1);
    buttons->addStretch();
    buttons->addWidget(bok_);
    buttons->addWidget(bannulla_);
    auto* main = new QVBoxLayout(this);
    main->addWidget(tabs_);
    main->addLayout(buttons);
    resize(480, 360);

    connect(bok_, &QPushButton::clicked, this, &TFCancella::BOkClick);
    connect(bannulla_, &QPushButton::clicked, this, &TFCancella::BAnnullaClick);
    RestoreFormPlace(*this, "FCancella");
}

TFCancella::~TFCancella() { StopSearch(); }

void TFCancella::SetObjects(const std::vector<TOKWoggetto*>& objects) {
    ids_.clear();
    unused_.clear();
    selected_->clear();
    for (TOKWoggetto* o : objects) {
        if (!o) continue;
        ids_.push_back(o->GetId());
        selected_->addItem(ShownText(DialogHost().MainHypertext(), o->GetName()));
    }
}

std::vector<std::int32_t> TFCancella::UnusedIds() const { return unused_; }
std::string TFCancella::ReportText() const {
    return DocumentBytes(DialogHost().MainHypertext(), report_->toPlainText());
}
std::string TFCancella::SelectedTitle() const { return ToUtf8(tabs_->tabText(1)); }

std::vector<std::string> TFCancella::SelectedLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < selected_->count(); ++i)
        lines.push_back(DocumentBytes(DialogHost().MainHypertext(), selected_->item(i)->text()));
    return lines;
}

void TFCancella::Shown() {
    progress_->show();
    report_->clear();
    pendingLines_.clear();
    TOKWset* set = DialogHost().MainHypertext();
    // The deletion is no undo step: the steps before it would bring back
    // references to objects that are gone, so they are dropped, and the
    // question says so.
    modeLabel_->setText(UnusedOnly
                            ? QStringLiteral("Press OK to delete the seemingly unused objects. This cannot be undone.")
                            : QStringLiteral("Choose OK to delete selected components and all references, Cancel if "
                                             "not. This cannot be undone."));
    tabs_->setTabText(1, QStringLiteral("Selected"));
    if (!set) return;
    searching_ = true;
    worker_ = std::make_unique<TRvSearchThread>(
        *set, ids_, this, [this](const std::vector<std::string>& lines) { Report(lines); }, [this] { SearchDone(); });
    Countdown.Arm();
}

void TFCancella::Report(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) pendingLines_.push_back(ShownText(DialogHost().MainHypertext(), line));
    Advance(progress_);
    // The lines of every report already waiting in the event queue go into
    // the text at once: a line added at a time had the report laid out
    // again for each, and the search grew with the square of the objects.
    if (writeQueued_) return;
    writeQueued_ = true;
    QTimer::singleShot(0, this, [this] { WriteReportLines(); });
}

void TFCancella::WriteReportLines() {
    writeQueued_ = false;
    if (pendingLines_.isEmpty()) return;
    QScrollBar* bar = report_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(report_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Names are text: a page called "<b>" is shown as it is written.
    for (const QString& line : pendingLines_) {
        if (!report_->document()->isEmpty()) cursor.insertBlock();
        cursor.insertText(line);
    }
    cursor.endEditBlock();
    pendingLines_.clear();
    if (atEnd) bar->setValue(bar->maximum());
}

void TFCancella::SearchDone() {
    WriteReportLines();
    searching_ = false;
    if (worker_) unused_ = worker_->UnusedIds();
    TOKWset* set = DialogHost().MainHypertext();
    if (!unused_.empty()) {
        report_->append(QStringLiteral("---"));
        report_->append(QString::number(unused_.size()));
    }
    if (UnusedOnly && set) {
        tabs_->setTabText(1, QStringLiteral("Unused"));
        selected_->clear();
        listIsUnused_ = true;
        std::int64_t givenSize = 0, unusedSize = 0;
        for (const std::int32_t id : ids_)
            if (TOKWoggetto* o = set->GetObject(id)) givenSize += o->GetDataSize();
        for (const std::int32_t id : unused_)
            if (TOKWoggetto* o = set->GetObject(id)) {
                unusedSize += o->GetDataSize();
                selected_->addItem(ShownText(DialogHost().MainHypertext(), o->GetName()));
            }
        selected_->addItem(QStringLiteral("--"));
        selected_->addItem(ShownText(DialogHost().MainHypertext(),
                                     UsageSummaryLine(ids_.size(), givenSize, unused_.size(), unusedSize)));
    }
    progress_->hide();
}

void TFCancella::StopSearch() {
    if (!worker_) return;
    worker_->Stop();
    // What was reported before the stop is shown; nothing comes after it.
    WriteReportLines();
    // What it found before it stopped still counts for the unused mode.
    if (searching_) unused_ = worker_->UnusedIds();
    worker_.reset();
    searching_ = false;
}

void TFCancella::BOkClick() {
    StopSearch();
    bok_->setEnabled(false);
    TOKWset* set = DialogHost().MainHypertext();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    std::int32_t shown = editor ? editor->MainPageNumber() : -1;
    const std::int32_t left = shown;  // the page the user was on
    // The page comes back as the user left it (caret, marks), unless it is
    // among the objects deleted.
    std::shared_ptr<void> aside = DialogHost().PutPageAside();
    if (!aside && editor) editor->SetMainPageNumber(-1);
    const std::vector<std::int32_t> list = UnusedOnly ? unused_ : ids_;
    progress2_->show();
    tabs_->setCurrentIndex(1);
    if (set) {
        // The bar moves once per hundredth of the pages and objects visited:
        // a repaint for each of them cost more than the deletion itself.
        const std::int64_t users = std::int64_t(set->Count(testoHtml)) + set->Count(custom) + set->Count(speclink);
        const std::int64_t stride = std::max<std::int64_t>(1, users / 100);
        std::int64_t visited = 0;
        // The object's line gets its mark, once: the list holds the unused
        // objects once the search has ended in unused mode.
        const std::vector<std::int32_t>& rows = listIsUnused_ ? unused_ : ids_;
        std::unordered_map<std::int32_t, int> rowOf;
        for (std::size_t i = rows.size(); i-- > 0;) rowOf[rows[i]] = int(i);
        // The marks come all at once, after every user was visited: the
        // list is laid out and drawn once for them, not once per object.
        selected_->setUpdatesEnabled(false);
        struct TDrawAgain {
            QListWidget* list;
            ~TDrawAgain() {
                list->setUpdatesEnabled(true);
                list->repaint();
            }
        } drawAgain{selected_};
        DeleteLibraryObjects(
            *set, list,
            [this, stride, &visited] {
                if (++visited % stride == 0) Advance(progress2_);
            },
            [this, &shown, &rowOf](std::int32_t id) {
                if (IdKind(id) == testoHtml && IdIndex(id) == shown) shown = 0;
                const auto it = rowOf.find(id);
                if (it == rowOf.end()) return;
                QListWidgetItem* item = selected_->item(it->second);
                if (item && !item->text().endsWith(QStringLiteral(" [X] Deleted")))
                    item->setText(item->text() + QStringLiteral(" [X] Deleted"));
            });
    }
    aside.reset();
    if (set) {
        // The steps typed on the page the user goes on with stay when only
        // other pages went: they name that page's own paragraphs. A step
        // whose text links straight to a deleted page, or that keeps inline
        // objects or other kinds of objects, goes: undoing it would bring
        // back what names an object that is gone.
        const bool onlyOtherPages = std::all_of(list.begin(), list.end(), [left](std::int32_t id) {
            return id == 0 || (IdKind(id) == testoHtml && IdIndex(id) != left);
        });
        TOKWboxView* box = editor && left >= 0 && editor->MainPageNumber() == left ? editor->GetMainPageBox() : nullptr;
        if (onlyOtherPages && box && box->Page) {
            const std::int32_t page = box->Page->PageUndoIndex(), frameSet = box->Page->FrameSetUndoIndex();
            std::vector<std::string> links;
            for (const std::int32_t id : list)
                if (id != 0) links.push_back(MakeRefTag(static_cast<std::uint32_t>(id)));
            set->UndoList().ChangeSteps([&](TOKWbackup& step) {
                const auto& chain = step.Chain;
                if (chain.size() < 2 || chain[chain.size() - 1] != frameSet || chain[chain.size() - 2] != page)
                    return false;
                const std::string* text = nullptr;
                if (const auto* range = dynamic_cast<const TboBackup*>(&step); range && range->Objects.empty())
                    text = &range->Text;
                else if (const auto* cut = dynamic_cast<const TcancelBackup*>(&step); cut && cut->Objects.empty())
                    text = &cut->Text;
                if (!text) return false;
                return std::none_of(links.begin(), links.end(),
                                    [text](const std::string& link) { return text->find(link) != std::string::npos; });
            });
        } else {
            set->UndoList().Clear();
        }
    }
    if (editor && shown >= 0 && editor->MainPageNumber() != shown) editor->SetMainPageNumber(shown);
    bok_->setEnabled(true);
    accept();
}

void TFCancella::BAnnullaClick() {
    StopSearch();
    reject();
}

void TFCancella::closeEvent(QCloseEvent* event) {
    StopSearch();
    TKeptDialog::closeEvent(event);
}

}  // namespace tavora
