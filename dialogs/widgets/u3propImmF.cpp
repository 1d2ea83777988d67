/*
 * Edits the properties of one image through a set of working pointers and a copy of the record's
 * values in widgets. Shown fills both from the page image's record, or from a loose image when
 * there is none; the button handlers then swap or change the working images, and BOkClick writes
 * the record and registers the images it names. Images not registered in a hypertext belong to
 * owned_ until BOkClick registers them or done frees them. While code sets the widgets itself,
 * updating_ is raised so that the toggle handlers stay quiet. A resample of a picture being put in
 * for the first time leaves through Resampled, as a second record that ApplyAsStep can apply
 * later.
 */
#include "dialogs/widgets/u3propImmF.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/uMessageText.h"
#include "foundation/controls/DialogsNew.h"
#include "document/uOKWlistItems.h"
#include "foundation/uAImage.h"
#include "foundation/uMsgDir.h"
#include "foundation/uResample.h"
#include "platform/Environment.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// Built at the first call, so it can be set before any dialog exists. While it is empty, Choose
// opens the picture chooser dialog instead.
TFPropImm::TImageChooser& Chooser() {
    static TFPropImm::TImageChooser chooser;
    return chooser;
}

// A null image, or one without a picture, clears the label, so callers pass their working pointers
// unchecked.
void ShowImageOf(QLabel* label, TOKWoggetto* image) {
    TOKWpicture* picture = image ? image->GetPicture() : nullptr;
    label->setPixmap(picture ? QPixmap::fromImage(picture->Image()) : QPixmap());
}

// Whole-number division cuts the fraction: 150 of a natural 400 gives 37, and 37 percent turned
// back gives 148. A natural size of 0 or less yields 100 instead of dividing by zero.
int SizeInPercent(int value, int natural) { return natural > 0 ? value * 100 / natural : 100; }

// Alignment bytes from here up to 255 mark a floating image; 3, 4 and 5 are the positions the
// radio buttons offer.
constexpr std::uint8_t FloatingFrom = 253;

}  // namespace

void TFPropImm::SetImageChooser(TImageChooser chooser) { Chooser() = std::move(chooser); }

