/*
 * Creates or edits one small object that holds an annotation, raw HTML, a server program or a link
 * that opens or closes a window, with a sheet for each kind. Shown resets the window, decides from
 * SpecialObject whether it edits or inserts, and loads the matching sheet; BOkClick stores from
 * whichever sheet is in front. A show-window object refers to a link object, which in turn refers
 * to the target page, and both references are numbers resolved through the owning page text.
 * BOkClick does its checks and questions before it creates or changes an object, so a refusal
 * leaves the document as it was.
 */
#include "dialogs/widgets/u3commentiF.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "convert/uOKWhtmlText.h"
#include "dialogs/u3specialLink.h"
#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3panelSearch.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3datiFinestra.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uFormWindows.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uDocText.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWstatus.h"
#include "foundation/CodePageInfo.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "platform/Environment.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// Jump kinds whose link carries a window-settings record.
bool IndependentWindow(std::uint8_t jump) { return jump == 2 || jump == 4 || jump == 7; }

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(FromUtf8(caption), parent);
    l->setObjectName(name);
    return l;
}

// Memo text from stored lines: CR LF, CR or LF end a line; the break after
// the last line is not shown.
QString MemoText(const std::string& lines) {
    // Breaks are brought to LF on the stored bytes, before they become shown text. "a\r\nb\r\n"
    // gives "a\nb".
    std::string text;
    text.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == '\r') {
            // Steps over the LF of a CR LF pair, so the pair counts as one break and not as two.
            if (i + 1 < lines.size() && lines[i + 1] == '\n') ++i;
            text += '\n';
        } else {
            text += lines[i];
        }
    }
    // Only one break is taken off: "a\r\n\r\n" becomes "a\n", so an empty last line survives
    // loading and MemoLines writes it back.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return ShownText(DialogHost().MainHypertext(), text);
}

// A click on the page name chooses the page too.
class TClickLabelFilter : public QObject {
public:
    // The parent owns the filter. It is installed with the watched label as parent, so it goes
    // when the label goes.
    TClickLabelFilter(QObject* parent, std::function<void()> click) : QObject(parent), click_(std::move(click)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) click_();
        // The base call returns false, so the label still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> click_;
};

}  // namespace

// The reverse of MemoText: each memo line is converted by itself and ended with CR LF, the last
// one too, so "a\nb" is stored as "a\r\nb\r\n".
std::string TFcommenti::MemoLines(const QPlainTextEdit& memo) {
    const QString text = memo.toPlainText();
    // Splitting an empty text still yields one empty line; without this return an empty memo would
    // be stored as a lone CR LF.
    if (text.isEmpty()) return {};
    std::string out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        out += DocumentBytes(DialogHost().MainHypertext(), line);
        out += "\r\n";
    }
    return out;
}

// The author is the first line, but only if its CR lies within the first 50 bytes. "Ann\r\nHello"
// has its CR at 3 and gives author "Ann" and text "Hello". With the CR at 50 or later, or with
// none, the whole content is text and the author is empty. A CR at 0 counts as an author line that
// is empty.
void TFcommenti::SplitAnnotation(const std::string& decoded, std::string& author, std::string& text, bool& hasAuthor) {
    const std::size_t limit = std::min<std::size_t>(50, decoded.size());
    const std::size_t cr = decoded.find('\r');
    hasAuthor = cr != std::string::npos && cr < limit;
    if (!hasAuthor) {
        author.clear();
        text = decoded;
        return;
    }
    author = decoded.substr(0, cr);
    std::size_t start = cr + 1;
    // The LF is optional, so an author line ended by a lone CR is split as well.
    if (start < decoded.size() && decoded[start] == '\n') ++start;
    text = decoded.substr(start);
}

