/*
 * Edits a form button, either an existing one or one created on OK: its kind, texts, image with
 * display size, target page and extra HTML. Shown copies the button's record into the controls and
 * into working fields (image, size, target page), the handlers change just those, and BOkClick
 * writes them back, so a cancelled window leaves the record as it was. Two flags keep control
 * signals from running handlers during the window's own changes: busy_ while values are filled in,
 * renaming_ while the identifier is set. An image not yet registered belongs to this window until
 * OK registers it.
 */
#include "dialogs/widgets/u3bottoni.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/u3RunApp.h"
#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uFormWindows.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace bt = rec::button;

constexpr int TextLimit = 79;
// Highest object id that ShowTarget will load into the page preview; a negative or larger id hides
// the preview instead.
constexpr std::int32_t LastPageId = 0x00FFFFFF;

// The pairs are program path and parameters, and a pair's position is the tag RunTextPlugin
// receives. The guarded menu pointer turns null by itself when the menu is destroyed.
struct TTextPlugins {
    std::vector<std::pair<std::string, std::string>> list;
    QPointer<QMenu> menu;
};

TTextPlugins& TextPlugins() {
    static TTextPlugins plugins;
    return plugins;
}

// Returns a reference to the slot, so the constructor and destructor can write it through the
// call.
TFbottoni*& OpenWindow() {
    static TFbottoni* window = nullptr;
    return window;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text) {
    auto* edit = new QLineEdit(FromUtf8(text), parent);
    edit->setObjectName(name);
    edit->setMaxLength(TextLimit);
    return edit;
}

QPushButton* PushButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(FromUtf8(caption), parent);
    button->setObjectName(name);
    // In a dialog a push button is auto-default unless told otherwise, and Enter in a text box
    // could then press it instead of OK.
    button->setAutoDefault(false);
    return button;
}

// value x numerator / denominator in integers; the value itself when the
// picture has no size (nothing to scale by).
int Scale(int value, int numerator, int denominator) {
    if (denominator == 0) return value;
    // The product is formed in 64 bits so it can't overflow before the division. The division
    // drops the fraction: width 67 of 200 gives 33 percent, and 33 percent of 200 gives 66.
    return int(std::int64_t(value) * numerator / denominator);
}

// A size as the record's 16-bit field can keep it.
std::int16_t Int16(int value) { return std::int16_t(std::clamp(value, 0, 32767)); }

}  // namespace

// Replaces the list for open windows too, since RunTextPlugin reads it at each call, whereas a
// window takes the menu once, in its constructor.
void TFbottoni::SetTextPlugins(std::vector<std::pair<std::string, std::string>> plugins, QMenu* menu) {
    TextPlugins().list = std::move(plugins);
    TextPlugins().menu = menu;
}

// Gives the window constructed last, or null once that one is destroyed.
TFbottoni* TFbottoni::Current() { return OpenWindow(); }

