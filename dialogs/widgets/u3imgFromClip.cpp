/*
 * Turns a picture from the clipboard, or the bitmap file named by InputFile, into a temporary GIF
 * or JPEG, or stores the clipboard's metafile bytes unchanged. Shown resets the state and runs a
 * first Convert, and later changes of format, quality or transparency lead back to Convert, which
 * replaces the file named by convertedFile_. BOkClick hands the result over as an image object or,
 * with an InputFile, as a path. Closing runs done, which deletes the file convertedFile_ still
 * names. While updating_ is set, the control handlers do nothing.
 */
#include "dialogs/widgets/u3imgFromClip.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWset.h"
#include "foundation/uAImage.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"

namespace tavora {

const char* const WmfClipFormat = "image/x-wmf";
const char* const EmfClipFormat = "image/x-emf";

namespace {

namespace fs = std::filesystem;

// A file that is missing or can't be measured counts as 0 bytes; the error code overload keeps
// file_size from throwing.
long long FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

// Gives an empty array when the clipboard lacks the format, so callers need no null check.
QByteArray ClipboardBytes(const char* format) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(FromUtf8(format)) ? data->data(FromUtf8(format)) : QByteArray();
}

bool ClipboardHas(const char* format) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(FromUtf8(format));
}

// The first raster picture of the clipboard (metafile formats skipped).
QImage ClipboardPicture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return {};
    // Qt's own decoded image comes first. Only without one are the named image formats tried in
    // turn, and the first that decodes wins.
    if (data->hasImage()) return qvariant_cast<QImage>(data->imageData());
    for (const QString& format : data->formats()) {
        if (!format.startsWith(QStringLiteral("image/")) || format == FromUtf8(WmfClipFormat) ||
            format == FromUtf8(EmfClipFormat))
            continue;
        QImage image;
        if (image.loadFromData(data->data(format))) return image;
    }
    return {};
}

// The picture formats the clipboard names (metafiles aside): what it
// claims to hold when none of it can be read.
QString ClipboardPictureFormats() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QStringList names;
    if (data)
        for (const QString& format : data->formats())
            if (format.startsWith(QStringLiteral("image/")) && format != FromUtf8(WmfClipFormat) &&
                format != FromUtf8(EmfClipFormat))
                names << format;
    return names.join(QStringLiteral(", "));
}

// Why Ok has nothing to insert.
std::string NoPictureText(const std::string& inputFile) {
    // A set inputFile means the picture came from a file, so the clipboard isn't asked for its
    // formats.
    if (!inputFile.empty())
        return "The picture " + FileNameUnicode(inputFile) + " could not be read. Nothing was inserted.";
    const QString formats = ClipboardPictureFormats();
    return "The clipboard holds no picture that can be read" +
           (formats.isEmpty() ? std::string() : " (what it names " + ToUtf8(formats) + " is no picture)") +
           ". Nothing was inserted.";
}

void ShowScaled(QLabel* label, const QImage& image) {
    label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

}  // namespace