// Only builds and connects the widgets; no image is read before Shown. The toggle handlers are
// connected at the end, after the starting values are set.
TFPropImm::TFPropImm(QWidget* parent) : TKeptDialog(parent, "FPropImm") {
    setWindowTitle(QStringLiteral("Image properties"));
    tabs_ = new QTabWidget(this);

    // Selected image properties.
    auto* props = new QWidget;
    EAlt_ = new QLineEdit;
    EAlt_->setObjectName(QStringLiteral("EAlt"));
    // Matches the 32 bytes BOkClick stores, at one byte a letter.
    EAlt_->setMaxLength(32);
    SEx_ = new QSpinBox;
    SEx_->setObjectName(QStringLiteral("SEx"));
    SEy_ = new QSpinBox;
    SEy_->setObjectName(QStringLiteral("SEy"));
    // 32767 is the largest value of the signed 16-bit fields that BOkClick stores sizes in. 0 can
    // be entered, and BResampleClick refuses it with a message.
    for (QSpinBox* s : {SEx_, SEy_}) s->setRange(0, 32767);
    LOrig_ = new QLabel;
    LOrig_->setObjectName(QStringLiteral("LOrig"));
    CBpercent_ = new QCheckBox(QStringLiteral("Percent"));
    CBpercent_->setObjectName(QStringLiteral("CBpercent"));
    SEborder_ = new QSpinBox;
    SEborder_->setObjectName(QStringLiteral("SEborder"));
    SEborder_->setRange(0, 254);
    RGposition_ = new QWidget;
    RGposition_->setObjectName(QStringLiteral("RGposition"));
    auto* positions = new QHBoxLayout(RGposition_);
    positions->addWidget(new QLabel(QStringLiteral("Position:")));
    const char* names[3] = {"Bottom", "Center", "Top"};
    // The button's index is its meaning: BOkClick stores index + 3, so the order Bottom, Center,
    // Top must stay in step with alignments 3, 4 and 5.
    for (int i = 0; i < 3; ++i) {
        RBpos_[i] = new QRadioButton(FromUtf8(names[i]));
        positions->addWidget(RBpos_[i]);
    }
    CBtrans_ = new QCheckBox(QStringLiteral("Transparent in whole hypertext"));
    CBtrans_->setObjectName(QStringLiteral("CBtrans"));
    BResample_ = new QPushButton(QStringLiteral("> Resample!"));
    BResample_->setObjectName(QStringLiteral("BResample"));
    BResample_->hide();
    picture_ = new QLabel;
    picture_->setObjectName(QStringLiteral("Picture"));
    {
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Alternative text:"), EAlt_);
        auto* size = new QHBoxLayout;
        size->addWidget(SEx_);
        size->addWidget(SEy_);
        size->addWidget(CBpercent_);
        size->addWidget(BResample_);
        form->addRow(QStringLiteral("Size to (X,Y):"), size);
        form->addRow(QStringLiteral("Original size (X,Y):"), LOrig_);
        form->addRow(QStringLiteral("Border"), SEborder_);
        form->addRow(RGposition_);
        form->addRow(CBtrans_);
        auto* layout = new QHBoxLayout(props);
        layout->addLayout(form);
        layout->addWidget(picture_, 1);
    }
    tabs_->addTab(props, QStringLiteral("Selected image properties"));

    // Low resolution and rollover.
    auto* roll = new QWidget;
    lowResPicture_ = new QLabel;
    overPicture_ = new QLabel;
    LOver_ = new QLabel(QStringLiteral("Add image change when mouse over"));
    LOver_->setObjectName(QStringLiteral("LOver"));
    auto button = [this](const char* text, const char* name, void (TFPropImm::*handler)()) {
        auto* b = new QPushButton(FromUtf8(text));
        b->setObjectName(FromUtf8(name));
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    {
        auto* grid = new QGridLayout(roll);
        grid->addWidget(new QLabel(QStringLiteral("Low res image")), 0, 0);
        grid->addWidget(lowResPicture_, 1, 0);
        grid->addWidget(button("Add low res image", "BLowRes", &TFPropImm::BLowResClick), 2, 0);
        grid->addWidget(button("No low res image", "BCancLowRes", &TFPropImm::BCancLowResClick), 3, 0);
        grid->addWidget(new QLabel(QStringLiteral("Image when mouse over")), 0, 1);
        grid->addWidget(overPicture_, 1, 1);
        // Shares the cell of overPicture_; ShowPreviews hides this text as soon as there is a
        // rollover image.
        grid->addWidget(LOver_, 1, 1);
        grid->addWidget(button("Add image change when mouse over", "Bover", &TFPropImm::BoverClick), 2, 1);
        grid->addWidget(button("No image change when mouse over", "BcancOver", &TFPropImm::BcancOverClick), 3, 1);
    }
    tabs_->addTab(roll, QStringLiteral("Low res, mouse rollover"));

    // Replace everywhere.
    auto* replace = new QWidget;
    currentPicture_ = new QLabel;
    replacementPicture_ = new QLabel;
    BRImpiazza_ = button("Replace", "BRImpiazza", &TFPropImm::BRImpiazzaClick);
    // The enabled state doubles as the mark of a pending replacement: BOkClick tests it to decide
    // whether to ask about replacing.
    BRImpiazza_->setEnabled(false);
    {
        auto* grid = new QGridLayout(replace);
        grid->addWidget(new QLabel(QStringLiteral("Every time this image is used:")), 0, 0);
        grid->addWidget(currentPicture_, 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Replace image with:")), 0, 1);
        grid->addWidget(replacementPicture_, 1, 1);
        grid->addWidget(button("Search image", "BVisImmagineRimpiazzante", &TFPropImm::BVisImmagineRimpiazzanteClick),
                        2, 1);
        grid->addWidget(BRImpiazza_, 3, 1);
    }
    tabs_->addTab(replace, QStringLiteral("Replace image in whole hypertext"));

    // Html: the page image's IMG attributes.
    codePanel_ = new TWrapperPanel;
    codePanel_->setObjectName(QStringLiteral("CodePanel"));
    codePanel_->SetCaptionText(
        "You can insert HTML parameters. They will be inserted in <IMG> tag, without any check.");
    codePanel_->SetMainOKWset(DialogHost().MainHypertext());
    codePanel_->Confirm = true;
    codePanel_->SetMask("*.img_txt;");
    codePanel_->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    tabs_->addTab(codePanel_, QStringLiteral("Html"));

    CBstretch_ = new QCheckBox(QStringLiteral("stretch"));
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CBstretch_);
    buttons->addStretch();
    PropOkCancel(this, buttons, ok, cancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(tabs_);
    main->addLayout(buttons);

    blink_ = new QTimer(this);
    blink_->setInterval(500);
    // Each tick adds or removes one "!" at the end of the caption, so a full blink takes one
    // second. Code that needs the plain caption must strip the mark first.
    connect(blink_, &QTimer::timeout, this, [this] {
        QString text = BRImpiazza_->text();
        BRImpiazza_->setText(text.endsWith(u'!') ? text.chopped(1) : text + u'!');
    });
    connect(ok, &QPushButton::clicked, this, &TFPropImm::BOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BResample_, &QPushButton::clicked, this, &TFPropImm::BResampleClick);
    // Shown and BRImpiazzaClick set this box in code and fill the sizes themselves; without the
    // guard the sizes would be converted a second time.
    connect(CBpercent_, &QCheckBox::toggled, this, [this] {
        if (!updating_) CBpercentClick();
    });
    // Acts on the picture at once, without waiting for OK. The guard matters because ShowPreviews
    // sets this box from the picture, which must not count as a change by the user.
    connect(CBtrans_, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_ || !image_) return;
        TOKWpicture* picture = image_->GetPicture();
        if (!picture || !picture->Gif()) return;
        setEnabled(false);
        picture->SetTransparent(on);
        setEnabled(true);
        ShowPreviews();
    });
    // Stretches only the previews; no stored size depends on it.
    connect(CBstretch_, &QCheckBox::toggled, this, [this](bool on) {
        for (QLabel* l : {picture_, lowResPicture_, overPicture_, currentPicture_, replacementPicture_})
            l->setScaledContents(on);
    });
    RestoreFormPlace(*this, "FPropImm");
}

