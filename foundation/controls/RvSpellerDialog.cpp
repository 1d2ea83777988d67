/*
 * Drives a spelling check as a dialog: text comes from the checker's OnGetPar handler, RunCheck
 * asks the checker for the next problem, and the matching Show method presents it and ends the
 * loop. Control then returns to the event loop until a button calls Step, which applies one action
 * to the checker and enters RunCheck again. The line on show is kept as three pieces, prefix, red
 * word and suffix, and typing is accepted in the middle one alone. The flags finishing_,
 * pendingCheck_, editMode_ and ownChange_ tie these paths together, so the order in which they are
 * set matters. StartCheck must come first, because it clears finishing_ and fills the buffer.
 */
#include "foundation/controls/RvSpellerDialog.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <exception>
#include <utility>

#include "foundation/Langs.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/KeptDialog.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

constexpr int kClientWidth = 346;
// The size at construction only; ShowForm later fixes the height at 41 for the progress strip or
// 319 for the full form.
constexpr int kClientHeight = 322;

// Auto-default is switched off because QDialog would otherwise let whichever button has the focus
// take Enter; this way the button made default explicitly keeps it.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int x, int y, int w = 75) {
    auto* b = new QPushButton(FromUtf8(text), parent);
    b->setObjectName(FromUtf8(name));
    b->setGeometry(x, y, w, 25);
    b->setAutoDefault(false);
    return b;
}

// A negative w sizes the label to the text it has now, so a label that starts empty and is filled
// later needs an explicit width, as InfoMsg has.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w = -1, int h = 13) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(FromUtf8(name));
    if (w < 0) {
        l->adjustSize();
        l->move(x, y);
    } else {
        l->setGeometry(x, y, w, h);
    }
    return l;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Builds the controls at fixed places, connects them and then restores the saved position. Nothing