TFimgFromClip::TFimgFromClip(QWidget* parent) : TKeptDialog(parent, "FimgFromClip") {
    setWindowTitle(QStringLiteral("Insert image:"));
    tabs_ = new QTabWidget(this);
    auto* page = new QWidget;
    tabs_->addTab(page, QStringLiteral("From clipboard"));

    formatPanel_ = new QGroupBox(QStringLiteral("Choose format:"));
    formatPanel_->setObjectName(QStringLiteral("PanelFormat"));
    RBemf_ = new QRadioButton(QStringLiteral("EMF"));
    RBemf_->setObjectName(QStringLiteral("RBemf"));
    RBwmf_ = new QRadioButton(QStringLiteral("WMF"));
    RBwmf_->setObjectName(QStringLiteral("RBwmf"));
    // Set before the signals are connected, so it starts no conversion. Shown selects bitmap
    // before the user sees the window.
    RBwmf_->setChecked(true);
    RBbitmap_ = new QRadioButton(QStringLiteral("bitmap"));
    RBbitmap_->setObjectName(QStringLiteral("RBbitmap"));
    LBytes_ = new QLabel(QStringLiteral("Bytes:"));
    LSize_ = new QLabel;
    LSize_->setObjectName(QStringLiteral("LSize"));
    auto* formats = new QHBoxLayout(formatPanel_);
    for (QWidget* w : {static_cast<QWidget*>(RBemf_), static_cast<QWidget*>(RBwmf_), static_cast<QWidget*>(RBbitmap_),
                       static_cast<QWidget*>(LBytes_), static_cast<QWidget*>(LSize_)})
        formats->addWidget(w);
    formats->addWidget(new QLabel(QStringLiteral("(warning: WMF / EMF not supported by many browsers!)")));

    source_ = new QLabel;
    source_->setObjectName(QStringLiteral("ImageSource"));

    transPanel_ = new QGroupBox;
    transPanel_->setObjectName(QStringLiteral("PanelTrans"));
    CBtrans_ = new QCheckBox(QStringLiteral("Transparent"));
    CBtrans_->setObjectName(QStringLiteral("CBtrans"));
    auto* trans = new QHBoxLayout(transPanel_);
    AddConvertedSizes(trans, LFrom_, LTo_);
    trans->addWidget(CBtrans_);

    importPanel_ = new QGroupBox(QStringLiteral("Import as:"));
    importPanel_->setObjectName(QStringLiteral("PanelImport"));
    auto* import = new QHBoxLayout(importPanel_);
    const ImageFormatChoice format = AddImageFormatChoice(import);
    RBgif_ = format.gif;
    RBjpg_ = format.jpg;
    Equality_ = format.quality;
    converted_ = new QLabel;
    converted_->setObjectName(QStringLiteral("ImageConverted"));
    import->addWidget(converted_);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(formatPanel_);
    layout->addWidget(source_, 1);
    layout->addWidget(transPanel_);
    layout->addWidget(importPanel_);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    auto* main = new QVBoxLayout(this);
    main->addWidget(tabs_);
    main->addLayout(PropOkCancel(this, ok, cancel));

    connect(ok, &QPushButton::clicked, this, &TFimgFromClip::BOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Switching buttons emits toggled twice, once for the button going off and once for the one
    // going on. Reacting only to "on" gives one conversion per switch.
    for (QRadioButton* b : {RBemf_, RBwmf_, RBbitmap_})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !updating_) FormatChanged();
        });
    OnImageFormatChange(format, CBtrans_, this, [this] {
        if (!updating_) Convert();
    });
    RestoreFormPlace(*this, "FimgFromClip");
}

// Covers a window destroyed without passing through done.
TFimgFromClip::~TFimgFromClip() { RemoveConverted(); }

// Clearing the name matters as much as deleting the file: an empty convertedFile_ tells BOkClick
// that there is no result.
void TFimgFromClip::RemoveConverted() {
    TOKWset::RemoveProgramTempFile(convertedFile_);
    convertedFile_.clear();
}

void TFimgFromClip::Shown() {
    // Selecting bitmap below can emit toggled. The flag holds FormatChanged back, so opening runs
    // Convert just once, at the end.
    updating_ = true;
    // -1 means no metafile has been stored during this showing; Convert then estimates the source
    // size from the pixels.
    metafileSize_ = -1;
    LSize_->clear();
    // Only the pointer is dropped: the image of an earlier showing belongs to the caller.
    ResultImage = nullptr;
    source_->clear();
    converted_->clear();
    if (!InputFile.empty()) {
        metafilesOffered_ = false;
        formatPanel_->hide();
        transPanel_->show();
        importPanel_->show();
        tabs_->setTabText(0, QStringLiteral("Plugin"));
    } else {
        RBemf_->setEnabled(ClipboardHas(EmfClipFormat));
        RBwmf_->setEnabled(ClipboardHas(WmfClipFormat));
        // Without a metafile on the clipboard there is nothing to choose, so the panel is hidden
        // and Convert takes the bitmap path whatever the buttons say.
        metafilesOffered_ = RBemf_->isEnabled() || RBwmf_->isEnabled();
        formatPanel_->setVisible(metafilesOffered_);
    }
    RBbitmap_->setChecked(true);
    transPanel_->show();
    importPanel_->show();
    updating_ = false;
    // Whatever the first conversion throws ends here, so the window still opens and Countdown is
    // still armed.
    try {
        Convert();
    } catch (...) {
    }
    Countdown.Arm();
}

// Transparency and GIF/JPEG settings apply only to a bitmap; a metafile is stored byte for byte,
// so their panels disappear.
void TFimgFromClip::FormatChanged() {
    const bool bitmap = RBbitmap_->isChecked();
    transPanel_->setVisible(bitmap);
    importPanel_->setVisible(bitmap);
    Convert();
}

