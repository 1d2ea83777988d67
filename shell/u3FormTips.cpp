/*
 * Shows one tip at a time from Tips, picked by the replaceable Random function. The opener fills
 * the list, usually through SetTipsText, before the window is shown; showEvent puts in a
 * placeholder if the list is empty and then picks the first tip. The buttons and the contact line
 * write their options or open the web page on their own, while done records for every way of
 * closing that the window was seen.
 */
#include "shell/u3FormTips.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "foundation/uMessageText.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"
#include "shell/u3finestre.h"
#include "shell/uStartup.h"

namespace tavora {

TTipForm::TTipForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TipForm");
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    Header = new QLabel(this);
    Header->setObjectName("Header");
    QFont big = Header->font();
    big.setBold(true);
    // The heading is 3 points larger than the default font, for example 12 instead of 9.
    big.setPointSize(big.pointSize() + 3);
    Header->setFont(big);
    TipText = new QLabel(this);
    TipText->setObjectName("TipText");
    TipText->setWordWrap(true);
    TipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TipText->setMinimumHeight(90);
    TipText->setFrameShape(QFrame::StyledPanel);
    ShowAtStart = new QCheckBox("Show on next Start of application", this);
    ShowAtStart->setObjectName("ShowAtStart");
    Next = new QPushButton("&Next >", this);
    Next->setObjectName("Next");
    // Buttons in a QDialog become the default one when they get the focus. Switched off here, so
    // Next does not take that role from Close.
    Next->setAutoDefault(false);
    CloseBtn = new QPushButton("&Close", this);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setDefault(true);
    LabelAV = new QLabel("(you may contact us for any problems, see web site)", this);
    LabelAV->setObjectName("LabelAV");
    LabelAV->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so its mouse events come through eventFilter.
    LabelAV->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ShowAtStart);
    buttons->addStretch();
    buttons->addWidget(Next);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Header);
    layout->addWidget(TipText, 1);
    layout->addLayout(buttons);
    layout->addWidget(LabelAV);
    resize(440, 240);

    Random = [](int count) { return int(QRandomGenerator::global()->bounded(count)); };
    connect(Next, &QPushButton::clicked, this, &TTipForm::NextClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TTipForm::CloseBtnClick);
}

TTipForm::~TTipForm() = default;

// Replaces the old tips. The text "A\r\nB\n" gives the two tips "A" and "B": a line end at the
// very end adds no empty tip, but a blank line in the middle does.
void TTipForm::SetTipsText(const std::string& text) {
    Tips.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        // The test against start keeps the step back from leaving an empty line.
        if (stop > start && text[stop - 1] == '\r') --stop;
        Tips << LocalText(std::string_view(text).substr(start, stop - start));
        start = end + 1;
    }
}

// Tips must not be empty, since even the fallback index 0 has to exist. The same tip may come up
// twice in a row.
void TTipForm::ShowRandomTip() {
    Current = Random(int(Tips.size()));
    if (Current < 0 || Current >= Tips.size()) Current = 0;
    TipText->setText(Tips.at(Current));
}

// A spontaneous show comes from the window system, for instance after the window was minimised;
// the reader then keeps the tip he was reading. Next is disabled when there is just one tip.
void TTipForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (Tips.isEmpty()) Tips << "No tips available !";
    Next->setEnabled(Tips.size() != 1);
    ShowRandomTip();
}

void TTipForm::NextClick() {
    if (!Tips.isEmpty()) ShowRandomTip();
}

// The check box is stored only here; closing with Escape or from the title bar leaves the option
// as it was.
void TTipForm::CloseBtnClick() {
    WriteOptionString("TipOfTheDay", ShowAtStart->isChecked() ? "1" : "0");
    accept();
}

std::string ContactPageAddress() {
    const std::string site = ProductSite();
    return site.empty() ? std::string() : site + "/contact/?version=";
}

void TTipForm::LabelAVClick() {
    const std::string address = ContactPageAddress();
    if (address.empty()) return;
    OpenWithDesktop(FromUtf8(address + ProgramVersionText));
}

bool TTipForm::eventFilter(QObject* watched, QEvent* event) {
    // The left button's release counts as the click, and true keeps the label from handling the
    // event again.
    if (watched == LabelAV && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabelAVClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TTipForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        AskDialogHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog leads both accept and reject through done, so the option is written however the window
// is closed.
void TTipForm::done(int result) {
    WriteOptionString("TipPassed", "44");
    QDialog::done(result);
}

}  // namespace tavora