// is checked here: the run begins with StartCheck.
TRvSpellerDialog::TRvSpellerDialog(TRvSpellChecker& checker, QWidget* parent) : QDialog(parent), checker_(checker) {
    setObjectName(QStringLiteral("RvSpellerDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    InfoMsg = MakeLabel(this, "InfoMsg", QString(), 8, 12, 249, 13);
    Misspelling = new QTextEdit(this);
    Misspelling->setObjectName(QStringLiteral("Misspelling"));
    Misspelling->setGeometry(8, 32, 329, 93);
    Misspelling->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Misspelling->setAcceptRichText(false);
    Variants = new QListWidget(this);
    Variants->setObjectName(QStringLiteral("Variants"));
    Variants->setGeometry(8, 168, 241, 115);

    ChangeButton = MakeButton(this, "ChangeButton", "&Change", 264, 134);
    ChangeButton->setDefault(true);
    ChangeAllButton = MakeButton(this, "ChangeAllButton", "Change &All", 264, 162);
    SkipButton = MakeButton(this, "SkipButton", "Ski&p", 264, 194);
    SkipAllButton = MakeButton(this, "SkipAllButton", "S&kip All", 264, 222);
    AddButton = MakeButton(this, "AddButton", "A&dd", 264, 258);
    CancelButton = MakeButton(this, "CancelButton", "C&lose", 8, 290);
    CancelEdit = MakeButton(this, "CancelEdit", "Cancel edi&t", 264, 6);
    CancelEdit->hide();
    // Delete, Resume and Start take the same rectangle as Change. Which of them can be used is
    // decided by hiding, showing and raising, so a new state of the dialog has to settle all four.
    DelButton = MakeButton(this, "DelButton", "D&elete", 264, 134);
    Bresume = MakeButton(this, "Bresume", "&Resume", 264, 134);
    Bresume->hide();
    LabelReplace = MakeLabel(this, "LabelReplace", QStringLiteral("Replace word in red, or choose a suggestion:"), 8,
                             136, 241, 33);
    LabelReplace->setWordWrap(true);

    PanelChecking = new QFrame(this);
    PanelChecking->setObjectName(QStringLiteral("PanelChecking"));
    PanelChecking->setFrameShape(QFrame::NoFrame);
    PanelChecking->setGeometry(0, 0, 345, 41);  // aligned to the top
    LabelChecking = MakeLabel(PanelChecking, "LabelChecking", QStringLiteral("Checking..."), 8, 16);
    Progress = new QProgressBar(PanelChecking);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setGeometry(120, 16, 217, 16);
    Progress->setRange(0, 100);
    Progress->setTextVisible(false);
    PanelChecking->installEventFilter(this);

    LabelEnd = MakeLabel(this, "LabelEnd", QString(), 112, 320);
    StartButton = MakeButton(this, "StartButton", "Sta&rt", 264, 134);
    StartButton->hide();
    BSalta = MakeButton(this, "BSalta", "&Skip page", 96, 290, 97);

    SetCaption(checker_.DialogCaption());
    suggestionCharset_ = GetLanguageCharset(checker_.Language());

    connect(ChangeButton, &QPushButton::clicked, this, [this] { OnChange(); });
    connect(ChangeAllButton, &QPushButton::clicked, this, [this] { OnChangeAll(); });
    connect(SkipButton, &QPushButton::clicked, this, [this] { Step([this] { checker_.SkipWord(); }); });
    connect(SkipAllButton, &QPushButton::clicked, this, [this] { Step([this] { checker_.SkipWordAll(); }); });
    connect(AddButton, &QPushButton::clicked, this, [this] { Step([this] { checker_.AddWord(); }); });
    connect(DelButton, &QPushButton::clicked, this, [this] { Step([this] { checker_.DeleteWord(); }); });
    connect(StartButton, &QPushButton::clicked, this, [this] {
        if (checker_.IsOpen()) RunCheck();
    });
    connect(Bresume, &QPushButton::clicked, this, [this] { OnResume(); });
    // Close marks the run as stopped by the user before finishing, so the OnEnd handler can
    // already see it. Skip page below finishes without that mark.
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        checker_.UserStopped = true;
        Finish();
    });
    connect(BSalta, &QPushButton::clicked, this, [this] { Finish(); });
    connect(CancelEdit, &QPushButton::clicked, this, [this] { OnCancelEdit(); });
    connect(Variants, &QListWidget::itemClicked, this, [this] { OnSuggestionClicked(); });
    connect(Variants, &QListWidget::itemDoubleClicked, this, [this] { OnChange(); });
    // Fires for the dialog's own writes as well as for typing; ownChange_ lets LineEdited tell
    // them apart.
    connect(Misspelling, &QTextEdit::textChanged, this, [this] { LineEdited(); });

    RestorePlacement();
}

TRvSpellerDialog::~TRvSpellerDialog() = default;

// Both directions go through the checker, so the bytes of a replacement follow the same conversion
// rules as the text on show.
QString TRvSpellerDialog::ToQt(const std::string& text) const { return checker_.ShownText(text); }

std::string TRvSpellerDialog::FromQt(const QString& text) const { return checker_.TextBytes(text); }

void TRvSpellerDialog::SetCaption(const std::string& caption) { setWindowTitle(ToQt(caption)); }

void TRvSpellerDialog::SetBufferText(const std::string& text) {
    text_ = text;
    checker_.SetBuffer(text);
}

// ---- a run ----

void TRvSpellerDialog::StartCheck() {
    // Without a handler there is no source of text, and the dialog is left as it was.
    if (!checker_.OnGetPar) return;
    // Has to be cleared before the empty-text case below: Finish returns at once while the flag is
    // still set from the last run, and OnEnd would not be called.
    finishing_ = false;
    std::string text;
    int start = 0;
    checker_.OnGetPar(this, text, start);
    Bresume->hide();
    if (text.empty()) {
        Finish();
        return;
    }
    // Checking begins after the start position; blanks keep every later
    // position where it was.
    if (start > 0) {
        // A start of 4 blanks the five characters 0 to 4. The minimum keeps the fill inside a text
        // shorter than that.
        const std::size_t n = std::min<std::size_t>(std::size_t(start) + 1, text.size());
        std::fill_n(text.begin(), n, ' ');
    }
    SetBufferText(text);
    // Three ways to begin: wait with the full form for the Start button, show the progress strip
    // and check once it is up, or check with no window at all. In the last case the window first
    // appears when a problem calls ShowForm.
    if (checker_.WaitUserStartToBegin) {
        StartButton->show();
        ShowForm(false, true);
    } else if (checker_.ShowProgressWin) {
        StartButton->hide();
        ShowForm(true, true);
    } else {
        StartButton->hide();
        RunCheck();
    }
}