TFPropImm::~TFPropImm() = default;

// Falls back to 1, Center, when no button is checked.
int TFPropImm::ShownPosition() const {
    for (int i = 0; i < 3; ++i)
        if (RBpos_[i]->isChecked()) return i;
    return 1;
}

// Takes over an image that no hypertext holds yet; a registered one belongs to its hypertext and
// is left alone. The search for the same pointer keeps two owners from freeing one object, so
// calling this twice for an image does no harm.
void TFPropImm::Own(TOKWoggetto* image) {
    if (!image || image->Registered()) return;
    for (const auto& o : owned_)
        if (o.get() == image) return;
    owned_.emplace_back(image);
}

// Frees an unregistered image and clears the caller's pointer; a registered one is only let go.
// The pointer is cleared last because the search compares against it by reference.
void TFPropImm::Drop(TOKWoggetto*& image) {
    if (image && !image->Registered())
        owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [&](const auto& o) { return o.get() == image; }),
                     owned_.end());
    image = nullptr;
}

// Returns null when the user cancels. A chosen image is already in owned_ when this returns, so
// callers need only store the pointer.
TOKWoggetto* TFPropImm::Choose(TImmaginiMode mode) {
    TOKWoggetto* chosen = nullptr;
    if (Chooser()) {
        chosen = Chooser()(mode, this);
    } else {
        TFimmagini chooser(this);
        chooser.Mode = mode;
        if (RunModal(chooser) == QDialog::Accepted) chosen = chooser.ChosenImage;
    }
    Own(chosen);
    return chosen;
}

void TFPropImm::LoadCodePanel() { codePanel_->LoadFromStream(PageImage ? PageImage->SecondBlock() : nullptr); }

void TFPropImm::StoreCodePanel() {
    // Only a changed code is written; otherwise the page image keeps its block.
    std::unique_ptr<TMemoryStream> code;
    // PageImage is used unchecked here, so BOkClick must have created it before calling this.
    if (codePanel_->SaveToStream(code) > 0) PageImage->SetSecondBlock(std::move(code));
}

