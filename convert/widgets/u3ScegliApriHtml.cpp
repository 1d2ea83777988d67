/*
 * Asks what to do with an HTML page and leaves the answer in Choice as a number from 0 to 6. Two
 * groups of radio buttons are built at the start, and Shown displays one of them, depending on
 * whether DocFile names a hypertext. DocFile and FindFile therefore have to be set before the
 * window is shown. Search may replace DocFile while the window is open, and Ok checks the file
 * again before it closes.
 */
#include "convert/widgets/u3ScegliApriHtml.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

#include "foundation/uMsgDir.h"
#include "platform/Messages.h"
#include "foundation/controls/uDialogControls.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// Button ids count up from 0 in list order, and Ok turns them into Choice, so reordering the texts
// changes what a caller receives. The list must not be empty, because button 0 is checked without
// a test; that also ensures checkedId finds a selection.
QGroupBox* Group(QWidget* parent, const char* name, QButtonGroup*& buttons, std::initializer_list<const char*> items) {
    auto* box = new QGroupBox("You want to:", parent);
    box->setObjectName(name);
    buttons = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    int id = 0;
    for (const char* text : items) {
        auto* radio = new QRadioButton(FromUtf8(text), box);
        buttons->addButton(radio, id++);
        layout->addWidget(radio);
    }
    buttons->button(0)->setChecked(true);
    return box;
}

// The error_code form reports a bad path as false instead of throwing. A directory of that name
// does not count.
bool FileExists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

}  // namespace

TFScegliApriHtml::TFScegliApriHtml(QWidget* parent) : TKeptDialog(parent, "FScegliApriHtml") {
    setWindowTitle("Open");
    RGkind = Group(this, "RGkind", KindButtons,
                   {"insert page in current hypertext (page import)", "open new hypertext with this page as first page",
                    "edit a page set (hypertext) with this page as home page"});
    RGokw = Group(
        this, "RGokw", OkwButtons,
        {"edit this page in his own hypertext (native format)", "open a copy of the hypertext that contains the page",
         "open a new hypertext with the page copied as first page", "insert a copy of the page in current hypertext"});
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName("LabelInfo");
    LabelInfo->setWordWrap(true);
    BCerca = PropButton(this, "BCerca", "Search...");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelInfo);
    layout->addWidget(RGkind);
    layout->addWidget(RGokw);
    layout->addWidget(new QLabel("(Format losses, if any, may be corrected in the editor)", this));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BCerca);
    buttons->addStretch(1);
    // BOk and BCancel are null until this call, so their signals are connected below it.
    PropOkCancel(this, buttons, BOk, BCancel);
    layout->addLayout(buttons);
    connect(BOk, &QPushButton::clicked, this, &TFScegliApriHtml::Ok);
    // Cancel leaves Choice as it was, 0 in a new window, which is also a valid answer; callers
    // must look at the dialog result first.
    connect(BCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(BCerca, &QPushButton::clicked, this, &TFScegliApriHtml::Search);
    RestoreFormPlace(*this, "FScegliApriHtml");
}

void TFScegliApriHtml::Shown() {
    const bool named = !DocFile.empty();
    RGkind->setVisible(!named);
    RGokw->setVisible(named);
    LabelInfo->setVisible(named);
    // Hidden by default; it comes back below just when a hypertext is named but its file is not
    // found.
    BCerca->setVisible(false);
    if (named) {
        if (FileExists(DocFile)) {
            LabelInfo->setText(QStringLiteral("This html page comes from the hypertext  \"") + FromFileName(DocFile) +
                               QStringLiteral("\":  will use the page in native format, i.e. will get the page from "
                                              "the hypertext. "));
        } else {
            LabelInfo->setText(
                QStringLiteral("This Html page comes from the hypertext  \"") + FromFileName(DocFile) +
                QStringLiteral("\". TAVORA can't find it. Press Search to search for it. If you don't search you will "
                               "edit the Html, and some page formatting may be lost."));
            BCerca->setVisible(true);
        }
    }
    (named ? RGokw : RGkind)->setFocus();
}

void TFScegliApriHtml::Ok() {
    const bool named = !DocFile.empty();
    // The second group is shifted by 3 to follow the first: its third button has id 2 and gives 5,
    // while the third button of the first group gives 2.
    Choice = std::uint8_t(named ? OkwButtons->checkedId() + 3 : KindButtons->checkedId());
    // Working on the page in its hypertext or opening a copy needs the file.
    if (named && !FileExists(DocFile) && (Choice == 3 || Choice == 4)) {
        // Any answer but Yes keeps the window open so that Search can be used; Choice is already
        // set but is written again at the next Ok. After Yes it stays 3 or 4 although the file is
        // absent, so the caller has to check for the file itself.
        if (AskYesNo("The TAVORA hypertext pertaining the selected page was not found. Choose No, then Search, to "
                     "search for the hypertext. Choose Yes to try import hypertext from Html.") != idYes)
            return;
    }
    done(QDialog::Accepted);
}

void TFScegliApriHtml::Search() {
    // The search works on a copy, so a failed or cancelled one cannot alter DocFile. Without
    // FindFile the button does nothing.
    std::string found = DocFile;
    if (FindFile && FindFile(found)) DocFile = found;
}

}  // namespace tavora