void TRvSpellerDialog::PostRunCheck() {
    // The check is queued so that showing the window, or entering the modal loop, comes first.
    // RunCheck clears pendingCheck_, so a second request still in the queue does nothing, and the
    // QPointer covers a dialog deleted in the meantime.
    QPointer<TRvSpellerDialog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->pendingCheck_) self->RunCheck();
        },
        Qt::QueuedConnection);
}

// Switches between the progress strip and the full form, then shows the dialog if it is hidden.
// With startsRun the check is begun from here or from showEvent; without it the call merely
// presents a problem that RunCheck has found.
void TRvSpellerDialog::ShowForm(bool progress, bool startsRun) {
    if (progress) {
        Progress->setValue(0);
        PanelChecking->show();
        setFixedSize(kClientWidth, PanelChecking->height());
    } else {
        PanelChecking->hide();
        // LabelEnd stands at 320, so the form becomes 319 high and ends just above that label.
        setFixedSize(kClientWidth, LabelEnd->y() - 1);
    }
    // Set before the window is shown, because showEvent reads it to decide whether to post the
    // check.
    if (startsRun) pendingCheck_ = true;
    if (isVisible()) {
        // Already up (a modeless dialog between runs): begin at once.
        if (startsRun && !checker_.WaitUserStartToBegin) PostRunCheck();
        return;
    }
    if (checker_.ModalDialog) {
        setModal(true);
        RunModal(*this);
    } else {
        setModal(false);
        show();
    }
}

void TRvSpellerDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A run writes its first line while the window is still the progress
    // strip, with the line box outside it: the box's requests to be painted
    // are dropped then, and growing the window brings back the box as the
    // last run left it. Each box is painted afresh once it can be seen.
    if (event->size().height() > event->oldSize().height()) {
        Misspelling->viewport()->update();
        Variants->viewport()->update();
    }
}

void TRvSpellerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    BSalta->setVisible(checker_.ShowSkipPage);
    // A window that appears in the middle of a run, to present a problem, finds the flag already
    // cleared by RunCheck and so does not start a second check.
    if (pendingCheck_ && !checker_.WaitUserStartToBegin) PostRunCheck();
}

void TRvSpellerDialog::hideEvent(QHideEvent* event) {
    SavePlacement();
    // Where it was left is its place from now on: moved only by the user,
    // it would otherwise be centred on its parent again at the next check.
    setAttribute(Qt::WA_Moved, true);
    QDialog::hideEvent(event);
}