// Fills the dialog in a fixed order: natural sizes first, then the size boxes, which need them for
// percentages, and last the opening values, which are read back from the boxes.
void TFPropImm::Shown() {
    updating_ = true;
    BResample_->show();
    TOKWset* main = DialogHost().MainHypertext();
    // Both are taken over before anything can end the dialog, so done frees them on every way out
    // if they stay unregistered.
    Own(NewImage);
    Own(Image);
    LoadCodePanel();
    if (PageImage) {
        const TObjectRecord& r = PageImage->Rec();
        EAlt_->setText(ShownText(main, r.GetStr<rec::pimg::AltText>()));
        SEborder_->setValue(r.Get<rec::pimg::Byte14>());
        naturalWidth_ = r.Get<rec::pimg::NaturalWidth>();
        naturalHeight_ = r.Get<rec::pimg::NaturalHeight>();
        CBpercent_->setChecked(r.Get<rec::pimg::Byte23>() != 0);
        const std::uint8_t position = r.Get<rec::pimg::Alignment>();
        floating_ = position >= FloatingFrom;
        // Alignments 3, 4 and 5 select buttons 0, 1 and 2; any other value selects Center. For a
        // floating image that choice is hidden and BOkClick leaves the stored alignment alone.
        const int shown = position >= 3 && position <= 5 ? position - 3 : 1;
        RBpos_[shown]->setChecked(true);
        // The picture indices in the record count within the image's own hypertext; the main one
        // is used only when it has none.
        TOKWset* set = PageImage->Hypertext() ? PageImage->Hypertext() : main;
        image_ = set ? set->GetObjectAt(immagine, r.Get<rec::pimg::MainPicture>()) : nullptr;
        // Stands in for the recorded picture until OK. The size boxes still come from the record,
        // so the new picture takes the old one's size, while percentages are worked out from the
        // new natural size.
        if (NewImage) {
            image_ = NewImage;
            naturalWidth_ = NewImage->Rec().Get<rec::image::Width>();
            naturalHeight_ = NewImage->Rec().Get<rec::image::Height>();
        }
        const std::int32_t low = r.Get<rec::pimg::LowResPicture>(), over = r.Get<rec::pimg::RolloverPicture>();
        // A negative index means no picture; BOkClick stores -1 for an empty slot.
        lowRes_ = set && low >= 0 ? set->GetObjectAt(immagine, low) : nullptr;
        rollover_ = set && over >= 0 ? set->GetObjectAt(immagine, over) : nullptr;
        SEx_->setValue(r.Get<rec::pimg::Width>());
        SEy_->setValue(r.Get<rec::pimg::Height>());
        // The record holds pixels even when percent is on, so they are converted for display: a
        // width of 200 with a natural 400 shows as 50.
        if (CBpercent_->isChecked()) {
            SEx_->setValue(SizeInPercent(SEx_->value(), naturalWidth_));
            SEy_->setValue(SizeInPercent(SEy_->value(), naturalHeight_));
        }
    } else {
        image_ = NewImage ? NewImage : Image;
        EAlt_->clear();
        RBpos_[1]->setChecked(true);
        CBpercent_->setChecked(false);
        SEborder_->setValue(0);
        if (image_) {
            naturalWidth_ = image_->Rec().Get<rec::image::Width>();
            naturalHeight_ = image_->Rec().Get<rec::image::Height>();
        }
        SEx_->setValue(naturalWidth_);
        SEy_->setValue(naturalHeight_);
    }
    if (StartOnRollover) tabs_->setCurrentIndex(1);
    // Replacing everywhere makes sense only for a registered image, which other places can refer
    // to by its index.
    tabs_->setTabVisible(2, image_ && image_->Registered());
    RGposition_->setVisible(!floating_);
    if (floating_)
        setWindowTitle(windowTitle() + QStringLiteral(" (") + QStringLiteral("floating") + QStringLiteral(")"));
    ShowSizes();
    ShowPreviews();
    updating_ = false;
    resampledFrom_ = nullptr;
    Resampled.reset();
    startPercent_ = CBpercent_->isChecked();
    // Keeps the opening size in pixels, before any resample, for BOkClick to give to a picture
    // that goes in as it came.
    ReadBoxes(startWidth_, startHeight_);
    if (!image_) {
        ShowInfo("error");
        // Queued so that the dialog closes from the event loop, after the showing in progress has
        // finished.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    Countdown.Arm();
}

void TFPropImm::ShowSizes() { LOrig_->setText(QStringLiteral("%1, %2").arg(naturalWidth_).arg(naturalHeight_)); }

// Must follow each change of a working pointer, since the labels keep their old pixmaps until
// then.
void TFPropImm::ShowPreviews() {
    ShowImageOf(picture_, image_);
    ShowImageOf(currentPicture_, image_);
    ShowImageOf(lowResPicture_, lowRes_);
    ShowImageOf(overPicture_, rollover_);
    ShowImageOf(replacementPicture_, replacement_);
    LOver_->setVisible(rollover_ == nullptr);
    TOKWpicture* picture = image_ ? image_->GetPicture() : nullptr;
    const bool gif = picture && picture->Gif();
    // The flag is put back rather than cleared because Shown calls this with it already raised and
    // still needs it afterwards.
    const bool was = updating_;
    updating_ = true;
    CBtrans_->setEnabled(gif);
    CBtrans_->setChecked(gif && picture->Gif()->IsTransparent());
    updating_ = was;
}

// The box has already changed when this runs: checked means the sizes are still pixels and become
// percentages, unchecked the reverse, so 50 with a natural width of 400 becomes 200.
void TFPropImm::CBpercentClick() {
    updating_ = true;
    if (CBpercent_->isChecked()) {
        SEx_->setValue(SizeInPercent(SEx_->value(), naturalWidth_));
        SEy_->setValue(SizeInPercent(SEy_->value(), naturalHeight_));
    } else {
        SEx_->setValue(SEx_->value() * naturalWidth_ / 100);
        SEy_->setValue(SEy_->value() * naturalHeight_ / 100);
    }
    updating_ = false;
}

// Gives pixels whichever unit is shown: 50 percent of an image 640 wide gives 320. Without an
// image the numbers come back as typed.
void TFPropImm::ReadBoxes(int& width, int& height) const {
    width = SEx_->value();
    height = SEy_->value();
    if (CBpercent_->isChecked() && image_) {
        width = width * image_->Rec().Get<rec::image::Width>() / 100;
        height = height * image_->Rec().Get<rec::image::Height>() / 100;
    }
}

// Writes a resized picture to a temporary file, makes an image object of it and puts that in
// image_; the page image's record is not touched before OK. A second resample starts from the
// result of the first.
void TFPropImm::BResampleClick() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!image_ || !main) return;
    int width = 0, height = 0;
    ReadBoxes(width, height);
    TOKWpicture* picture = image_->GetPicture();
    if (!picture) return;
    // Each way out without a new picture says why.
    if (width <= 0 || height <= 0) {
        ShowWarning("The picture cannot be resampled to " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: give it a width and a height of 1 or more.");
        return;
    }
    if (width == picture->Width() && height == picture->Height()) return;
    const bool gif = picture->Gif() != nullptr;
    // The temporary file is written either as GIF or as JPEG, so other kinds stop here.
    if (!gif && picture->Kind() != TGraphicKind::Jpeg) {
        ShowPreviews();
        ShowWarning("Only GIF and JPEG pictures can be resampled here.");
        return;
    }
    const bool transparent = gif && picture->Gif()->IsTransparent();
    const QImage result = ResampleForTarget(picture->Image(), width, height);
    const std::string file = main->UniqueTempFileName(gif ? "tmpresample.gif" : "tmpresample.jpg");
    const std::string failed =
        "The picture could not be resampled to " + std::to_string(width) + " x " + std::to_string(height) + " pixels.";
    if (file.empty() || result.isNull()) {
        ShowWarning(failed);
        return;
    }
    try {
        // The colour passed is that of the bottom left pixel, which can be read only because a
        // null result was turned away above.
        std::string saved;
        SaveGraphicAs(result, nullptr, gif, transparent, result.pixel(0, result.height() - 1), file, 80, saved);
    } catch (const EGraphicError& e) {
        ShowWarning(failed + "\r" + e.what());
        return;
    }
    // The resampled picture is still the user's picture, by its name.
    TOKWoggetto* made = main->NewImageObject(file, transparent, width, height, image_->GetFileName());
    if (!made) {
        ShowWarning(failed);
        return;
    }
    // From here on the new image is freed by done if the user cancels.
    Own(made);
    // The picture as it came stays until the window closes: OK may still
    // put it in, with the resample as a step of its own.
    if (!resampledFrom_) resampledFrom_ = image_;
    // An unregistered original is kept, and only later results are dropped: after resampling A to
    // B and B to C, resampledFrom_ is still A, and B is freed when C arrives.
    if (image_->Registered()) {
        // The library image keeps its place; the new one takes its zones.
        std::memcpy(made->Rec().data() + rec::image::ZonesOffset, image_->Rec().data() + rec::image::ZonesOffset,
                    std::size_t(rec::zone::Count) * rec::zone::Bytes);
    } else if (image_ != resampledFrom_) {
        Drop(image_);  // an earlier resample
    }
    image_ = made;
    naturalWidth_ = width;
    naturalHeight_ = height;
    // The new picture already has the requested size, so it counts as 100 percent; leaving 50 in
    // the boxes would halve it again.
    if (CBpercent_->isChecked()) {
        updating_ = true;
        SEx_->setValue(100);
        SEy_->setValue(100);
        updating_ = false;
    }
    ShowSizes();
    ShowPreviews();
}