TFcommenti::TFcommenti(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "Fcommenti") {
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");

    // Html.
    TShtml = AddCodeTab(Tabs, measurer, "Html", CodePanel);

    // Run program: only an object that has one shows it.
    TSProgramma = new QWidget(Tabs);
    TSProgramma->setObjectName("TSProgramma");
    auto* prog = new QVBoxLayout(TSProgramma);
    auto* programNote =
        Label(TSProgramma, "LabelProgram",
              "Name of program to run on server (note that this function may be disabled on your server):");
    programNote->setWordWrap(true);
    prog->addWidget(programNote);
    MemoProg = new QPlainTextEdit(TSProgramma);
    MemoProg->setObjectName("MemoProg");
    prog->addWidget(MemoProg, 1);
    Tabs->addTab(TSProgramma, QStringLiteral("Run program"));

    // Annotation.
    TSannotazione = new QWidget(Tabs);
    TSannotazione->setObjectName("TSannotazione");
    auto* ann = new QGridLayout(TSannotazione);
    ann->addWidget(Label(TSannotazione, "LabelAuthor", "Author:"), 0, 0);
    Eannot = new QLineEdit(TSannotazione);
    Eannot->setObjectName("Eannot");
    // With one byte per character, 47 characters put the CR of the author line at 47 at most,
    // inside the 50 bytes that SplitAnnotation looks at.
    Eannot->setMaxLength(47);
    ann->addWidget(Eannot, 0, 1);
    CBinhtml = new QCheckBox(QStringLiteral("insert in HTML"), TSannotazione);
    CBinhtml->setObjectName("CBinhtml");
    ann->addWidget(CBinhtml, 0, 2);
    ann->addWidget(Label(TSannotazione, "LabelAnnotation", "Insert annotation:"), 1, 0, 1, 3);
    MemoAnn = new QPlainTextEdit(TSannotazione);
    MemoAnn->setObjectName("MemoAnn");
    ann->addWidget(MemoAnn, 2, 0, 1, 3);
    ann->setRowStretch(2, 1);
    ann->setColumnStretch(1, 1);
    Tabs->addTab(TSannotazione, QStringLiteral("Annotation"));

    // Show window.
    TSlancia = new QWidget(Tabs);
    TSlancia->setObjectName("TSlancia");
    auto* show = new QVBoxLayout(TSlancia);
    WindowTabs = new QTabWidget(TSlancia);
    WindowTabs->setObjectName("WindowTabs");
    TSapri = new QWidget(WindowTabs);
    TSapri->setObjectName("TSapri");
    auto* open = new QGridLayout(TSapri);
    BscegliPag = PropButton(TSapri, "BscegliPag", "Page that will show in window/frame...");
    open->addWidget(BscegliPag, 0, 0);
    LabelPag = Label(TSapri, "LabelPag", "...");
    LabelPag->setCursor(Qt::PointingHandCursor);
    LabelPag->installEventFilter(new TClickLabelFilter(LabelPag, [this] { BscegliPagClick(); }));
    open->addWidget(LabelPag, 0, 1);
    // The order of the items is their meaning: RGsepClick and BOkClick read index 1 as the frame
    // choice, and LoadShowWindow sets 0 or 1 from the stored mode.
    RGsep = new TRadioGroup(TSapri, "RGsep", QStringLiteral("Page shows as:"));
    RGsep->AddItem(QStringLiteral("independent window"));
    RGsep->AddItem(QStringLiteral("replace frame with same name"));
    RGsep->SetItemIndex(0);
    open->addWidget(RGsep, 1, 0);
    EditN = new QLineEdit(TSapri);
    EditN->setObjectName("EditN");
    open->addWidget(EditN, 1, 1, Qt::AlignTop);
    WindowData = new TDatiFinPanel(TSapri);
    WindowData->setObjectName("WindowData");
    open->addWidget(WindowData, 2, 0, 1, 2);
    open->setRowStretch(3, 1);
    WindowTabs->addTab(TSapri, QStringLiteral("Open-change window"));
    TSchiudi = new QWidget(WindowTabs);
    TSchiudi->setObjectName("TSchiudi");
    auto* close = new QGridLayout(TSchiudi);
    close->addWidget(Label(TSchiudi, "LabelWindowName", "Name:"), 0, 0);
    EfinNome = new TDropDownCombo(TSchiudi);
    EfinNome->setObjectName("EfinNome");
    EfinNome->setEditable(true);
    EfinNome->OnDropDown = [this] { EfinNomeDropDown(); };
    close->addWidget(EfinNome, 0, 1);
    close->addWidget(Label(TSchiudi, "LabelCloseWindow", "Close window:"), 1, 0);
    CBchiudi = new QCheckBox(QStringLiteral("main"), TSchiudi);
    CBchiudi->setObjectName("CBchiudi");
    close->addWidget(CBchiudi, 1, 1);
    close->setRowStretch(2, 1);
    close->setColumnStretch(1, 1);
    WindowTabs->addTab(TSchiudi, QStringLiteral("Close window"));
    show->addWidget(WindowTabs, 1);
    // Index 1 is stored as target kind 1, so these two items must keep their order as well.
    RGappare = new TRadioGroup(TSlancia, "RGappare", QString());
    RGappare->AddItem(QStringLiteral("single"));
    RGappare->AddItem(QStringLiteral("as frameset"));
    RGappare->SetItemIndex(0);
    show->addWidget(RGappare);
    Tabs->addTab(TSlancia, QStringLiteral("Show window"));

    layout->addWidget(Tabs, 1);
    auto* row = new QHBoxLayout;
    Bedita = PropButton(this, "Bedita", "Ok, E&dit");
    row->addWidget(Bedita);
    row->addStretch(1);
    PropOkCancel(this, row, BOk, BCancel);
    layout->addLayout(row);
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Bedita, &QPushButton::clicked, this, [this] { BeditaClick(); });
    connect(BscegliPag, &QPushButton::clicked, this, [this] { BscegliPagClick(); });
    // The tab signals are connected only now because adding the first tab already changes the
    // current one. WindowTabsChange would otherwise run before RGappare, which it uses, had been
    // made.
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { TabsChange(); });
    connect(WindowTabs, &QTabWidget::currentChanged, this, [this] { WindowTabsChange(); });
    connect(RGsep, &TRadioGroup::ItemClicked, this, [this] { RGsepClick(); });

    CodePanel->SetCaptionText(
        "The HTML code will not be syntax checked. You can insert a reference to any object internal to the "
        "hypertext.");
    CodePanel->SetMainOKWset(DialogHost().MainHypertext());
    CodePanel->Confirm = true;
    CodePanel->SetCanInsText(true);
    CodePanel->SetMask("*.htm_txt;");
    CodePanel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    // The Html sheet's code search: its button, F3 and F4 on that sheet.
    new TPanelSearch(this, CodePanel, [this] { return Tabs->currentWidget() == TShtml; });
    // A program to run can be edited, never made anew.
    Tabs->setTabVisible(Tabs->indexOf(TSProgramma), false);
    resize(720, 520);
    RestoreFormPlace(*this, "Fcommenti");
}