TFbottoni::TFbottoni(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "Fbottoni") {
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");

    TSbutton = new QWidget(Tabs);
    TSbutton->setObjectName("TSbutton");
    auto* props = new QGridLayout(TSbutton);
    RGtipo = new TRadioGroup(TSbutton, "RGtipo", QStringLiteral("Button kind"));
    RGtipo->AddItem(QStringLiteral("Submit data"));
    RGtipo->AddItem(QStringLiteral("Reset data"));
    Ecaption = Edit(TSbutton, "Ecaption", "Button text");
    Ename = Edit(TSbutton, "Ename", "");
    BScegliImg = PushButton(TSbutton, "BScegliImg", "choose image...");
    BNoImg = PushButton(TSbutton, "BNoImg", "No image");
    EditX = new TRvSpinEdit(TSbutton);
    EditX->setObjectName("EditX");
    EditY = new TRvSpinEdit(TSbutton);
    EditY->setObjectName("EditY");
    // One range serves both units, because the same boxes hold pixels or percent depending on
    // CBpercent.
    for (TRvSpinEdit* edit : {EditX, EditY}) {
        edit->SetMinValue(1);
        edit->SetMaxValue(10000);
        edit->SetValue(100);
    }
    CBpercent = new QCheckBox(QStringLiteral("Percent"), TSbutton);
    CBpercent->setObjectName("CBpercent");
    DisplayImg = new QLabel(TSbutton);
    DisplayImg->setObjectName("DisplayImg");
    DisplayImg->setFixedSize(120, 60);
    // Stretches the picture to the fixed 120 x 60 box, so the preview doesn't keep its
    // proportions.
    DisplayImg->setScaledContents(true);
    DisplayImg->setFrameShape(QFrame::StyledPanel);
    BPluginText = new QToolButton(TSbutton);
    BPluginText->setObjectName("BPluginText");
    BPluginText->setText(QStringLiteral("Plugin"));
    BPluginText->setPopupMode(QToolButton::InstantPopup);
    auto* note =
        new QLabel(QStringLiteral("Please use \"Insert >Image\" to insert normal buttons (for more information "
                                  "about Forms, please see the PDF manual). Right click the image to link it."),
                   TSbutton);
    note->setWordWrap(true);
    auto* texts = new QFormLayout;
    texts->addRow(QStringLiteral("Button text:"), Ecaption);
    texts->addRow(QStringLiteral("Identifier (opt.) :"), Ename);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(EditX);
    sizes->addWidget(new QLabel(QStringLiteral("x"), TSbutton));
    sizes->addWidget(EditY);
    sizes->addWidget(CBpercent);
    texts->addRow(QStringLiteral("Image size:"), sizes);
    auto* images = new QHBoxLayout;
    images->addWidget(BScegliImg);
    images->addWidget(BNoImg);
    images->addWidget(DisplayImg);
    images->addWidget(BPluginText);
    images->addWidget(new QLabel(QStringLiteral("(plugin)"), TSbutton));
    images->addStretch(1);
    props->addWidget(RGtipo, 0, 0);
    props->addLayout(texts, 0, 1);
    props->addLayout(images, 1, 0, 1, 2);
    props->addWidget(note, 2, 0, 1, 2);
    props->setRowStretch(3, 1);
    Tabs->addTab(TSbutton, QStringLiteral("Button properties"));

    TSavanzate = new QWidget(Tabs);
    TSavanzate->setObjectName("TSavanzate");
    auto* advanced = new QGridLayout(TSavanzate);
    RGesteso = new TRadioGroup(TSavanzate, "RGesteso", QStringLiteral("Button function"));
    RGesteso->AddItem(QStringLiteral("submit data"));
    RGesteso->AddItem(QStringLiteral("change page"));
    BscegliPag = PushButton(TSavanzate, "BscegliPag", "choose page...");
    BBack = PushButton(TSavanzate, "BBack", "Back");
    PagePreview = new TOKWCustomFrameSet(TSavanzate, measurer);
    PagePreview->setObjectName("PagePreview");
    // The preview shows pages of the main hypertext itself, so it is read-only here and the
    // destructor unlinks it again.
    PagePreview->SetLinkedOKWset(DialogHost().MainHypertext());
    PagePreview->SetReadOnly(true);
    PagePreview->NoFocus = true;
    PagePreview->setMinimumSize(300, 200);
    advanced->addWidget(RGesteso, 0, 0);
    advanced->addWidget(BscegliPag, 1, 0);
    advanced->addWidget(BBack, 2, 0);
    advanced->addWidget(PagePreview, 0, 1, 4, 1);
    advanced->setColumnStretch(1, 1);
    advanced->setRowStretch(3, 1);
    Tabs->addTab(TSavanzate, QStringLiteral("Advanced"));

    CodePanel = AddFormHtmlTab(
        Tabs, measurer, "You can insert HTML parameters. They will be inserted in <INPUT> tag, without any check.",
        "*.btn_txt;");
    // AddFormHtmlTab returns the panel, and the tab page is reached as its parent.
    TShtml = CodePanel->parentWidget();
    layout->addWidget(Tabs, 1);

    layout->addLayout(PropOkCancel(this, BOk, BCancel));

    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(RGesteso, &TRadioGroup::ItemClicked, this, [this] { RGestesoClick(); });
    connect(BScegliImg, &QPushButton::clicked, this, [this] { BScegliImgClick(); });
    connect(BNoImg, &QPushButton::clicked, this, [this] { BNoImgClick(); });
    connect(BscegliPag, &QPushButton::clicked, this, [this] { BscegliPagClick(); });
    connect(BBack, &QPushButton::clicked, this, [this] { PagePreview->ShowPreviousPage(); });
    connect(CBpercent, &QCheckBox::toggled, this, [this] { CBpercentClick(); });
    connect(Ename, &QLineEdit::textChanged, this, [this] { EnameChange(); });
    // Reloads the target page on entering the Advanced tab.
    connect(Tabs, &QTabWidget::currentChanged, this, [this] {
        if (Tabs->currentWidget() == TSavanzate) ShowTarget();
    });
    // Following a link inside the preview also picks the page it leads to as the button's target.
    PagePreview->OnDoLink = [this](TOKWCustomFrameSet&, QObject*, TOKWoggetto* object) { PagePreviewDoLink(object); };

    // The main window's text plug-in menu serves this window while it exists.
    pluginMenu_ = TextPlugins().menu;
    // The tool button doesn't take ownership of the menu; it is only borrowed, and the destructor
    // detaches it.
    if (pluginMenu_) BPluginText->setMenu(pluginMenu_);
    BPluginText->setEnabled(pluginMenu_ != nullptr);
    OpenWindow() = this;

    resize(700, 460);
    RestoreFormPlace(*this, "Fbottoni");
}

