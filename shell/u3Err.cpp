/*
 * Shows report lines in a read-only, unwrapped box with Ok and Cancel. SetLines turns the caller's
 * bytes into text and Lines turns the text back into bytes. Ok accepts after a short pause, while
 * Cancel rejects at once. Showing the dialog arms Countdown.
 */
#include "shell/u3Err.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextEdit>
#include <QVBoxLayout>

#include "foundation/uMessageText.h"
#include "foundation/u3Utils.h"
#include "platform/Environment.h"

namespace tavora {

TFErr::TFErr(QWidget* parent) : QDialog(parent), Countdown(this) {
    setObjectName("FErr");
    setWindowTitle("Win Help import report:");
    LabelHeading = new QLabel("Imported pages:", this);
    LabelHeading->setObjectName("LabelHeading");
    ReportMemo = new QPlainTextEdit(this);
    ReportMemo->setObjectName("ReportMemo");
    ReportMemo->setReadOnly(true);
    ReportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReportMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoPr = new QTextEdit(this);
    MemoPr->setObjectName("MemoPr");
    MemoPr->setReadOnly(true);
    BOk = new QPushButton("&Ok", this);
    BOk->setObjectName("BOk");
    BOk->setDefault(true);
    BAnnullaC = new QPushButton("&Cancel", this);
    BAnnullaC->setObjectName("BAnnullaC");
    // Qt makes a dialog's push buttons auto-default; with that off, Enter stays with Ok even when
    // Cancel has the focus.
    BAnnullaC->setAutoDefault(false);

    // The rich-text area lies under the lines, as in the window's design.
    auto* stack = new QStackedLayout;
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(MemoPr);
    stack->addWidget(ReportMemo);
    // The first widget added is the current one, so the lines must be made current to lie on top.
    stack->setCurrentWidget(ReportMemo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BOk);
    buttons->addWidget(BAnnullaC);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelHeading);
    layout->addLayout(stack, 1);
    layout->addLayout(buttons);
    resize(420, 300);

    connect(BOk, &QPushButton::clicked, this, &TFErr::BOkClick);
    connect(BAnnullaC, &QPushButton::clicked, this, &QDialog::reject);
}

TFErr::~TFErr() = default;

void TFErr::SetLines(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << MessageText(line);
    // One paragraph per entry; an entry whose text itself holds a line break comes back from Lines
    // as two.
    ReportMemo->setPlainText(text.join(u'\n'));
}

std::vector<std::string> TFErr::Lines() const {
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty string, so no lines would read back as one. A
    // single empty line therefore also reads back as none.
    if (ReportMemo->document()->isEmpty()) return lines;
    for (const QString& line : ReportMemo->toPlainText().split(u'\n')) lines.push_back(MessageBytes(line));
    return lines;
}

void TFErr::BOkClick() {
    // A short pause that lets a double click on the caller's side settle
    // before the window goes.
    SleepPumping(5, 50);
    accept();
}

void TFErr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must not arm the countdown again.
    if (!event->spontaneous()) Countdown.Arm();
}

void TFErr::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        AskDialogHelp(this);
        // F1 ends here; other keys go on to QDialog, where Escape rejects.
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tavora