TFcommenti::~TFcommenti() = default;

// The flag goes back to its former value, not to true: Shown calls this with the flag off and
// needs it to stay off until the sheets are ready.
void TFcommenti::SetActiveSheet(QWidget* sheet) {
    // Not a change by the user: TabsChange stays out of it.
    const bool allowed = allowTabChange_;
    allowTabChange_ = false;
    Tabs->setCurrentWidget(sheet);
    allowTabChange_ = allowed;
}

// Finds the text whose reference numbers count for this object: its own owner text first, then the
// page of its visual, then the active page, and last the host's current page text. Loading and
// storing must both go through this choice, since a reference number is looked up in the text that
// gave it. The result can be null, and BOkClick then stores no show-window object.
TOKWtesto* TFcommenti::OwnerPage() const {
    if (SpecialObject && SpecialObject->OwnerText) return SpecialObject->OwnerText;
    // The text the editor works on: what it stores when the page is committed.
    TOKWpage* page = nullptr;
    if (auto* visual = SpecialObject ? dynamic_cast<TZadVisual*>(SpecialObject->Visual()) : nullptr)
        page = visual->Page();
    if (!page) page = DialogHost().ActivePage();
    if (page) return page->WorkText ? page->WorkText : page->DocText;
    return DialogHost().CurrentPageText();
}

