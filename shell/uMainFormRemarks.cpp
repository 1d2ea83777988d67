// The main window's page remarks, its skin and a few small commands.
//
// Remarks: a plain memo at the left of the editor whose text belongs to the
// page shown. It lives in the hypertext's site options as "remark" + page
// number, in the one-line escaped form, so that it travels with the document.
// The memo's text goes back to the page when another page is shown and
// before a save; it is read again when a page has been shown and after a
// save. The first remark met after a document load opens the pane.
//
// Skin: a picture (option "skinf") tiled behind the ruler, the tool bars and
// the left border panel. On a display of 256 colours or fewer no skin is
// applied.
//
// Web pages: help, forum, contact and plug-in search pages of the product
// site open in the desktop's browser.
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include <filesystem>
#include <string>

#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "document/uDocText.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/controls/WRvSplit.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/u3Utils.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"
#include "foundation/uDataFolders.h"
#include "shell/uStartup.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

// The commands built here.
constexpr const char* fRemarks = "remarks";

// The product's web site; the pages below it are fixed.
// Without a product site ("ProductSite" option) the online help, forum,
// contact and plug-in finder items stay disabled rather than open an
// address nobody answers at.

constexpr const char* SkinFilter =
    "Pictures (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.xpm)|*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.xpm|All files (*.*)|*.*";

std::string RemarkName(std::int32_t page) { return "remark" + std::to_string(page); }

bool IsFile(const std::string& name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(fs::path(name), ec);
}

// Entering the memo marks it as edited; so does typing into it, because
// the memo can keep the focus across a save (which clears the mark), and
// what is typed after that must not be lost with the next page change.
class TRemarkWatcher : public QObject {
public:
    TRemarkWatcher(TMainForm& form, QObject* parent) : QObject(parent), form_(form) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) form_.RemarkEnter();
        return false;
    }

private:
    TMainForm& form_;
};

}  // namespace

// ---- wiring ------------------------------------------------------------------

void TMainForm::ConnectRemarkCommands() {
    for (const char* name : {"HypertextRemarks", "ToolsSkin"})
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", FromUtf8(fRemarks));
    if (!ProductSite().empty())
        for (const char* name : {"HelpOnline", "HelpForum", "HelpContact", "FPluginText1", "FPluginImg1", "FPluginObj1",
                                 "FPluginlink1", "FPluginlink2"})
            if (QAction* action = Action(name)) action->setProperty("tavoraFeature", FromUtf8(fRemarks));
    SetFeatureBuilt(fRemarks);

    if (QAction* item = Action("HypertextRemarks")) {
        item->setCheckable(true);
        // Qt has toggled the check mark by the time the handler runs.
        connect(item, &QAction::triggered, this, [this] { AddShowremarks1Click(true); });
    }
    RemarksMemo->installEventFilter(new TRemarkWatcher(*this, RemarksMemo));
    connect(RemarksMemo, &QPlainTextEdit::textChanged, this, [this] { RemarksMemoTag = 1; });

    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        // Whatever else listens to page changes keeps listening.
        auto changing = std::move(frameSet->OnPageChanging);
        frameSet->OnPageChanging = [this, changing](TOKWCustomFrameSet& sender) {
            StorePageRemark();
            if (changing) changing(sender);
        };
        auto changed = std::move(frameSet->OnPageChanged);
        frameSet->OnPageChanged = [this, changed](TOKWCustomFrameSet& sender) {
            LoadPageRemark();
            if (changed) changed(sender);
        };
    }

    if (QAction* item = Action("ToolsSkin")) connect(item, &QAction::triggered, this, &TMainForm::Skin1Click);
    if (QAction* item = Action("HelpOnline")) connect(item, &QAction::triggered, this, &TMainForm::Helponline1Click);
    if (QAction* item = Action("HelpForum")) connect(item, &QAction::triggered, this, &TMainForm::Support1Click);
    if (QAction* item = Action("HelpContact")) connect(item, &QAction::triggered, this, &TMainForm::Contactus1Click);
    for (const char* name : {"FPluginText1", "FPluginImg1", "FPluginObj1", "FPluginlink1", "FPluginlink2"})
        if (QAction* item = Action(name)) connect(item, &QAction::triggered, this, &TMainForm::FPluginImg1Click);

    // The skin the last run chose.
    ApplySkin();
}

// ---- remarks -----------------------------------------------------------------------

void TMainForm::RemarkEnter() { RemarksMemoTag = 1; }