TFbottoni::~TFbottoni() {
    // A window constructed later may have taken the slot, so it is cleared only if it still points
    // here.
    if (OpenWindow() == this) OpenWindow() = nullptr;
    BPluginText->setMenu(nullptr);
    DropImage();
    PagePreview->Clear();
    PagePreview->SetLinkedOKWset(nullptr);
}

// Item 1 is "change page", as added second in the constructor; the order of those items must stay
// in step with this test.
bool TFbottoni::ChangePage() const { return RGesteso->ItemIndex() == 1; }

void TFbottoni::Shown() {
    Tabs->setCurrentWidget(TSbutton);
    pageText_ = DialogHost().CurrentPageText();
    // Filling the controls must not act like user input: without the flag, a signal from RGesteso
    // could open the page chooser and one from CBpercent could convert the sizes again.
    busy_ = true;
    if (Button && Button->Kind() == bottoneCGI) {
        const TObjectRecord& r = Button->Rec();
        setWindowTitle(QStringLiteral("Button properties"));
        CodePanel->LoadFromStream(Button->SecondBlock());
        // A clear button (4) shows as the reset it is saved as.
        const std::uint8_t type = r.Get<bt::Type>();
        RGtipo->SetItemIndex(type == 3 || type == 4 ? 1 : 0);
        SetFormText(*Ecaption, r.GetStr<bt::Caption>());
        const std::int32_t link = r.Get<bt::Link>();
        // A negative link means the button submits data; zero or more refers to the page to open.
        if (link < 0) {
            RGesteso->SetItemIndex(0);
        } else {
            TOKWset* set = DialogHost().MainHypertext();
            // For a button inside a text the link is a reference that the owner text resolves;
            // without an owner text it is an object id in the main hypertext.
            target_ = Button->OwnerText ? Button->OwnerText->GetObjectByRef(link)
                      : set             ? set->GetObject(link)
                                        : nullptr;
            targetRef_ = link;
            RGesteso->SetItemIndex(1);
            SetFormText(*Ename, "pagid" + std::to_string(link));
        }
        SetFormText(*Ename, r.GetStr<bt::Name>());
        // An image id of -1 means no image. Otherwise the sizes come from the button's own record,
        // so a display size set earlier survives reopening.
        if (r.Get<bt::Image>() != -1) {
            image_ = Button->GetImage();
            if (image_) {
                size_.naturalWidth = r.Get<bt::NaturalWidth>();
                size_.naturalHeight = r.Get<bt::NaturalHeight>();
                size_.width = r.Get<bt::Width>();
                size_.height = r.Get<bt::Height>();
                size_.percent = r.Get<bt::InPercent>() == 1;
                ShowSize();
            }
        }
    } else {
        setWindowTitle(QStringLiteral("Insert form button"));
        if (!SelectedText.empty()) SetFormText(*Ecaption, SelectedText);
        RGesteso->SetItemIndex(0);
        RGtipo->SetItemIndex(0);
        CodePanel->LoadFromStream(nullptr);
    }
    RefreshPreview();
    ShowTarget();
    busy_ = false;
}