// Prepares the window for the object at hand. The link and target pointers are cleared first, so
// that OK cannot write into the link of an object shown earlier.
void TFcommenti::Shown() {
    Bedita->hide();
    // The user's name is only a proposal: an annotation with an author line of its own replaces it
    // below, one without keeps it. The line edit cuts it to its 47 characters.
    Eannot->setText(ShownText(DialogHost().MainHypertext(), CurrentEnvironment().userName.substr(0, 79)));
    MemoProg->clear();
    MemoAnn->clear();
    setWindowTitle(QStringLiteral("Insert object"));
    LabelPag->clear();
    LinkObject = nullptr;
    TargetObject = nullptr;
    allowTabChange_ = false;  // until the sheets are set up
    WindowTabs->setCurrentWidget(TSapri);
    for (QWidget* sheet : {TShtml, TSannotazione, TSlancia}) Tabs->setTabVisible(Tabs->indexOf(sheet), true);
    Tabs->setTabVisible(Tabs->indexOf(TSProgramma), false);
    annotationEndsLine_ = true;
    importedComment_ = false;

    const std::uint8_t status = SpecialObject ? SpecialObject->Status() : 0;
    // The range test relies on the four kinds having neighbouring status values from Comment to
    // Reference. With no object, or a status outside that range, the window acts as for a new
    // object and StartTab picks the sheet.
    const bool editing = SpecialObject && status >= status::small::Comment && status <= status::small::Reference;
    QWidget* sheet = StartTab == stHtml ? TShtml : StartTab == stAnnotation ? TSannotazione : TSlancia;
    if (editing) {
        switch (status) {
            case status::small::Comment:
                setWindowTitle(QStringLiteral("Modify annotation"));
                sheet = TSannotazione;
                break;
            case status::small::HtmlCode:
                setWindowTitle(QStringLiteral("Modify Html/script"));
                sheet = TShtml;
                break;
            case status::small::ProgramCode:
                setWindowTitle(QStringLiteral("Modify program"));
                sheet = TSProgramma;
                break;
            default:
                Bedita->show();
                setWindowTitle(QStringLiteral("Modify show window"));
                sheet = TSlancia;
                break;
        }
        // Just the object's own sheet stays visible. BOkClick takes the kind from the current
        // sheet, so an edited object cannot change its kind.
        for (QWidget* other : {TShtml, TSProgramma, TSannotazione, TSlancia})
            Tabs->setTabVisible(Tabs->indexOf(other), other == sheet);
    }
    // Chosen after the others are hidden, because hiding the current tab makes the tab widget move
    // to another one by itself.
    SetActiveSheet(sheet);
    allowTabChange_ = !editing;

    // HTML code is read from the second block, while annotations and programs are read from the
    // main one.
    CodePanel->LoadFromStream(editing && status == status::small::HtmlCode ? SpecialObject->SecondBlock() : nullptr);
    EditN->setVisible(false);
    WindowData->setVisible(true);
    RGsep->SetItemIndex(0);
    if (editing) {
        switch (status) {
            case status::small::Comment: {
                // A working copy: the object's block stays as it is.
                TMemoryStream copy(SpecialObject->MainBlock() ? SpecialObject->MainBlock()->Bytes() : std::string());
                // An imported comment needs both the flag in the record and the known head at the
                // start of the bytes. Its block is plain text, so it must be tested before
                // decoding and must not be decoded.
                importedComment_ = SpecialObject->Rec().Get<rec::small::Imported>() != 0 &&
                                   copy.Bytes().starts_with(ImportedCommentHead);
                if (!importedComment_) DecodeStreamInPlace(copy);
                std::string author, text;
                bool hasAuthor = false;
                SplitAnnotation(copy.Bytes(), author, text, hasAuthor);
                if (hasAuthor) Eannot->setText(ShownText(DialogHost().MainHypertext(), author));
                // MemoLines ends the last line too, so this remembers whether the stored text did.
                // For "abc" it is false, and BOkClick takes the added break off again. An empty
                // text counts as ended.
                annotationEndsLine_ = text.empty() || text.back() == '\n' || text.back() == '\r';
                // True only for text with LF breaks and no CR at all, so that BOkClick can write
                // the same kind of break back.
                importedLinesEndLf_ = text.find('\n') != std::string::npos && text.find('\r') == std::string::npos;
                MemoAnn->setPlainText(MemoText(text));
                // Both are read back from the controls, not taken from the stored bytes. What a
                // control changes on loading, such as a shortened author, then does not pass for
                // an edit.
                loadedAuthor_ = Eannot->text();
                loadedText_ = MemoAnn->toPlainText();
                CBinhtml->setChecked(SpecialObject->Rec().Get<rec::small::Imported>() != 0);
                break;
            }
            case status::small::ProgramCode:
                MemoProg->setPlainText(MemoText(SpecialObject->MainBlock() ? SpecialObject->MainBlock()->Bytes() : ""));
                break;
            case status::small::Reference: LoadShowWindow(); break;
            default: break;
        }
    }
    // Called directly because no signal comes when the right sheet was already in front; RGappare
    // would then keep the visibility of an earlier showing.
    WindowTabsChange();
    if (sheet == TSProgramma)
        MemoProg->setFocus();
    else if (sheet == TSannotazione)
        MemoAnn->setFocus();
    else if (sheet == TShtml)
        CodePanel->FocusEditor();
}