void TFPropImm::BLowResClick() {
    if (TOKWoggetto* chosen = Choose(TImmaginiMode::AnySource)) {
        // Choosing the image already in the slot must not drop it, or the slot would point to a
        // freed object. BoverClick and the replacement search compare for the same reason.
        if (lowRes_ != chosen) Drop(lowRes_);
        lowRes_ = chosen;
        ShowPreviews();
    }
}

void TFPropImm::BCancLowResClick() {
    // The empty slot is stored as -1 at OK.
    Drop(lowRes_);
    ShowPreviews();
}

void TFPropImm::BoverClick() {
    if (TOKWoggetto* chosen = Choose(TImmaginiMode::AnySource)) {
        if (rollover_ != chosen) Drop(rollover_);
        rollover_ = chosen;
        ShowPreviews();
    }
}

void TFPropImm::BcancOverClick() {
    Drop(rollover_);
    ShowPreviews();
}

// Only marks a replacement as pending, by enabling and blinking the button; BRImpiazzaClick
// carries it out, directly or from BOkClick. Cancelling the choice keeps an earlier one.
void TFPropImm::BVisImmagineRimpiazzanteClick() {
    TOKWoggetto* chosen = Choose(TImmaginiMode::Replacement);
    if (!chosen) return;
    if (replacement_ != chosen) Drop(replacement_);
    replacement_ = chosen;
    BRImpiazza_->setEnabled(true);
    blink_->start();
    ShowPreviews();
}