// size_ holds pixels even in percent mode, and only the boxes show percent: width 100 with natural
// width 200 appears as 50. The previous busy_ value is put back, so a call made while the flag is
// already set doesn't end the caller's guard.
void TFbottoni::ShowSize() {
    const bool wasBusy = busy_;
    busy_ = true;
    CBpercent->setChecked(size_.percent);
    if (size_.percent) {
        EditX->SetValue(Scale(size_.width, 100, size_.naturalWidth));
        EditY->SetValue(Scale(size_.height, 100, size_.naturalHeight));
    } else {
        EditX->SetValue(size_.width);
        EditY->SetValue(size_.height);
    }
    busy_ = wasBusy;
}

// Converts the numbers now in the boxes, including typed ones, and leaves size_ alone. With
// natural width 200, ticking turns 50 into 25 and unticking turns 25 back into 50.
void TFbottoni::CBpercentClick() {
    if (busy_) return;
    if (CBpercent->isChecked()) {
        EditX->SetValue(Scale(EditX->Value(), 100, size_.naturalWidth));
        EditY->SetValue(Scale(EditY->Value(), 100, size_.naturalHeight));
    } else {
        EditX->SetValue(Scale(EditX->Value(), size_.naturalWidth, 100));
        EditY->SetValue(Scale(EditY->Value(), size_.naturalHeight, 100));
    }
}

void TFbottoni::RefreshPreview() {
    // An image object may have no picture, or an empty one; the preview is then blank, but the
    // size controls stay enabled because they depend on the object alone.
    TOKWpicture* picture = image_ ? image_->GetPicture() : nullptr;
    const QImage shown = picture ? picture->Image() : QImage();
    if (shown.isNull())
        DisplayImg->clear();
    else
        DisplayImg->setPixmap(QPixmap::fromImage(shown));
    for (QWidget* w : {static_cast<QWidget*>(CBpercent), static_cast<QWidget*>(EditX), static_cast<QWidget*>(EditY)})
        w->setEnabled(image_ != nullptr);
}

// Takes over the image and starts it at its natural size in pixels, dropping any earlier display
// size.
void TFbottoni::TakeImage(TOKWoggetto* image) {
    // Taking the same object again must stop here, since DropImage would delete an unregistered
    // image that is about to be used.
    if (image == image_) return;
    DropImage();
    image_ = image;
    if (!image_) return;
    size_.naturalWidth = size_.width = image_->Rec().Get<rec::image::Width>();
    size_.naturalHeight = size_.height = image_->Rec().Get<rec::image::Height>();
    size_.percent = false;
    ShowSize();
    RefreshPreview();
}

// Deletes only an image that was never registered; a registered one is just let go. The pointer is
// cleared, so repeated calls from done and the destructor do nothing more.
void TFbottoni::DropImage() {
    if (image_ && !image_->Registered()) delete image_;
    image_ = nullptr;
}