// Follows two references: from the object to its link, then from the link to the target page. Both
// are looked up in the owning text, or through ResolveReference if there is none. A link that is
// missing or of another kind leaves LinkObject null; the sheet is then not filled and OK makes a
// new link.
void TFcommenti::LoadShowWindow() {
    TOKWtesto* text = OwnerPage();
    const std::int32_t ref = SpecialObject->Rec().Get<rec::small::Reference>();
    LinkObject = text ? text->GetObjectByRef(ref) : ResolveReference(*SpecialObject, ref);
    if (LinkObject && LinkObject->Kind() != speclink) LinkObject = nullptr;
    if (LinkObject) {
        const TObjectRecord& r = LinkObject->Rec();
        RGappare->SetItemIndex(r.Get<rec::slink::TargetKind>() == 1 ? 1 : 0);
        const std::string name = r.GetStr<rec::slink::WindowName>();
        EfinNome->setEditText(ShownText(DialogHost().MainHypertext(), name));
        if (IndependentWindow(r.Get<rec::slink::OpenMode>())) {
            WindowData->LoadFromStream(LinkObject->MainBlock());
            // Set after the settings are loaded, so the name in the link's record is the one that
            // stands.
            WindowData->SetNome(name);
            RGsep->SetItemIndex(0);
        } else {
            RGsep->SetItemIndex(1);
            EditN->setText(ShownText(DialogHost().MainHypertext(), name));
        }
        // Shows either WindowData or EditN for the choice just set, without counting on
        // SetItemIndex to raise the click signal.
        RGsepClick();
        const std::int32_t target = r.Get<rec::slink::Target>();
        TargetObject = text ? text->GetObjectByRef(target) : ResolveReference(*LinkObject, target);
        ShowTargetName();
        if (r.Get<rec::slink::Action>() == status::slink::CloseWindow) {
            WindowTabs->setCurrentWidget(TSchiudi);
            // In a closing link the anchor field holds this check box: -2 for ticked, -1 for not.
            CBchiudi->setChecked(r.Get<rec::slink::Anchor>() == -2);
        } else {
            WindowTabs->setCurrentWidget(TSapri);
        }
    }
    // Ok, Edit moves the editor to the target, so it needs a target that is a page.
    Bedita->setEnabled(TargetObject && TargetObject->Kind() == testoHtml);
}

void TFcommenti::ShowTargetName() {
    LabelPag->setText(TargetObject ? "(" + ShownText(DialogHost().MainHypertext(), TargetObject->GetName()) + ")"
                                   : QString());
}

void TFcommenti::TabsChange() {
    // Switches made while Shown sets up the sheets, and those while an object is edited, are
    // ignored; otherwise Bedita would be hidden in the one case that shows it.
    if (!allowTabChange_) return;
    Bedita->hide();
    QWidget* sheet = Tabs->currentWidget();
    if (sheet == TSProgramma && MemoProg->isVisible())
        MemoProg->setFocus();
    else if (sheet == TSannotazione && MemoAnn->isVisible())
        MemoAnn->setFocus();
}

// The choice is hidden but not reset: BOkClick stores it for a closing link too.
void TFcommenti::WindowTabsChange() { RGappare->setVisible(WindowTabs->currentWidget() != TSchiudi); }

void TFcommenti::RGsepClick() {
    // Anything but index 1 counts as an independent window, as in BOkClick, where a jump other
    // than the frame's is stored as 2.
    const bool independent = RGsep->ItemIndex() != 1;
    WindowData->setVisible(independent);
    EditN->setVisible(!independent);
}

void TFcommenti::BscegliPagClick() {
    TFCollega dialog(this);
    dialog.Mode = TCollegaMode::ChooseWindowTarget;
    dialog.OnLink = nullptr;
    dialog.StartObject = TargetObject;
    // If the choice is cancelled, the former target and its name stay.
    if (RunModal(dialog) == QDialog::Accepted && dialog.ChosenObject) {
        TargetObject = dialog.ChosenObject;
        ShowTargetName();
    }
    Bedita->setEnabled(TargetObject && TargetObject->Kind() == testoHtml);
}

