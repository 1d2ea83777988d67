/*
 * Shows a button of a page and carries out its click. The object's record holds the state:
 * RefreshFromObject dresses the widget from it, as a captioned push button or as a painted
 * picture, and a finished resize writes the new size back. A click runs through FormAction, which
 * may follow the button's link and then either puts the fields of the surrounding form back or
 * gathers their values for submission. The desktop submitter at the end opens addresses and saves
 * text to a file the user picks.
 */
#include "editor/widgets/uOKWbutton.h"

#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "document/uOKWpicture.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWform.h"
#include "editor/widgets/uOKWfields.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/u3Const.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"

namespace tavora {

namespace {

// Cuts after the last slash of either kind, so "docs\a/b.txt" gives "b.txt". A path without a
// separator comes back whole, one ending in a separator gives an empty string.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The push button is a Qt child of this widget and is freed with it. It stays hidden until
// RefreshFromObject finds a text button.
TZadButton::TZadButton(TOKWpage* page) : TZadVisual(page), button_(new QPushButton(this)) {
    UndoDescription = "Modify button";
    SetFocusByMessages(false);
    button_->hide();
    connect(button_, &QPushButton::clicked, this, [this] { FormAction(); });
}

// A button without an object counts as a text button. Callers rely on this: once the answer is
// false, object_ may be dereferenced.
bool TZadButton::IsTextButton() const { return !object_ || object_->Rec().Get<rec::button::Image>() == -1; }

void TZadButton::LoadObject() {
    RefreshFromObject();
    SetPopup(FrameSetPopup(*this, TObjectPopup::Button));
}

void TZadButton::RefreshFromObject() {
    if (!object_) return;
    const QString hint = VisualText(object_->GetDescription());
    setToolTip(hint);
    if (IsTextButton()) {
        const std::string caption = object_->Rec().GetStr<rec::button::Caption>();
        int width = 0, height = 0;
        FormControlSize(*object_, width, height);
        resize(width, height);
        BorderGroup()->SetResizeMode(TResizeMode::Fixed);
        button_->setGeometry(rect());
        button_->setText(VisualText(caption));
        // The push button covers the whole widget, so the hint moves to it and the widget's own is
        // cleared.
        button_->setToolTip(hint);
        setToolTip(QString());
        button_->show();
        unsetCursor();
    } else {
        // The width passed here matters only to the base class; the override takes the size of a
        // picture button from its record.
        SetAvailableWidth(0);
        BorderGroup()->SetResizeMode(TResizeMode::Resizable);
        button_->hide();
        setCursor(Qt::PointingHandCursor);
    }
    // Comes after both branches so that a linked text button gets the hand cursor back after
    // unsetCursor. A picture button without a link loses its hint when read-only.
    if (object_->Rec().Get<rec::button::Link>() != -1)
        setCursor(Qt::PointingHandCursor);
    else if (ReadOnly())
        setToolTip(QString());
}

void TZadButton::SetAvailableWidth(std::int32_t width) {
    TZadVisual::SetAvailableWidth(width);
    if (!object_ || IsTextButton()) return;
    TObjectRecord& r = object_->Rec();
    TOKWset* set = object_->Hypertext();
    const std::int32_t id = r.Get<rec::button::Image>();
    // Only the low 24 bits of the reference are the index of the image: 0x01000005 looks up image
    // 5. The value -1 never gets here, since it marks a text button.
    TOKWoggetto* image = set ? set->GetObjectAt(immagine, id & 0xFFFFFF) : nullptr;
    if (image) {
        const std::int16_t nw = image->Rec().Get<rec::image::Width>(), nh = image->Rec().Get<rec::image::Height>();
        // A user's resize lasts as long as the image keeps its natural size. With 100x40 recorded
        // and the button resized to 50x20, an image still 100x40 leaves 50x20 alone; one that is
        // now 120x40 resets the button to 120x40. Images without a positive size are ignored.
        if (nw > 0 && nh > 0 &&
            (nw != r.Get<rec::button::NaturalWidth>() || nh != r.Get<rec::button::NaturalHeight>())) {
            r.Set<rec::button::NaturalWidth>(nw);
            r.Set<rec::button::NaturalHeight>(nh);
            r.Set<rec::button::Width>(nw);
            r.Set<rec::button::Height>(nh);
        }
    }
    int w = 0, h = 0;
    FormControlSize(*object_, w, h);
    resize(w, h);
}

bool TZadButton::IsOpaque() const {
    if (IsTextButton()) return true;
    TOKWset* set = object_->Hypertext();
    TOKWoggetto* image =
        set ? set->GetObjectAt(immagine, object_->Rec().Get<rec::button::Image>() & 0xFFFFFF) : nullptr;
    TOKWpicture* picture = image ? image->GetPicture() : nullptr;
    return !picture || picture->IsOpaque();
}

void TZadButton::paintEvent(QPaintEvent*) {
    // A text button is drawn by its child widget, so only pictures are painted here.
    if (!object_ || IsTextButton()) return;
    TOKWset* set = object_->Hypertext();
    TOKWoggetto* image =
        set ? set->GetObjectAt(immagine, object_->Rec().Get<rec::button::Image>() & 0xFFFFFF) : nullptr;
    TOKWpicture* picture = image ? image->GetPicture() : nullptr;
    if (!picture || picture->Empty()) return;
    QPainter painter(this);
    const QRect dest(0, 0, object_->Rec().Get<rec::button::Width>(), object_->Rec().Get<rec::button::Height>());
    // The picture is scaled to the size in the record, and an animated one shows its first frame
    // only.
    painter.drawImage(dest, picture->Gif() ? picture->Gif()->FirstImage() : picture->Image());
}

void TZadButton::BeforeBoundsChange() {
    // The undo step must be taken before the bounds change, because AfterBoundsChange overwrites
    // the size in the record.
    TimBackup::Create(*this, bmUndo, "Button resize");
    TZadVisual::BeforeBoundsChange();
}

void TZadButton::AfterBoundsChange() {
    if (object_) {
        object_->Rec().Set<rec::button::Width>(std::int16_t(width()));
        object_->Rec().Set<rec::button::Height>(std::int16_t(height()));
    }
    TZadVisual::AfterBoundsChange();
}

void TZadButton::DblClick() {
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
    TZadVisual::DblClick();
}

void TZadButton::FollowLink() {
    if (!parentWidget() || !object_) return;
    TOKWtesto* text = PageText();
    const std::int32_t ref = object_->Rec().Get<rec::button::Link>();
    TOKWoggetto* link = (text && ref != -1) ? text->GetObjectByRef(ref) : nullptr;
    if (link)
        if (IBoxFrameSet* fs = BoxFrameSet()) fs->PostLink(link, HoldingBox());
}

// Gathers the values of the form that holds this button. The outputs are reset first, so every
// early return leaves NoAction, an empty action and a count of zero.
std::string TZadButton::CollectedText(std::uint8_t& method, std::string& action, int* unmapped) const {
    method = status::form::NoAction;
    if (unmapped) *unmapped = 0;
    action.clear();
    TOKWpage* page = Page();
    if (!page || !page->Body || !object_) return {};
    std::vector<std::pair<std::string, TOKWoggetto*>> names;
    std::int32_t first = 0, last = -1;
    TOKWoggetto* start = page->Body->FormRangeOf(names, first, last, object_);
    if (!start) return {};
    method = start->Rec().Get<rec::form::Method>();
    action = start->FormAction();
    std::vector<TFormFieldValue> fields;
    // The range is clamped to the list: first 2 and last 4 with four names visits 2 and 3, and a
    // last of -1 visits nothing.
    for (std::int32_t i = std::max(first, 0); i <= last && i < std::int32_t(names.size()); ++i) {
        TOKWoggetto* field = names[std::size_t(i)].second;
        if (!field || field->Kind() != inputStat) continue;
        auto* visual = dynamic_cast<TZadVisual*>(field->Visual());
        if (!visual) continue;
        TFormFieldValue f;
        f.Element = field->Status();
        f.Name = field->Rec().GetStr<rec::field::Name>();
        // A hidden field's value comes from its record, the others' from what their widgets hold
        // now. Hence hidden fields add nothing to the unmapped count.
        f.Value = f.Element == status::field::Hidden ? field->Rec().GetStr<rec::field::Value>() : visual->GetValue();
        if (unmapped && f.Element != status::field::Hidden) *unmapped += visual->UnmappedInValue();
        fields.push_back(std::move(f));
    }
    return CollectFormData(method, fields, object_->Rec().GetStr<rec::button::Name>(),
                           object_->Rec().GetStr<rec::button::Caption>());
}

void TZadButton::FormAction() {
    if (!object_) return;
    // The link is only queued, so the button's object can still be used below. A linked button
    // that also has a form type does both.
    if (ReadOnly() || Locked()) FollowLink();
    const std::uint8_t type = object_->Rec().Get<rec::button::Type>();
    // Types 3 and 4 act on the fields in place, also in edit mode; 1 and 2 go on to collect and
    // submit. Any other type ends here, after the link.
    if (type < 1 || type > 4) return;
    TOKWpage* page = Page();
    if (!page || !page->Body) return;
    if (type == 3 || type == 4) {
        std::vector<std::pair<std::string, TOKWoggetto*>> names;
        std::int32_t first = 0, last = -1;
        if (!page->Body->FormRangeOf(names, first, last, object_)) return;
        for (std::int32_t i = std::max(first, 0); i <= last && i < std::int32_t(names.size()); ++i) {
            TOKWoggetto* field = names[std::size_t(i)].second;
            auto* visual = field ? dynamic_cast<TZadVisual*>(field->Visual()) : nullptr;
            if (!visual) continue;
            // Type 3 reloads each widget of the range from its object, type 4 calls its own
            // ResetValue. Unlike in CollectedText, the kind of object is not checked.
            if (type == 3)
                visual->RefreshFromObject();
            else
                visual->ResetValue();
        }
        return;
    }
    std::uint8_t method = status::form::NoAction;
    std::string action;
    int unmapped = 0;
    const std::string data = CollectedText(method, action, &unmapped);
    // Only a preview sends; in edit mode the click only collects.
    if (!ReadOnly()) return;
    std::string document;
    // Only the file name is passed on, without its folders; it stays empty when the page has no
    // hypertext.
    if (TOKWset* set = page->Hypertext()) document = BaseName(set->OKWFileName);
    SubmitForm(method, action, data, document, unmapped, TextCodePage());
}

// ---------------------------------------------------------------------------

bool TDesktopFormSubmitter::OpenUrl(const std::string& url) { return OpenWithDesktop(MessageText(url)); }

void TDesktopFormSubmitter::Post(const std::string& url, const std::string&) {
    ShowInfo("Posting forms is not available in this version: " + url);
}

void TDesktopFormSubmitter::SendMail(const std::string& to, const std::string&, const std::string&, int) {
    ShowInfo("Sending forms by e-mail is not available in this version: " + to);
}

// Answers true only once the file is written. Cancelling the dialog gives false without a message,
// a failed write gives false after an error message.
bool TDesktopFormSubmitter::SaveText(const std::string& title, const std::string& text) {
    QFileDialog dialog(nullptr, MessageText(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // Written as every file is: complete or not at all, and never over a
    // file the user made read-only.
    const std::string path = ToFileName(dialog.selectedFiles().first());
    // Cleared so that an error left by an earlier call is not reported as the cause of this one.
    errno = 0;
    if (WriteFileAtomically(path, text, UserFileMode) == TAtomicWrite::Written) return true;
    // Copied before the message is built, since the calls that build it may change errno. A
    // failure that set no errno is reported as a general input/output error.
    const int error = errno ? errno : EIO;
    ShowError("Error writing file " + FileNameText(path) + ": " + std::strerror(error));
    return false;
}

}  // namespace tavora