// Deletes the previous result before making the next, so the window keeps at most one temporary
// file. The early returns leave convertedFile_ empty.
void TFimgFromClip::Convert() {
    RemoveConverted();
    converted_->clear();
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return;
    if (!metafilesOffered_ || RBbitmap_->isChecked()) {
        LSize_->hide();
        LBytes_->hide();
        savedMetafile_ = false;
        if (!InputFile.empty()) {
            TPicture picture;
            try {
                picture.LoadFromFile(InputFile);
            } catch (const EGraphicError&) {
            }
            sourceImage_ = picture.Image();
        } else {
            sourceImage_ = ClipboardPicture();
        }
        ShowScaled(source_, sourceImage_);
        const bool gif = RBgif_->isChecked();
        // Quality counts only for JPEG and transparency only for GIF, so one of the two controls
        // is enabled at a time.
        Equality_->setEnabled(!gif);
        CBtrans_->setEnabled(gif);
        if (sourceImage_.isNull()) {
            source_->setText(FromUtf8(NoPictureText(InputFile)));
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            convertedFile_ = main->UniqueTempFileName(gif ? "tmpclip.gif" : "tmpclip.jpg");
            TPicture result;
            std::string saved;
            // Bottom left pixel, passed along with the transparency setting: in a 100 x 50 image
            // it is (0, 49). It needs the null check above, since a null image has no pixels.
            const QRgb corner = sourceImage_.pixel(0, sourceImage_.height() - 1);
            SaveGraphicAs(sourceImage_, &result, gif, CBtrans_->isChecked(), corner, convertedFile_, Equality_->value(),
                          saved);
            ShowScaled(converted_, result.Image());
        } catch (const EGraphicError&) {
            // A failed save may leave part of a file; this deletes it and leaves no name for
            // BOkClick to use.
            RemoveConverted();
        }
        QApplication::restoreOverrideCursor();
        LTo_->setText(QString::number(convertedFile_.empty() ? 0 : FileSize(convertedFile_)));
        // Without a stored metafile the source counts as two bytes per pixel: 640 x 480 gives
        // 614400. The cast comes before the multiplication, so large pictures don't overflow int.
        LFrom_->setText(QString::number(
            metafileSize_ >= 0 ? metafileSize_ : (long long)sourceImage_.width() * sourceImage_.height() * 2));
    } else {
        const bool wmf = RBwmf_->isChecked();
        const QByteArray bytes = ClipboardBytes(wmf ? WmfClipFormat : EmfClipFormat);
        // The placeholder is the preview and also gives the width and height that BOkClick passes
        // on for a metafile.
        sourceImage_ = MetafilePlaceholder(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        ShowScaled(source_, sourceImage_);
        convertedFile_ = main->UniqueTempFileName(wmf ? "tmpClip.wmf" : "tmpClip.emf");
        // Only a complete write counts. Otherwise the name is cleared, so BOkClick warns instead
        // of using the file. Mode 0600 lets only the owner read it.
        if (convertedFile_.empty() ||
            WriteFileAtomically(convertedFile_, std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600) !=
                TAtomicWrite::Written) {
            convertedFile_.clear();
            return;
        }
        savedMetafile_ = true;
        // Kept after a switch back to bitmap, where LFrom_ then shows this size instead of the
        // pixel estimate.
        metafileSize_ = FileSize(convertedFile_);
        LSize_->setText(QString::number(metafileSize_));
        LSize_->show();
        LBytes_->show();
        QRadioButton* saved = wmf ? RBwmf_ : RBemf_;
        QRadioButton* other = wmf ? RBemf_ : RBwmf_;
        // Red starts above 100000 bytes: 100000 stays normal, 100001 turns red. The other button
        // is reset so that only the stored format carries a colour.
        saved->setStyleSheet(metafileSize_ > 100000 ? QStringLiteral("color: red") : QString());
        other->setStyleSheet(QString());
    }
}

void TFimgFromClip::BOkClick() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!ResultImage && convertedFile_.empty()) {
        // Nothing could be read: said, and the window stays for Cancel or
        // another format.
        ShowWarningUnicode(NoPictureText(InputFile));
        return;
    }
    if (InputFile.empty()) {
        // A ResultImage that is already set is not replaced. A metafile is always passed as
        // transparent, because its check box is hidden and may hold an old bitmap choice.
        if (!ResultImage && main && !convertedFile_.empty())
            ResultImage = main->NewImageObject(convertedFile_, savedMetafile_ ? true : CBtrans_->isChecked(),
                                               sourceImage_.width(), sourceImage_.height());
    } else {
        InputFile = convertedFile_;
        convertedFile_.clear();  // handed back: closing keeps it
    }
    // accept leads to done, which deletes the temporary file if convertedFile_ still names it.
    accept();
}

// OK and Cancel both pass through here, so no temporary file outlives the window except the one
// BOkClick handed back.
void TFimgFromClip::done(int result) {
    RemoveConverted();
    TKeptDialog::done(result);
}

}  // namespace tavora