void TFcommenti::EfinNomeDropDown() {
    // The names are gathered when the list is first opened and then kept. A search that found none
    // is repeated at the next opening.
    if (EfinNome->count() > 0) return;
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString typed = EfinNome->currentText();
    for (const std::string& name : WindowNamesInUse(*set))
        EfinNome->addItem(ShownText(DialogHost().MainHypertext(), name));
    // Adding the first item to an empty combo box makes it current and overwrites the edit text,
    // so what the user typed is put back.
    EfinNome->setEditText(typed);
    QApplication::restoreOverrideCursor();
}

// Returns true at once if a name is already there. Otherwise an empty answer is asked for again,
// and so is one the document's code page cannot hold, after a message. False means the user
// cancelled, and the name is then still empty.
bool TFcommenti::AskWindowName(std::string& name) {
    // Asked until a name is given; Cancel goes back to the dialog.
    while (name.empty()) {
        QString answer;
        if (!InputQueryForm("Ondix", "Insert a name for the window", answer, nullptr, false)) return false;
        TOKWset* set = DialogHost().MainHypertext();
        if (!FitsDocument(set, answer)) {
            ShowError(UnmappedFieldMessage("Insert a name for the window", TextCodePageOf(set)));
            continue;
        }
        name = DocumentBytes(set, answer);
    }
    return true;
}