void TMainForm::LoadPageRemark() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->MainPageNumber() < 0 || !RemarksMemo) return;
    try {
        const std::string stored = mainOKWset_->GetSiteOption(RemarkName(frameSet->MainPageNumber()));
        QString text = ShownText(*mainOKWset_, UnescapeMultiline(stored));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (RemarksMemo->toPlainText() != text) {
            // Showing a remark is no edit of it. The same text (again after
            // a save) is left alone, so the caret stays where it was.
            const QSignalBlocker quiet(RemarksMemo);
            RemarksMemo->setPlainText(text);
        }
        if (FirstRemarkPending && !text.isEmpty()) {
            FirstRemarkPending = false;
            if (QAction* item = Action("HypertextRemarks")) item->setChecked(true);
            AddShowremarks1Click(false);
        }
    } catch (...) {
        // A remark that cannot be read is not shown.
    }
}

void TMainForm::ForgetShownRemark() {
    // Another document: the memo held the old one's remark, which must not
    // stay in sight (nor be stored into the new one) while no page shows.
    if (!RemarksMemo) return;
    const QSignalBlocker quiet(RemarksMemo);
    RemarksMemo->clear();
    RemarksMemoTag = 0;
}

void TMainForm::StorePageRemark() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->MainPageNumber() < 0 || !RemarksMemo || RemarksMemo->isHidden() || RemarksMemoTag != 1)
        return;
    // A remark the hypertext cannot hold is refused, named; the memo keeps it
    // for the user to change.
    const QString text = RemarksMemo->toPlainText();
    std::string bytes;
    if (!AcceptFieldText(mainOKWset_.get(), text, "Page remarks", bytes)) return;
    RemarksMemoTag = 0;
    const std::string name = RemarkName(frameSet->MainPageNumber());
    const std::string before = mainOKWset_->GetSiteOption(name);
    const std::string after = text.isEmpty() ? std::string() : EscapeMultiline(bytes);
    if (after == before) return;
    // An empty text removes the option. A changed remark is a change of the
    // document: closing without saving must ask, or the remark is lost.
    mainOKWset_->SetSiteOption(name, after);
    mainOKWset_->Modified = true;
}

void TMainForm::AddShowremarks1Click(bool fromMenu) {
    if (RemarksToggleBusy) return;
    RemarksToggleBusy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{RemarksToggleBusy};
    QAction* item = Action("HypertextRemarks");
    const bool on = item && item->isChecked();
    RemarksMemo->setVisible(on);
    RemarksSplitter->move(RemarksMemo->width(), RemarksSplitter->y());
    RemarksSplitter->setVisible(on);
    if (fromMenu) LoadPageRemark();
}

// ---- skin ------------------------------------------------------------------------------

void TMainForm::Skin1Click() {
    if (CommandReady) {
        CommandReady = false;
        struct Restore {
            bool& ready;
            ~Restore() { ready = true; }
        } restore{CommandReady};
        const std::string current = ReadOptionString("skinf");
        std::string chosen;
        bool confirmed = false;
        if (ChooseSkinFile) {
            chosen = current;
            confirmed = ChooseSkinFile(chosen);
        } else {
            TRvOpenDialog dialog;
            dialog.Filter = SkinFilter;
            dialog.Options = {};
            if (IsFile(current)) {
                dialog.InitialDir = fs::path(current).parent_path().string();
                dialog.FileName = current;
            } else {
                dialog.InitialDir = InstalledDataFolder();
            }
            dialog.OwnerControl = this;
            confirmed = dialog.Execute();
            chosen = dialog.FileName;
        }
        // Cancel switches the skin off.
        WriteOptionString("skinf", confirmed && IsFile(chosen) ? chosen : std::string());
    }
    ApplySkin();
}