void TRvSpellerDialog::RunCheck() {
    // Cleared first, so that a window shown from inside the loop does not post another run.
    pendingCheck_ = false;
    try {
        // The loop goes round again only after an automatic replacement or a fresh text. Any
        // status that needs the user leaves goOn false, and Step resumes the search after the
        // answer. A handler that finishes the run also stops it, through finishing_.
        for (bool goOn = true; goOn && !finishing_;) {
            goOn = false;
            // The bar shows activity, not a share of the work: it rises by one per pass and after
            // 100 starts again from 0.
            Progress->setValue(Progress->value() >= 100 ? 0 : Progress->value() + 1);
            const int status = checker_.CheckBuffer();
            // Stored before any Show method runs, since the suggestions, the enabled buttons and
            // OnChange all depend on it.
            lastStatus_ = status;
            if (status != spsOk && status != spsChangeAlways && checker_.OnMisspelling)
                checker_.OnMisspelling(this, status, int(checker_.ErrorPosition()), int(checker_.ErrorLength()));
            switch (status) {
                case spsOk: {
                    // The buffer is used up, so the next text is requested; an empty one ends the
                    // run. The start value is honoured for the first text of a run, in StartCheck,
                    // and not here.
                    std::string text;
                    int start = 0;
                    if (checker_.OnGetPar) checker_.OnGetPar(this, text, start);
                    if (text.empty()) {
                        Finish();
                    } else {
                        SetBufferText(text);
                        checker_.MarkContinued();
                        goOn = true;
                    }
                    break;
                }
                case spsUnknownWord: ShowProblem("Unknown word:"); break;
                case spsChangeAlways:
                    checker_.ChangeWord(checker_.Replacement());
                    goOn = true;
                    break;
                case spsChangeOnce: ShowProblem("Unknown word:", checker_.Replacement()); break;
                case spsBadHyphenation: ShowProblem("Bad hyphen:"); break;
                case spsCapitalization: ShowProblem("Caps error:"); break;
                case spsAbbreviation: ShowProblem("Short form:"); break;
                case spsUncappedSentence: ShowProblem("No sentence cap:"); break;
                case spsRepeatedWord: ShowRepeatedWord(); break;
                case spsExtraSpaces: ShowProblem("Extra spaces:"); break;
                case spsMissingSpace: ShowPlainProblem("Missing space:"); break;
                case spsInitialNumeral: ShowPlainProblem("Initial numeral:"); break;
                default: break;
            }
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// Applies one answer of the user and goes on checking. If the action throws, the message is shown
// and the method returns early, leaving the problem and any edit in progress on screen. On success
// the old button states are not restored, because the next problem sets its own.
template <typename F>
void TRvSpellerDialog::Step(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    LeaveEditMode(false);
    RunCheck();
}

void TRvSpellerDialog::Finish() {
    // The OnEnd handler and the closing of the window can lead back here; the flag makes the end
    // of a run happen once.
    if (finishing_) return;
    finishing_ = true;
    // Leaves the next showing of the dialog to begin a check of its own through showEvent.
    pendingCheck_ = true;
    LeaveEditMode(false);
    if (checker_.OnEnd) checker_.OnEnd(this);
    done(QDialog::Rejected);
}

void TRvSpellerDialog::reject() {
    // Escape and the title bar's close button arrive here. During a run they count as the user
    // stopping it, like Close; when the run is already finishing or the window is hidden, only the
    // plain closing is left to do.
    if (finishing_ || !isVisible()) {
        QDialog::reject();
        return;
    }
    checker_.UserStopped = true;
    Finish();
}

// ---- showing problems ----

void TRvSpellerDialog::ShowLine() {
    // Cuts the line round the error out of the buffer in bytes and converts the pieces afterwards,
    // because the checker's positions count bytes. For a line "big teh cat" starting at byte 2, an
    // error at 6 of length 3 gives begin 2 and end 13: prefix "big ", word "teh", suffix " cat".
    const std::string& buffer = checker_.BufferText();
    // Position and length are both clamped, so an error past the end gives an empty word rather
    // than a substr that throws.
    std::size_t at = std::min(checker_.ErrorPosition(), buffer.size());
    const std::size_t length = std::min(checker_.ErrorLength(), buffer.size() - at);
    std::size_t begin = at;
    while (begin > 0 && !IsLineBreak(buffer[begin - 1])) --begin;
    // The search for the line's end starts behind the error, so a line break inside the error
    // itself does not cut it short.
    std::size_t end = at + length;
    while (end < buffer.size() && !IsLineBreak(buffer[end])) ++end;
    prefix_ = ToQt(buffer.substr(begin, at - begin));
    word_ = ToQt(buffer.substr(at, length));
    suffix_ = ToQt(buffer.substr(at + length, end - at - length));
    lastEdited_ = word_;
    WriteLine(word_);
}

void TRvSpellerDialog::WriteLine(const QString& word) {
    // The old value is put back at the end instead of false, so a call made while the flag is
    // already set does not clear it too early.
    const bool own = ownChange_;
    ownChange_ = true;
    Misspelling->clear();
    QTextCursor cursor(Misspelling->document());
    QTextCharFormat plain;
    plain.setForeground(palette().color(QPalette::WindowText));
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    cursor.insertText(prefix_, plain);
    cursor.insertText(word, red);
    cursor.insertText(suffix_, plain);
    // Typing goes into the red run.
    cursor.setPosition(int(prefix_.size() + word.size()));
    Misspelling->setTextCursor(cursor);
    // With an empty word the cursor stands behind plain text and typing would take its colour;
    // setting the format keeps it red.
    Misspelling->setCurrentCharFormat(red);
    ownChange_ = own;
}

QString TRvSpellerDialog::LineText() const { return Misspelling->toPlainText(); }

std::string TRvSpellerDialog::EditedWord() const {
    const QString line = Misspelling->toPlainText();
    // The word is whatever lies between the fixed pieces: in "big the cat", 11 - 4 - 4 leaves 3
    // characters from position 4. An emptied word gives an empty string.
    const qsizetype n = line.size() - prefix_.size() - suffix_.size();
    return FromQt(n > 0 ? line.mid(prefix_.size(), n) : QString());
}

void TRvSpellerDialog::FillSuggestions(const std::string& offerFirst) {
    Variants->clear();
    std::vector<std::string> list;
    const std::string word = checker_.ErrorWord();
    switch (lastStatus_) {
        case spsUnknownWord:
        case spsChangeOnce:
        case spsBadHyphenation:
        case spsCapitalization: checker_.GetSuggestions(word, list); break;
        case spsUncappedSentence: {
            // Raised as a Qt string, not as bytes, so letters outside ASCII get their capital too.
            QString w = ToQt(word);
            if (!w.isEmpty()) w[0] = w[0].toUpper();
            list.push_back(FromQt(w));
            break;
        }
        case spsExtraSpaces: {
            // The blanks before the last two characters go.
            const std::size_t keep = word.size() >= 2 ? word.size() - 2 : 0;
            std::string head = word.substr(0, keep);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            list.push_back(head + word.substr(keep));
            break;
        }
        default: break;  // an abbreviation offers nothing of its own
    }
    // The checker's own replacement goes to the top, where ShowProblem selects it, unless the list
    // already holds it.
    if (!offerFirst.empty() && std::find(list.begin(), list.end(), offerFirst) == list.end())
        list.insert(list.begin(), offerFirst);
    for (const std::string& s : list) Variants->addItem(ToQt(s));
}

void TRvSpellerDialog::ShowProblem(const char* label, const std::string& offerFirst) {
    ShowLine();
    InfoMsg->setText(FromUtf8(label));
    CancelEdit->hide();
    DelButton->hide();
    ChangeButton->show();
    SkipButton->setEnabled(true);
    SkipAllButton->show();
    // Skip All, Add and Change All are open for an unknown word alone; the other kinds of problem
    // are answered one at a time.
    SkipAllButton->setEnabled(lastStatus_ == spsUnknownWord);
    AddButton->setEnabled(lastStatus_ == spsUnknownWord);
    FillSuggestions(offerFirst);
    const bool any = Variants->count() > 0;
    // Selecting the first row gives Change a word to use straight away. With an empty list Change
    // stays disabled until typing starts edit mode.
    if (any) Variants->setCurrentRow(0);
    ChangeButton->setEnabled(any);
    Variants->setEnabled(any);
    ChangeAllButton->setEnabled(any && lastStatus_ == spsUnknownWord);
    LabelReplace->setText(any ? QStringLiteral("Replace word in red, or choose a suggestion:")
                              : QStringLiteral("Replace word in red."));
    // Focus first: a modal dialog shown below only returns when its run ends.
    if (any && isVisible()) Misspelling->setFocus();
    ShowForm(false, false);
}

// For problems without suggestions: the user can skip, or type a correction, which enables Change
// through EnterEditMode.
void TRvSpellerDialog::ShowPlainProblem(const char* label) {
    ShowLine();
    InfoMsg->setText(FromUtf8(label));
    CancelEdit->hide();
    DelButton->hide();
    ChangeButton->show();
    SkipButton->setEnabled(true);
    SkipAllButton->setEnabled(false);
    AddButton->setEnabled(false);
    ChangeButton->setEnabled(false);
    ChangeAllButton->setEnabled(false);
    Variants->setEnabled(false);
    Variants->clear();
    ShowForm(false, false);
}

// Delete takes the place of Change here. Typing in the line swaps them back, since EnterEditMode
// hides Delete and shows Change.
void TRvSpellerDialog::ShowRepeatedWord() {
    ShowLine();
    InfoMsg->setText(QStringLiteral("Repeated word:"));
    CancelEdit->hide();
    ChangeButton->hide();
    DelButton->show();
    DelButton->setEnabled(true);
    SkipButton->show();
    SkipButton->setEnabled(true);
    ChangeAllButton->setEnabled(false);
    SkipAllButton->setEnabled(false);
    AddButton->setEnabled(false);
    ShowForm(false, false);
}

// ---- editing the red word ----

void TRvSpellerDialog::LineEdited() {
    if (ownChange_) return;
    const QString line = Misspelling->toPlainText();
    // The length test matters when prefix and suffix could overlap: with "a " and " a", the line
    // "a a" passes both text tests, yet its 3 characters are fewer than 4 and the word's length
    // would be -1.
    const bool kept =
        line.size() >= prefix_.size() + suffix_.size() && line.startsWith(prefix_) && line.endsWith(suffix_);
    if (!kept) {
        // Only the red word may change: anything else is put back.
        WriteLine(editMode_ ? lastEdited_ : word_);
        return;
    }
    // The latest acceptable word, to which a later change outside the red part is rolled back.
    lastEdited_ = line.mid(prefix_.size(), line.size() - prefix_.size() - suffix_.size());
    if (!editMode_) EnterEditMode();
}

void TRvSpellerDialog::EnterEditMode() {
    // Saved before anything is altered, for LeaveEditMode to restore. isVisibleTo asks for the
    // button's own state, whereas isVisible would be false for every button while the dialog is
    // hidden.
    saved_.changeVisible = ChangeButton->isVisibleTo(this);
    saved_.changeEnabled = ChangeButton->isEnabled();
    saved_.changeAllEnabled = ChangeAllButton->isEnabled();
    saved_.skipAllEnabled = SkipAllButton->isEnabled();
    saved_.skipAllVisible = SkipAllButton->isVisibleTo(this);
    saved_.skipEnabled = SkipButton->isEnabled();
    saved_.addEnabled = AddButton->isEnabled();
    saved_.delVisible = DelButton->isVisibleTo(this);
    saved_.listEnabled = Variants->isEnabled();
    editMode_ = true;
    CancelEdit->show();
    ChangeButton->show();
    ChangeButton->setEnabled(true);
    ChangeAllButton->setEnabled(false);
    SkipAllButton->setEnabled(false);
    AddButton->setEnabled(false);
    DelButton->hide();
}

// Restoring is for a cancelled edit, where the same problem stays on show. Step and Finish pass
// false because they move on from it.
void TRvSpellerDialog::LeaveEditMode(bool restore) {
    if (!editMode_) return;
    editMode_ = false;
    CancelEdit->hide();
    if (!restore) return;
    ChangeButton->setVisible(saved_.changeVisible);
    ChangeButton->setEnabled(saved_.changeEnabled);
    ChangeAllButton->setEnabled(saved_.changeAllEnabled);
    SkipAllButton->setEnabled(saved_.skipAllEnabled);
    SkipAllButton->setVisible(saved_.skipAllVisible);
    SkipButton->setEnabled(saved_.skipEnabled);
    AddButton->setEnabled(saved_.addEnabled);
    DelButton->setVisible(saved_.delVisible);
    Variants->setEnabled(saved_.listEnabled);
}

void TRvSpellerDialog::OnCancelEdit() {
    lastEdited_ = word_;
    WriteLine(word_);
    LeaveEditMode(true);
}

void TRvSpellerDialog::OnSuggestionClicked() {
    // Outside edit mode a click just selects the row, which OnChange reads. In edit mode OnChange
    // reads the line instead, so the suggestion has to be written into it.
    if (!editMode_ || !Variants->currentItem()) return;
    WriteLine(Variants->currentItem()->text());
}

// ---- buttons ----

void TRvSpellerDialog::OnChange() {
    // A double click on the list arrives here as well, without the button's own check, so a
    // disabled Change is refused explicitly.
    if (!ChangeButton->isEnabled() && !editMode_) return;
    if (editMode_) {
        const std::string word = EditedWord();
        Step([this, word] { checker_.ChangeWord(word); });
        return;
    }
    const std::string word = Variants->currentItem() ? FromQt(Variants->currentItem()->text()) : std::string();
    // A replacement for an unknown word goes through ChangeAndRecord; other problems change the
    // one place. The word is copied into the lambda, as the check that follows refills the list.
    if (lastStatus_ == spsUnknownWord)
        Step([this, word] { checker_.ChangeAndRecord(word); });
    else
        Step([this, word] { checker_.ChangeWord(word); });
}

void TRvSpellerDialog::OnChangeAll() {
    const std::string word = editMode_                 ? EditedWord()
                             : Variants->currentItem() ? FromQt(Variants->currentItem()->text())
                                                       : std::string();
    Step([this, word] { checker_.ChangeAll(word); });
}

void TRvSpellerDialog::OnResume() {
    // Resuming belongs to a modeless dialog that was left and come back to. The OnResume handler
    // is called before the search goes on, and the Show method for the next problem sets the
    // buttons again.
    if (isModal() || !checker_.IsOpen()) return;
    Bresume->hide();
    if (checker_.OnResume) checker_.OnResume(this);
    RunCheck();
}

void TRvSpellerDialog::Deactivated() {
    // While the user works in another window the problem on show may no longer fit the text, so
    // its commands are disabled and its boxes emptied. Resume is raised because it shares its
    // place with Change and Delete.
    Bresume->show();
    Bresume->raise();
    for (QPushButton* b : {DelButton, ChangeButton, ChangeAllButton, SkipButton, SkipAllButton, AddButton})
        b->setEnabled(false);
    Variants->clear();
    const bool own = ownChange_;
    // Without the flag LineEdited would take the emptied box for a forbidden edit and write the
    // line back.
    ownChange_ = true;
    Misspelling->clear();
    ownChange_ = own;
}

void TRvSpellerDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Only a visible modeless dialog losing the activation counts; finishing_ leaves out the loss
    // caused by its own closing.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isModal() && !isActiveWindow() && !finishing_)
        Deactivated();
}

bool TRvSpellerDialog::eventFilter(QObject* watched, QEvent* event) {
    // The progress strip has no buttons in view, so a double click on it is a way to end a modal
    // run.
    if (watched == PanelChecking && event->type() == QEvent::MouseButtonDblClick && isModal()) {
        Finish();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- position ----

void TRvSpellerDialog::RestorePlacement() {
    // An empty path turns the remembering of the position off, here and in SavePlacement. The
    // dialog's name is appended as it stands, with no separator put between.
    if (checker_.RegistryPathForWinPos.empty()) return;
    const std::string key = checker_.RegistryPathForWinPos + "RvSpellerDialog";
    const std::string left = ReadRegString(key, "Left"), top = ReadRegString(key, "Top");
    bool okLeft = false, okTop = false;
    const int x = FromUtf8(left).toInt(&okLeft);
    // Values that are absent or not numbers fail the conversion, and unless both succeed the
    // window keeps its default place.
    const int y = FromUtf8(top).toInt(&okTop);
    // The client area's corner, as it is saved: a frame position given back
    // as a client one (or the other way) moved the window by a title bar
    // at every opening.
    if (okLeft && okTop) PlaceClientAt(*this, QPoint(x, y));
}

void TRvSpellerDialog::SavePlacement() {
    if (checker_.RegistryPathForWinPos.empty()) return;
    const std::string key = checker_.RegistryPathForWinPos + "RvSpellerDialog";
    const QPoint place = ClientPlace(*this);
    WriteRegString(key, "Left", std::to_string(place.x()));
    WriteRegString(key, "Top", std::to_string(place.y()));
}

void RegisterSpellerDialog() {
    // The checker gets its dialog through this factory and the ISpellerDialog interface, so it
    // needs no knowledge of the Qt class. The registration has to run before a dialog is
    // requested.
    SetSpellerDialogFactory([](TRvSpellChecker& checker) -> std::unique_ptr<ISpellerDialog> {
        return std::make_unique<TRvSpellerDialog>(checker);
    });
}

}  // namespace tavora