// Leaves the plain caption whichever half of the blink it stops in, and may be called when nothing
// blinks, as done does.
void TFPropImm::StopBlinking() {
    blink_->stop();
    QString text = BRImpiazza_->text();
    while (text.endsWith(u'!')) text.chop(1);
    BRImpiazza_->setText(text);
}

// Carries out the pending replacement. With none pending it asks for an image first, and that
// search starts the blinking and enables the button again, which is why both are switched off a
// second time.
void TFPropImm::BRImpiazzaClick() {
    StopBlinking();
    BRImpiazza_->setEnabled(false);
    if (!replacement_) BVisImmagineRimpiazzanteClick();
    if (!replacement_ || !image_) return;
    StopBlinking();
    BRImpiazza_->setEnabled(false);
    TOKWoggetto* replacement = replacement_;
    // Emptied before the take-over, so that ShowPreviews below cannot draw from an image that is
    // gone.
    replacement_ = nullptr;
    // A registered image keeps its object and index and only gets new content, so each reference
    // by index shows the new picture. An unregistered one has no such references and is simply
    // exchanged.
    if (image_->Registered()) {
        // The source is freed by the take-over when it is not registered.
        if (!replacement->Registered())
            for (auto& o : owned_)
                if (o.get() == replacement) o.release();
        // Releasing an owner leaves an empty entry behind; these are swept out here.
        owned_.erase(std::remove(owned_.begin(), owned_.end(), nullptr), owned_.end());
        image_->ReplaceContent(replacement);
    } else {
        // Another picture is put in instead: there is no resample of it.
        if (resampledFrom_ != image_) Drop(resampledFrom_);
        // When both pointers name the same image, nothing was dropped above and the Drop of image_
        // below frees it, once.
        resampledFrom_ = nullptr;
        Drop(image_);
        image_ = replacement;
    }
    // The boxes go back to the new picture's full size in pixels. When BOkClick called this, it
    // reads these values afterwards, so the size typed earlier gives way.
    naturalWidth_ = image_->Rec().Get<rec::image::Width>();
    naturalHeight_ = image_->Rec().Get<rec::image::Height>();
    updating_ = true;
    CBpercent_->setChecked(false);
    SEx_->setValue(naturalWidth_);
    SEy_->setValue(naturalHeight_);
    updating_ = false;
    // Pages open in the editor may show the replaced picture and need a new layout.
    if (TOKWCustomFrameSet* editor = DialogHost().Editor()) RelayoutFramePages(editor);
    ShowSizes();
    ShowPreviews();
}