void TFbottoni::BScegliImgClick() {
    TFimmagini chooser(this);
    chooser.Mode = TImmaginiMode::AnySource;
    chooser.ChosenImage = nullptr;
    // An image without registration can't be preselected by id, so the chooser gets -1.
    chooser.CurrentImage = image_ && image_->Registered() ? image_->GetId() : -1;
    if (RunModal(chooser) != QDialog::Accepted || !chooser.ChosenImage) return;
    TakeImage(chooser.ChosenImage);
}

void TFbottoni::BNoImgClick() {
    DropImage();
    RefreshPreview();
}

void TFbottoni::RGestesoClick() {
    if (busy_) return;
    // Choosing "change page" asks for the page at once. If that chooser is cancelled, the earlier
    // target, or none, stays.
    if (ChangePage()) BscegliPagClick();
    ShowTarget();
}

// Keeps the page together with the reference that BOkClick saves, which can differ from the page's
// own id.
void TFbottoni::SetTarget(TOKWoggetto* target, std::int32_t reference) {
    target_ = target;
    targetRef_ = reference;
    const bool wasRenaming = renaming_;
    // setText signals at once, and EnameChange would replace the number with the target's own id:
    // for reference 5 to object 42, "pagid5" would become "pagid42".
    renaming_ = true;
    Ename->setText(QStringLiteral("pagid") + QString::number(reference));
    renaming_ = wasRenaming;
    ShowTarget();
}

void TFbottoni::BscegliPagClick() {
    // The wait cursor covers the building of the chooser and must be restored before it runs, or
    // it would stay over the open window.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TFCollega chooser(this, PagePreview->Measurer());
    chooser.Mode = TCollegaMode::ChoosePage;
    chooser.OnLink = nullptr;
    chooser.StartObject = target_;
    QApplication::restoreOverrideCursor();
    if (RunModal(chooser) != QDialog::Accepted || !chooser.ChosenObject) {
        ShowTarget();
        return;
    }
    TOKWoggetto* chosen = chooser.ChosenObject;
    // With a current page text the reference is looked up in that text; otherwise the object's id
    // is used.
    SetTarget(chosen, pageText_ ? chosen->IsContainedIn(pageText_) : chosen->GetId());
}

void TFbottoni::PagePreviewDoLink(TOKWoggetto* object) {
    // Only pages can be targets, so links to other kinds of object are ignored.
    if (!object || object->Kind() != testoHtml) return;
    SetTarget(object, object->GetId());
}

// While a target page is set the identifier can't be edited freely: any typed change is turned
// back into "pagid" plus the page's id. The flag stops this function's own setText from calling it
// again.
void TFbottoni::EnameChange() {
    if (renaming_ || !ChangePage() || !target_) return;
    renaming_ = true;
    Ename->setText(QStringLiteral("pagid") + QString::number(target_->GetId()));
    renaming_ = false;
}

void TFbottoni::ShowTarget() {
    const bool changePage = ChangePage();
    BscegliPag->setEnabled(changePage);
    BBack->setEnabled(changePage);
    // With no target the id becomes -1 and falls outside the range, which hides and empties the
    // preview.
    const std::int32_t page = target_ ? target_->GetId() : -1;
    if (page >= 0 && page <= LastPageId) {
        PagePreview->setVisible(changePage);
        PagePreview->ShowPage(page);
    } else {
        PagePreview->setVisible(false);
        PagePreview->Clear();
    }
}

void TFbottoni::RunTextPlugin(QAction* item) {
    // The menu action must carry the plug-in's list position in its data; data that isn't a number
    // reads as 0, the first plug-in.
    if (item) RunTextPlugin(item->data().toInt());
}