// Works in three steps: check the input of the sheet in front, create or back up the object, then
// store. The early returns all belong before the second step, so that a refused OK leaves the
// object unchanged.
void TFcommenti::BOkClick() {
    QWidget* sheet = Tabs->currentWidget();
    const bool closing = WindowTabs->currentWidget() == TSchiudi;
    const bool frame = RGsep->ItemIndex() == 1;
    // A comment or program text the hypertext cannot hold stops the
    // confirmation before anything is stored, named.
    const auto fits = [](QWidget* box, const QString& text, const char* field) {
        // The converted bytes serve only for the check; the text is converted again when it is
        // stored.
        std::string bytes;
        if (AcceptFieldText(DialogHost().MainHypertext(), text, field, bytes)) return true;
        box->setFocus();
        return false;
    };
    // The author is tested first and a failure ends the test, so one OK reports and focuses one
    // field only.
    if (sheet == TSannotazione &&
        !(fits(Eannot, Eannot->text(), "Author") && fits(MemoAnn, MemoAnn->toPlainText(), "Comment")))
        return;
    if (sheet == TSProgramma && !fits(MemoProg, MemoProg->toPlainText(), "Program")) return;
    std::string windowName;
    if (sheet == TSlancia) {
        // The name comes from the control that belongs to the choice: the closing sheet, the frame
        // field or the window settings.
        windowName = closing ? DocumentBytes(DialogHost().MainHypertext(), EfinNome->currentText())
                     : frame ? DocumentBytes(DialogHost().MainHypertext(), EditN->text())
                             : WindowData->Nome();
        if (!AskWindowName(windowName)) return;
        // A name that was asked for goes back into its control. For an independent window this
        // must precede SaveToStream below, which saves from that panel.
        if (closing)
            EfinNome->setEditText(ShownText(DialogHost().MainHypertext(), windowName));
        else if (frame)
            EditN->setText(ShownText(DialogHost().MainHypertext(), windowName));
        else
            WindowData->SetNome(windowName);
    }
    TOKWtesto* page = sheet == TSlancia ? OwnerPage() : nullptr;
    if (sheet == TSlancia && !page) return;  // a show-window object lives in a page text

    // The backup has to come before the first change to the object, or it would already find the
    // new contents.
    if (!SpecialObject)
        SpecialObject = NewFormObject(shortObj);
    else
        BackupFormVisual(*SpecialObject);

    if (sheet == TShtml) {
        SpecialObject->SetStatus(status::small::HtmlCode);
        SpecialObject->DropMainBlock();
        StoreFormHtml(*CodePanel, *SpecialObject);
    } else if (sheet == TSProgramma) {
        SpecialObject->SetStatus(status::small::ProgramCode);
        // Program text is stored as plain lines; Shown reads it back without decoding.
        SpecialObject->SetMainBlock(std::make_unique<TMemoryStream>(MemoLines(*MemoProg)));
    } else if (sheet == TSannotazione) {
        SpecialObject->SetStatus(status::small::Comment);
        // An imported comment that was not edited keeps its block byte for byte; only the check
        // box is stored.
        const bool unchanged =
            importedComment_ && Eannot->text() == loadedAuthor_ && MemoAnn->toPlainText() == loadedText_;
        if (!unchanged) {
            std::string lines = MemoLines(*MemoAnn);
            // Takes off the break MemoLines added if the loaded text had none at its end: "abc"
            // comes back as "abc\r\n", five bytes, and is cut to three. A new annotation keeps the
            // break.
            if (!annotationEndsLine_ && lines.ends_with("\r\n")) lines.resize(lines.size() - 2);
            // The author line is written even when the author is empty. SplitAnnotation then finds
            // the CR at 0 and does not take the first line of the text for an author.
            std::string bytes = DocumentBytes(DialogHost().MainHypertext(), Eannot->text()) + "\r\n";
            // The bytes stay plain only while the author line still equals the imported head,
            // which is what Shown looks for. With another author the block is encoded, and Shown
            // will decode it.
            const bool raw = importedComment_ && bytes == ImportedCommentHead;
            // "a\r\nb" becomes "a\nb" again. The author line is not touched, so its CR LF still
            // matches the head.
            if (raw && importedLinesEndLf_) std::erase(lines, '\r');
            auto block = std::make_unique<TMemoryStream>(bytes + lines);
            // Author and text are encoded together as one block, since Shown decodes the whole
            // block before it splits them.
            if (!raw) EncodeStreamInPlace(*block);
            SpecialObject->SetMainBlock(std::move(block));
        }
        SpecialObject->Rec().Set<rec::small::Imported>(CBinhtml->isChecked() ? 1 : 0);
    } else {
        SpecialObject->SetStatus(status::small::Reference);
        // A link found on loading is changed in place; a new one is made only when there is none.
        if (!LinkObject) {
            LinkObject = new TOKWoggetto;
            LinkObject->SetKind(speclink);
            LinkObject->SetHypertext(DialogHost().MainHypertext());
            LinkObject->Release();
            LinkObject->InitNew();
        }
        // The number belongs to this page's text, the same one LoadShowWindow asks when the object
        // is opened again.
        SpecialObject->Rec().Set<rec::small::Reference>(LinkObject->IsContainedIn(page));
        SpecialObject->DropMainBlock();
        TObjectRecord& r = LinkObject->Rec();
        const std::uint8_t jump = frame ? 1 : 2;
        r.Set<rec::slink::OpenMode>(jump);
        r.Set<rec::slink::TargetKind>(RGappare->ItemIndex() == 1 ? 1 : 0);
        if (!closing) {
            r.Set<rec::slink::Action>(status::slink::ShowPage);
            // Only an independent window has settings to save; for a frame, jump 1, the name in
            // the record is enough.
            if (IndependentWindow(jump)) {
                std::unique_ptr<TMemoryStream> settings;
                WindowData->SaveToStream(settings);
                LinkObject->SetMainBlock(std::move(settings));
            }
        } else {
            r.Set<rec::slink::Action>(status::slink::CloseWindow);
            // The anchor is written only for a closing link, where LoadShowWindow reads it back as
            // the check box.
            r.Set<rec::slink::Anchor>(CBchiudi->isChecked() ? -2 : -1);
        }
        r.SetStr<rec::slink::WindowName>(windowName);
        // -1 stands for no target, as when a closing link was made without choosing a page.
        r.Set<rec::slink::Target>(TargetObject ? TargetObject->IsContainedIn(page) : -1);
    }
    // Comes after all fields are stored, so the visual draws the new contents. An object without
    // such a visual is skipped.
    if (auto* visual = dynamic_cast<TZadVisual*>(SpecialObject->Visual())) visual->RefreshFromObject();
    accept();
}

// BOkClick returns nothing, so the dialog result tells whether it stored. After a refused text or
// a cancelled window name the dialog stays open and the editor stays on its page.
void TFcommenti::BeditaClick() {
    BOkClick();
    if (result() != QDialog::Accepted || !TargetObject || TargetObject->Kind() != testoHtml) return;
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) editor->SetMainPageNumber(TargetObject->Index());
}

}  // namespace tavora
