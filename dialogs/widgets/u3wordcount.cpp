/*
 * Shows how many words, paragraphs and characters the selection, the edited page and the whole
 * hypertext hold. Shown counts the selection and the page first and then, when the hypertext is
 * small enough, all its pages; otherwise that last count waits for the button. CountHypertext
 * reuses the page totals left by CountSelectionAndPage, so that one has to run before it. Both
 * pump the event queue while they work, and busy_ keeps the clicks that arrive then from starting
 * a second count or closing the window.
 */
#include "dialogs/widgets/u3wordcount.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "dialogs/uDialogHost.h"
#include "document/uOKWpagetext.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

void Show(QLabel* words, QLabel* lines, QLabel* chars, int w, int l, int c) {
    words->setText(QString::number(w));
    lines->setText(QString::number(l));
    chars->setText(QString::number(c));
}

// Clears a flag when the scope ends, also by an exception.
struct TFlag {
    // Held by reference: the destructor writes false whatever the flag was before, so two of these
    // on the same flag must not be nested.
    bool& flag;
    explicit TFlag(bool& f) : flag(f) { flag = true; }
    ~TFlag() { flag = false; }
};

}  // namespace

TFwordcount::TFwordcount(QWidget* parent) : TKeptDialog(parent, "Fwordcount") {
    setWindowTitle("Word count");
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Words", this), 0, 1);
    grid->addWidget(new QLabel("Paragraphs", this), 0, 2);
    grid->addWidget(new QLabel("Characters", this), 0, 3);
    // The label pointers come in by reference, so each call fills three members of the window.
    // Only the words column takes a starting text; the other two stay blank until the first count.
    auto row = [&](int r, const char* caption, QLabel*& w, QLabel*& l, QLabel*& c, const char* initial) {
        grid->addWidget(new QLabel(FromUtf8(caption), this), r, 0);
        w = new QLabel(FromUtf8(initial), this);
        l = new QLabel(this);
        c = new QLabel(this);
        grid->addWidget(w, r, 1);
        grid->addWidget(l, r, 2);
        grid->addWidget(c, r, 3);
    };
    row(1, "Selected text:", LSelText, LselTextPar, LselTextChar, "");
    row(2, "This page:", Lpage, LpagePar, LpageChar, "");
    row(3, "All hypertext:", Lhypertext, LhypertextPar, LhypertextChar, "???");
    top->addLayout(grid);
    BCalcHyp = new QPushButton("Count!", this);
    BCalcHyp->hide();
    top->addWidget(BCalcHyp);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 100);
    Progress->hide();
    top->addWidget(Progress);
    CBnumbers = new QCheckBox("number are counted as words", this);
    CBspaces = new QCheckBox("include spaces in characters count", this);
    top->addWidget(CBnumbers);
    top->addWidget(CBspaces);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BOk = new QPushButton("&Ok", this);
    BOk->setDefault(true);
    buttons->addWidget(BOk);
    top->addLayout(buttons);

    CBnumbers->setChecked(ReadOptionString("WordCountNumbers") == "1");
    CBspaces->setChecked(ReadOptionString("WordCountSpaces") == "1");
    // Each box contributes its own flag, and the value goes unchanged to both counting functions,
    // so page and hypertext are counted by one rule.
    options_ = (CBnumbers->isChecked() ? CountDigitWords : 0) | (CBspaces->isChecked() ? CountAllChars : 0);
    connect(CBnumbers, &QCheckBox::clicked, this, &TFwordcount::CBnumbersClick);
    connect(CBspaces, &QCheckBox::clicked, this, &TFwordcount::CBnumbersClick);
    connect(BCalcHyp, &QPushButton::clicked, this, &TFwordcount::CountHypertext);
    connect(BOk, &QPushButton::clicked, this, &TFwordcount::BOkClick);
    RestoreFormPlace(*this, "Fwordcount");
}

void TFwordcount::CountSelectionAndPage() {
    TFlag busy(busy_);
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    TOKWboxView* box = editor ? editor->GetActiveBox() : nullptr;
    int words = 0, lines = 0, chars = 0;
    if (box) words = CountWords(SelectionPlainText(*box), options_, lines, chars);
    Show(LSelText, LselTextPar, LselTextChar, words, lines, chars);
    QApplication::processEvents();
    // Without a text box there are no page totals, and CountHypertext must then not put the zeros
    // in place of a page.
    pageCounted_ = box != nullptr;
    pageWords_ = pageLines_ = pageChars_ = 0;
    if (box) {
        std::string text;
        box->GetPlainText(text);
        pageWords_ = CountWords(text, options_, pageLines_, pageChars_);
    }
    Show(Lpage, LpagePar, LpageChar, pageWords_, pageLines_, pageChars_);
    QApplication::processEvents();
}

void TFwordcount::CountHypertext() {
    TOKWset* set = DialogHost().MainHypertext();
    if (!set || busy_) return;
    TFlag busy(busy_);
    Progress->show();
    struct THide {
        QProgressBar* bar;
        ~THide() { bar->hide(); }
    } hide{Progress};
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    // The page the editor shows counts as it is now, unsaved edits and all.
    const std::int32_t shown = editor && pageCounted_ ? editor->MainPageNumber() : -1;
    int words = 0, lines = 0, chars = 0;
    for (std::int32_t i = 0; i < set->Count(testoHtml); ++i) {
        // The bar moves to show life, not the share done: pages 0 to 100 give 0 to 100, and page
        // 101 starts again at 0.
        Progress->setValue(i % 101);
        if (i == shown) {
            words += pageWords_;
            lines += pageLines_;
            chars += pageChars_;
        } else if (auto* page = dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, i))) {
            // The running totals for paragraphs and characters are handed on by reference, while
            // the words come back as the result.
            words += page->CountWords(options_, lines, chars);
        }
        // Shown after each page, so the totals grow before the user's eyes.
        Show(Lhypertext, LhypertextPar, LhypertextChar, words, lines, chars);
        QApplication::processEvents();
    }
}

void TFwordcount::Shown() {
    // busy_ starts out true, so closing and counting by the boxes are held off until the window is
    // first shown.
    busy_ = false;
    CountSelectionAndPage();
    TOKWset* set = DialogHost().MainHypertext();
    if (set && set->CountUsed(testoHtml) <= 50)
        CountHypertext();
    else
        BCalcHyp->show();
}

void TFwordcount::CBnumbersClick() {
    options_ = (CBnumbers->isChecked() ? CountDigitWords : 0) | (CBspaces->isChecked() ? CountAllChars : 0);
    QApplication::processEvents();
    // A click that arrives from the event queue during a count must not start another inside it.
    if (busy_) return;
    CountSelectionAndPage();
    CountHypertext();
}

void TFwordcount::BOkClick() {
    if (busy_) return;
    // The choices are stored here only; closing the window another way leaves the stored ones as
    // they were.
    WriteOptionString("WordCountNumbers", CBnumbers->isChecked() ? "1" : "0");
    WriteOptionString("WordCountSpaces", CBspaces->isChecked() ? "1" : "0");
    done(Accepted);
}

void TFwordcount::reject() {
    // Escape comes through here, and is ignored while a count still uses the window's labels.
    if (!busy_) TKeptDialog::reject();
}

void TFwordcount::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    TKeptDialog::closeEvent(event);
}

}  // namespace tavora