void TFbottoni::RunTextPlugin(int tag) {
    const auto& plugins = TextPlugins().list;
    // The tag is checked against the list as it stands now, because the list can be replaced after
    // the menu was made.
    if (tag < 0 || std::size_t(tag) >= plugins.size()) return;
    const auto& [path, parameters] = plugins[std::size_t(tag)];
    const std::string caption = FormText(*Ecaption);
    // For a debug entry the command line is displayed and nothing is run. Here the caption is
    // quoted inside one string, and a quote at the start of FontParams closes it.
    if (IsDebugProgram(path)) {
        ShowInfo(DebugProgramText(path, parameters + " /Icaption=\"" + DoubleQuotes(caption) + FontParams));
        return;
    }
    TFeditImg window(this);
    window.Kind = TExternalRunKind::TextPlugin;
    window.HandBackImage = true;
    window.ProgramPath = path;
    window.Parameters = parameters;
    // The caption is one argument as it stands; the font part is read as
    // the arguments it spells.
    window.ExtraArguments = {"/Icaption=" + caption};
    // The caption is passed as its own argument without quotes, so the leading quote that would
    // close it in a single command line is removed before splitting.
    const std::string font = FontParams.starts_with('"') ? FontParams.substr(1) : FontParams;
    for (std::string& argument : SplitParameters(font)) window.ExtraArguments.push_back(std::move(argument));
    if (RunModal(window) != QDialog::Accepted || !window.ResultObject) return;
    TakeImage(window.ResultObject);
}

void TFbottoni::BOkClick() {
    // Checked before anything is created or changed, so a refusal leaves the window open and the
    // button untouched.
    if (!FormTextsFit(*this)) return;
    // Remembered before a new object fills Button, as RefreshFormVisual needs to know whether the
    // button was there before. An existing one is backed up ahead of the first write to its
    // record.
    const bool existed = Button != nullptr;
    if (!Button)
        Button = NewFormObject(bottoneCGI);
    else
        BackupFormVisual(*Button);
    TObjectRecord& r = Button->Rec();
    // Maps the radio item to the saved type: item 0 gives 1 and item 1 gives 3. An unset or
    // unexpected item falls back to 1.
    const int kinds[] = {1, 3, 4};
    const int item = RGtipo->ItemIndex();
    r.Set<bt::Type>(std::uint8_t(item >= 0 && item < 3 ? kinds[item] : 1));
    r.SetStr<bt::Caption>(AttributeText(FormText(*Ecaption)));
    r.SetStr<bt::Name>(AttributeText(FormText(*Ename)));
    StoreFormHtml(*CodePanel, *Button);
    // Saves -1 unless "change page" is on and a page is chosen; a negative reference falls back to
    // the page's own id.
    r.Set<bt::Link>(ChangePage() && target_ ? (targetRef_ >= 0 ? targetRef_ : target_->GetId()) : -1);
    if (image_) {
        // Registration must come before the id is read for the record. From then on DropImage no
        // longer deletes the image.
        if (!image_->Registered()) image_->Register(-1);
        r.Set<bt::Image>(image_->GetId());
        const int naturalWidth = image_->Rec().Get<rec::image::Width>();
        const int naturalHeight = image_->Rec().Get<rec::image::Height>();
        const bool percent = CBpercent->isChecked();
        r.Set<bt::NaturalWidth>(Int16(naturalWidth));
        r.Set<bt::NaturalHeight>(Int16(naturalHeight));
        // The record keeps pixels in either mode, so percent is converted here: 50 with natural
        // width 200 is saved as 100, and InPercent only tells how to show it again.
        r.Set<bt::Width>(Int16(percent ? Scale(EditX->Value(), naturalWidth, 100) : EditX->Value()));
        r.Set<bt::Height>(Int16(percent ? Scale(EditY->Value(), naturalHeight, 100) : EditY->Value()));
        r.Set<bt::InPercent>(percent ? 1 : 0);
    } else {
        r.Set<bt::Image>(-1);
    }
    RefreshFormVisual(*Button, existed);
    accept();
}

void TFbottoni::done(int result) {
    DisplayImg->clear();
    // On OK the image has already been registered by BOkClick; on any other result an unregistered
    // one is deleted here.
    if (result != QDialog::Accepted) DropImage();
    busy_ = false;
    TKeptDialog::done(result);
}

}  // namespace tavora