// Checks the text before changing anything, then settles a pending replacement, since that can
// change image_ and the sizes, and only then writes the record.
void TFPropImm::BOkClick() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!image_ || !main) return;
    // An alternative text the hypertext cannot hold stops the confirmation.
    std::string alt;
    if (!AcceptFieldText(main, EAlt_->text(), "Alternative text", alt)) {
        EAlt_->setFocus();
        return;
    }
    // Answering no goes on without the replacement, which done then frees if it is unregistered.
    if (BRImpiazza_->isEnabled()) {
        // The question is the button's own caption without blink marks and ampersands: "Replace!"
        // is asked as "Replace?".
        QString caption = BRImpiazza_->text();
        while (caption.endsWith(u'!')) caption.chop(1);
        caption.remove(u'&');
        if (AskYesNo(MessageBytes(caption) + "?") == idYes) BRImpiazzaClick();
    }
    std::unique_ptr<TOKWoggetto> made;
    if (PageImage) {
        // Must come before the record is written, so that the backup holds the old state.
        if (auto* visual = dynamic_cast<TZadVisual*>(PageImage->Visual())) visual->CreateBackup();
    } else {
        // With no page image to edit, a new one is made; made keeps owning it until everything is
        // stored, and PageImage only points to it.
        made = main->NewObjectOfKind(immagineNew);
        PageImage = made.get();
    }
    StoreCodePanel();
    TObjectRecord& r = PageImage->Rec();
    // The text is the document's: one byte a letter in its code page, so the
    // length limit cuts letters, never half of one.
    r.SetStr<rec::pimg::AltText>(alt.substr(0, 32));
    // A floating image stays floating: its place is kept as it is.
    if (!floating_) r.Set<rec::pimg::Alignment>(std::uint8_t(ShownPosition() + 3));
    r.Set<rec::pimg::Byte14>(std::uint8_t(SEborder_->value()));
    const int natW = image_->Rec().Get<rec::image::Width>(), natH = image_->Rec().Get<rec::image::Height>();
    r.Set<rec::pimg::NaturalWidth>(std::int16_t(natW));
    r.Set<rec::pimg::NaturalHeight>(std::int16_t(natH));
    int width = 0, height = 0;
    ReadBoxes(width, height);
    r.Set<rec::pimg::Width>(std::int16_t(width));
    r.Set<rec::pimg::Height>(std::int16_t(height));
    // Tells only how the size is shown; Width and Height hold pixels either way, so 50 percent of
    // 640 is stored as 320 with this set to 1.
    r.Set<rec::pimg::Byte23>(CBpercent_->isChecked() ? 1 : 0);
    // The page image starts with the zones of a registered library image; with an unregistered one
    // the record keeps the zones it has.
    if (image_->Registered())
        std::memcpy(r.data() + rec::pimg::ZonesOffset, image_->Rec().data() + rec::image::ZonesOffset,
                    std::size_t(rec::zone::Count) * rec::zone::Bytes);
    // Registering hands the images to the hypertext.
    auto keep = [this](TOKWoggetto* image) -> std::int32_t {
        if (!image) return -1;
        if (!image->Registered()) {
            // The owner lets go before the image is registered, otherwise done would free an
            // object the hypertext now holds.
            for (auto& o : owned_)
                if (o.get() == image) o.release();
            owned_.erase(std::remove(owned_.begin(), owned_.end(), nullptr), owned_.end());
            image->Register(-1);
        }
        // Read after registering, which gives the image its place. An image used in two slots is
        // registered once and gives the same index twice.
        return image->Index();
    };
    r.Set<rec::pimg::MainPicture>(keep(image_));
    r.Set<rec::pimg::LowResPicture>(keep(lowRes_));
    r.Set<rec::pimg::RolloverPicture>(keep(rollover_));
    // A 640 x 480 picture opened at full size and resampled to 320 x 240 leaves as two records:
    // Resampled with the small picture, and the page image's own set back to the original at 640 x
    // 480. An image already on a page takes the resample directly.
    if (made && resampledFrom_ && resampledFrom_ != image_) {
        // A picture being put in goes in as it came, at the size the window
        // opened with; the resample is the next step, for the opener to
        // record once the picture stands on the page.
        Resampled = r;
        const TObjectRecord& came = resampledFrom_->Rec();
        r.Set<rec::pimg::NaturalWidth>(came.Get<rec::image::Width>());
        r.Set<rec::pimg::NaturalHeight>(came.Get<rec::image::Height>());
        r.Set<rec::pimg::Width>(std::int16_t(startWidth_));
        r.Set<rec::pimg::Height>(std::int16_t(startHeight_));
        r.Set<rec::pimg::Byte23>(startPercent_ ? 1 : 0);
        if (resampledFrom_->Registered())
            std::memcpy(r.data() + rec::pimg::ZonesOffset, came.data() + rec::image::ZonesOffset,
                        std::size_t(rec::zone::Count) * rec::zone::Bytes);
        // Only the main picture differs between the two records; both share the low resolution and
        // rollover indices.
        r.Set<rec::pimg::MainPicture>(keep(resampledFrom_));
    }
    // Comes once the record is final and before the visual refreshes from it, the same order as in
    // ApplyAsStep.
    PageImage->ReleasePicture();
    if (made) {
        made.release();  // the caller's now
    } else if (auto* visual = dynamic_cast<TZadVisual*>(PageImage->Visual())) {
        visual->RefreshFromObject();
        visual->Relayout(false);
    }
    // Leads to done, which empties owned_; the images the record names have left it by now.
    accept();
}

// Puts a whole record, such as the one in Resampled, onto a page image that already stands on a
// page. Without a visual or a backup it returns false and leaves the record untouched.
bool TFPropImm::ApplyAsStep(TOKWoggetto& pageImage, const TObjectRecord& record) {
    auto* visual = dynamic_cast<TZadVisual*>(pageImage.Visual());
    if (!visual || !visual->CreateBackup()) return false;
    pageImage.Rec() = record;
    pageImage.ReleasePicture();
    visual->RefreshFromObject();
    visual->Relayout(false);
    return true;
}

// Runs for OK and cancel alike and ends the dialog's hold on its images.
void TFPropImm::done(int result) {
    StopBlinking();
    // Images chosen here and not kept go.
    replacement_ = nullptr;
    // After OK these are registered and outlive owned_; otherwise they may point to images about
    // to be freed, so they are cleared first.
    if (result != QDialog::Accepted) image_ = lowRes_ = rollover_ = nullptr;
    owned_.clear();
    resampledFrom_ = nullptr;
    // Cleared because it may have been among the images just freed.
    NewImage = nullptr;
    TKeptDialog::done(result);
}

}  // namespace tavora