namespace {

double Luma(QRgb c) { return (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0; }

// A skin picture made fit to carry the tool bars' text: laid on the colour
// the panels have without a skin (so transparent parts do not turn black),
// then washed toward white or black just enough that every pixel keeps
// clear of the text colour chosen for it, whatever the picture shows.
struct SkinTile {
    QImage tile;
    QColor average;
    QColor text;
    QColor disabledText;
};

SkinTile MakeSkinTile(const QImage& picture, const QColor& base) {
    constexpr double lightFloor = 0.62;   // darkest background under black text
    constexpr double darkCeiling = 0.38;  // lightest background under white text
    QImage tile(picture.size(), QImage::Format_RGB32);
    tile.fill(base);
    {
        QPainter painter(&tile);
        painter.drawImage(0, 0, picture);
    }
    double darkest = 1, lightest = 0;
    for (int y = 0; y < tile.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            const double l = Luma(line[x]);
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    }
    // The text colour that needs the lighter wash.
    const double towardWhite = std::max(0.0, lightFloor - darkest);
    const double towardBlack = std::max(0.0, lightest - darkCeiling);
    const bool blackText = towardWhite <= towardBlack;
    double t = 0;
    if (blackText && darkest < lightFloor) t = (lightFloor - darkest) / (1 - darkest);
    if (!blackText && lightest > darkCeiling) t = (lightest - darkCeiling) / lightest;
    if (t > 0) {
        const int target = blackText ? 255 : 0;
        for (int y = 0; y < tile.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
            for (int x = 0; x < tile.width(); ++x) {
                auto wash = [&](int v) { return int(std::lround(v + t * (target - v))); };
                line[x] = qRgb(wash(qRed(line[x])), wash(qGreen(line[x])), wash(qBlue(line[x])));
            }
        }
    }
    SkinTile result;
    result.tile = tile;
    // Styles that paint a bar with the window colour rather than its brush
    // take this one: a texture brush's own colour is black.
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < tile.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    const qint64 count = std::max<qint64>(1, qint64(tile.width()) * tile.height());
    result.average = QColor(int(red / count), int(green / count), int(blue / count));
    result.text = blackText ? QColor(Qt::black) : QColor(Qt::white);
    // Dimmed, yet still apart from any background pixel.
    result.disabledText = blackText ? QColor(0x50, 0x50, 0x50) : QColor(0xB0, 0xB0, 0xB0);
    return result;
}

void SetTextColours(QWidget* widget, const QColor& text, const QColor& disabled) {
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, text);
        palette.setColor(QPalette::Inactive, role, text);
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    // A pressed or checked button is painted in the button colours, not on
    // the skin: they stay apart from the text (white text on a light grey
    // button could not be read).
    const bool whiteText = text.lightness() > 127;
    const QColor button = whiteText ? QColor(0x40, 0x40, 0x40) : QColor(0xE0, 0xE0, 0xE0);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::Light, button.lighter(130));
        palette.setColor(group, QPalette::Midlight, button.lighter(115));
        palette.setColor(group, QPalette::Mid, button.darker(130));
        palette.setColor(group, QPalette::Dark, button.darker(160));
    }
    widget->setPalette(palette);
}

void RestoreTextColours(QWidget* widget) {
    const QPalette natural = QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Button, QPalette::Light,
                                     QPalette::Midlight, QPalette::Mid, QPalette::Dark})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, role, natural.color(group, role));
    widget->setPalette(palette);
}

}  // namespace

void TMainForm::ApplySkin() {
    if (PaletteDisplay) return;
    const std::string file = ReadOptionString("skinf");
    QImage picture;
    if (IsFile(file)) {
        // Any format the image readers know, GIF included (its first frame).
        QImageReader reader(FromFileName(file));
        picture = reader.read();
    }
    QList<QWidget*> panels{PanelBordo};
    QList<QWidget*> texts;  // what writes straight onto the skin
    for (TRvToolBar97* bar : findChildren<TRvToolBar97*>()) {
        panels << bar;
        // The bar's own buttons only: the arrows of a number box on the bar
        // sit on the box's white field, not on the skin.
        for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) texts << button;
    }
    for (QLabel* label : PanelBordo->findChildren<QLabel*>()) texts << label;
    if (!picture.isNull()) {
        const SkinTile skin = MakeSkinTile(picture, QApplication::palette(PanelBordo).color(QPalette::Window));
        Ruler->SetBackground(skin.tile);
        for (QWidget* panel : panels) {
            QPalette palette = panel->palette();
            QBrush brush(skin.tile);
            brush.setColor(skin.average);
            palette.setBrush(QPalette::Window, brush);
            panel->setPalette(palette);
            panel->setAutoFillBackground(true);
        }
        for (QWidget* text : texts) SetTextColours(text, skin.text, skin.disabledText);
    } else {
        Ruler->SetBackground(QImage());
        for (QWidget* panel : panels) {
            // Back to the colours the panel would have without a skin.
            QPalette palette = panel->palette();
            palette.setBrush(QPalette::Window, QApplication::palette(panel).brush(QPalette::Window));
            panel->setPalette(palette);
        }
        for (QWidget* text : texts) RestoreTextColours(text);
        update();
        for (QWidget* panel : panels) panel->update();
        Ruler->update();
    }
}

// ---- web pages ----------------------------------------------------------------------------

void TMainForm::OpenProductPage(const std::string& page, const std::string& query) {
    const std::string site = ProductSite();
    if (site.empty()) return;
    OpenWithDesktop(FromUtf8((site + page + query).c_str()));
}

void TMainForm::Helponline1Click() { OpenProductPage("/help/", "?trct-" + ProgramVersionText); }

void TMainForm::Support1Click() { OpenProductPage("/forum/", "?trct-" + ProgramVersionText); }

void TMainForm::Contactus1Click() { OpenProductPage("/contact/", "?trct-" + ProgramVersionText); }

void TMainForm::FPluginImg1Click() { OpenProductPage("/plugin/", "?plug"); }

}  // namespace tavora
