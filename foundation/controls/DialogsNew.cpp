/*
 * Builds and runs modal input boxes and file dialogs out of Qt widgets. Each dialog is shown
 * through RunModal, which first keeps it above windows that stay on top and then hands it to a
 * replaceable runner or to exec(). File dialogs start as a FileDialogInput of byte strings;
 * MakeFileDialog turns that into a QFileDialog and a table that maps Qt's filter positions back to
 * the caller's 1-based pair numbers. The hooked dialogs add RunTaskModal around this, which
 * reports showing and closing and gives activation back afterwards. Results reach the caller's
 * fields only after the dialog is accepted.
 */
#include "foundation/controls/DialogsNew.h"
#include "platform/TextBytes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <memory>

#include "foundation/controls/KeptDialog.h"
#include "foundation/uMessageText.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

// Backslashes become slashes before the conversion, because Qt's path functions expect "/" on
// every platform: "docs\a.txt" becomes "docs/a.txt".
QString PathOf(const std::string& bytes) {
    std::string p = bytes;
    for (char& c : p)
        if (c == '\\') c = '/';
    return FromFileName(p);
}

// The static lives inside the function, so it is built at first use and does not depend on the
// order in which other globals start. Returning a reference lets SetModalRunner replace it in
// place.
TModalRunner& Runner() {
    static TModalRunner runner;
    return runner;
}

TBringToFront& Bringer() {
    static TBringToFront bring;
    return bring;
}

// An installed function takes over completely; raise and activate run only when there is none.
void BringToFront(QWidget* window) {
    if (Bringer()) {
        Bringer()(window);
        return;
    }
    window->raise();
    window->activateWindow();
}

// Windows' MulDiv: n * numerator / denominator rounded to the nearest.
int MulDiv(int n, int numerator, int denominator) {
    // The product is taken in 64 bits so that it cannot overflow an int. Half the denominator is
    // added away from zero before the truncating division: 41 * 15 / 8 is 615 + 4 = 619, and 619 /
    // 8 gives 77 (exactly 76.875).
    const long long p = static_cast<long long>(n) * numerator;
    return static_cast<int>((p >= 0 ? p + denominator / 2 : p - denominator / 2) / denominator);
}

// As a wildcard "*.*" matches only names with a dot, so it is widened to "*" to keep files without
// an extension visible.
QString TrimmedPattern(std::string_view part) {
    QString p = FromFileName(part).trimmed();
    if (p == u"*.*") p = QStringLiteral("*");
    return p;
}

// Empty parts are kept, so positions stay meaningful: "a||b" gives "a", "", "b", and an empty text
// gives one empty part. The parts are views into text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Tells the hooked dialog base when its dialog appears and goes away.
class DialogWatcher : public QObject {
public:
    // Only references to the dialog and the two handlers are kept, so all three must outlive the
    // watcher. RunTaskModal ensures this by making it a local.
    DialogWatcher(QDialog& dialog, TCommonDialogRv* owner, TCommonDialogRv::TNotify& onShow,
                  TCommonDialogRv::TNotify& onClose)
        : dialog_(dialog), owner_(owner), onShow_(onShow), onClose_(onClose) {
        dialog.installEventFilter(this);
    }
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The shown flag pairs the events: a second Show without a Hide between them is ignored,
        // and a Hide counts only after a Show. Centring comes before onShow_, so a handler that
        // moves the dialog has the last word.
        if (watched == &dialog_ && event->type() == QEvent::Show && !shown) {
            shown = true;
            CenterDialogWindow(&dialog_);
            if (onShow_) onShow_(owner_);
        } else if (watched == &dialog_ && event->type() == QEvent::Hide && shown) {
            shown = false;
            if (onClose_) onClose_(owner_);
        }
        // False passes the event on; returning true would keep the dialog from handling its own
        // Show and Hide.
        return false;
    }

private:
    QDialog& dialog_;
    TCommonDialogRv* owner_;
    TCommonDialogRv::TNotify& onShow_;
    TCommonDialogRv::TNotify& onClose_;
};

// The texts stay in the caller's byte form here; MakeFileDialog converts them. A caller that
// leaves filterIndex alone starts on the first pair.
struct FileDialogInput {
    QWidget* parent = nullptr;
    bool save = false;
    TOpenOptions options = 0;
    std::string filter, initialDir, title, fileName, defaultExt;
    int filterIndex = 1;  // 1-based pair number
};

// pairIndex is an output that runs parallel to the dialog's name filters. Callers must keep it
// with the dialog, since ShownPair needs both.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogInput& in, std::vector<int>& pairIndex) {
    auto d = std::make_unique<QFileDialog>(in.parent, MessageText(in.title));
    // The hooked dialogs filter this widget's events and look up its sidebar as a child, which
    // works only with Qt's own dialog, not the platform's.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    // The descriptions are shown as the caller wrote them; the patterns
    // appended for Qt stay out of sight.
    d->setOption(QFileDialog::HideNameFilterDetails, true);
    // Qt's option is the negative of the caller's, hence the inversion.
    d->setOption(QFileDialog::DontConfirmOverwrite, !HasOpt(in.options, ofOverwritePrompt));
    d->setOption(QFileDialog::DontResolveSymlinks, HasOpt(in.options, ofNoDereferenceLinks));
    d->setAcceptMode(in.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The order sets the precedence: saving ignores both open options, and multiple selection is
    // tested before ofFileMustExist because ExistingFiles already demands existing files.
    if (in.save)
        d->setFileMode(QFileDialog::AnyFile);
    else if (HasOpt(in.options, ofAllowMultiSelect))
        d->setFileMode(QFileDialog::ExistingFiles);
    else if (HasOpt(in.options, ofFileMustExist))
        d->setFileMode(QFileDialog::ExistingFile);
    else
        d->setFileMode(QFileDialog::AnyFile);

    const TNameFilters filters = ConvertFilter(in.filter);
    pairIndex = filters.pairIndex;
    if (!filters.filters.isEmpty()) {
        d->setNameFilters(filters.filters);
        // Position 0 stays in force when no filter carries the wanted number, for example because
        // ConvertFilter dropped that pair for having no patterns.
        int shown = 0;
        for (std::size_t i = 0; i < filters.pairIndex.size(); ++i)
            if (filters.pairIndex[i] == in.filterIndex) shown = static_cast<int>(i);
        d->selectNameFilter(filters.filters.at(shown));
    }
    if (!in.defaultExt.empty()) {
        QString ext = FromFileName(in.defaultExt);
        while (ext.startsWith(u'.')) ext.remove(0, 1);
        d->setDefaultSuffix(ext);
    }
    // The folder is set before the file is selected, so a file name with an absolute path moves
    // the dialog to its own folder and wins over initialDir.
    if (!in.initialDir.empty()) d->setDirectory(PathOf(in.initialDir));
    if (!in.fileName.empty()) d->selectFile(PathOf(in.fileName));
    return d;
}

// The filter as the dialog names it: whole, or (with its details hidden)
// without the patterns in brackets.
qsizetype FilterPosition(const QStringList& filters, const QString& name) {
    // Only the last bracket is cut off, since a description may hold brackets itself: "Text (old)
    // (*.txt)" is found under "Text (old)". The test open > 0 rejects filters without a bracket or
    // with nothing before it.
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString& f = filters.at(i);
        if (f == name) return i;
        const qsizetype open = f.lastIndexOf(u'(');
        if (open > 0 && f.left(open).trimmed() == name.trimmed()) return i;
    }
    return -1;
}

// 1-based pair number of the filter the dialog shows (or of the one named);
// 0 without filters.
int ShownPair(const QFileDialog& d, const std::vector<int>& pairIndex, const QString& named = QString()) {
    // A null name means the dialog's current filter. A name that is not found counts as the first
    // pair, so 0 is returned only when the table is empty.
    const qsizetype i = FilterPosition(d.nameFilters(), named.isNull() ? d.selectedNameFilter() : named);
    if (i < 0 || static_cast<std::size_t>(i) >= pairIndex.size()) return pairIndex.empty() ? 0 : pairIndex.front();
    return pairIndex[static_cast<std::size_t>(i)];
}

}  // namespace

// ---- Seams -----------------------------------------------------------------

void SetModalRunner(TModalRunner runner) { Runner() = std::move(runner); }

// Changing window flags hides a window that is already showing, so this belongs before the first
// show; RunModal checks for that.
void KeepAboveWindowsOnTop(QWidget& window) {
    if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &window || !w->isVisible() || w->isMinimized()) continue;
        const Qt::WindowType type = w->windowType();
        // These kinds are passing or background windows, so their flags do not decide how the
        // dialog is stacked.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) continue;
        if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
    }
}

int RunModal(QDialog& dialog) {
    // A window that stays above the others (the cart over a maximised main
    // window) would hide the dialog and its buttons while it waits for them.
    if (!dialog.isVisible()) KeepAboveWindowsOnTop(dialog);
    // The runner's result is used like that of exec(): callers compare it with QDialog::Accepted.
    if (Runner()) return Runner()(dialog);
    return dialog.exec();
}

void SetBringToFront(TBringToFront bring) { Bringer() = std::move(bring); }

// ---- Input boxes -------------------------------------------------------------

bool InputQueryForm(const QString& caption, const QString& prompt, QString& value, const QStringList* history,
                    bool masked) {
    // The form is a local and the parent of the widgets created below, so they are freed with it
    // on every return.
    QDialog form;
    form.setWindowTitle(caption);
    form.setWindowModality(Qt::ApplicationModal);
    // Lengths in dialog units of the form's font, as the box was laid out.
    const QFontMetrics fm(form.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // A horizontal unit is a quarter of the average letter width and a vertical one an eighth of
    // the font height. With letters 364 pixels wide in total dux is 7, and with a height of 16 the
    // form becomes h(180) = 315 by v(63) = 126 pixels.
    const int dux = fm.horizontalAdvance(letters) / 52;
    const int duy = fm.height();
    auto h = [&](int n) { return MulDiv(n, dux, 4); };
    auto v = [&](int n) { return MulDiv(n, duy, 8); };
    form.setFixedSize(h(180), v(63));

    auto* label = new QLabel(prompt, &form);
    label->move(h(8), v(8));
    label->adjustSize();

    // The pointer, not the content, decides: an empty history list still gives a combo box. The
    // masked flag has an effect only in the plain edit branch.
    if (history) {
        auto* combo = new QComboBox(&form);
        combo->setObjectName(QStringLiteral("ValueCombo"));
        // The box must be editable before lineEdit() is used below; until then it returns null.
        combo->setEditable(true);
        // Without this, pressing Enter would add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setGeometry(h(8), v(19), h(164), combo->sizeHint().height());
        combo->lineEdit()->setMaxLength(255);
        combo->addItems(*history);
        // This follows addItems because the first item added to an empty box becomes current and
        // would overwrite the text.
        combo->setEditText(value);
        combo->lineEdit()->selectAll();
        label->setBuddy(combo);
    } else {
        auto* edit = new QLineEdit(&form);
        edit->setObjectName(QStringLiteral("ValueEdit"));
        edit->setGeometry(h(8), v(19), h(164), edit->sizeHint().height());
        edit->setMaxLength(255);
        edit->setText(value);
        edit->selectAll();
        if (masked) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }"));  // "#"
        }
        label->setBuddy(edit);
    }

    auto* ok = new QPushButton(QDialog::tr("OK"), &form);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setGeometry(h(38), v(41), h(50), v(14));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    auto* cancel = new QPushButton(QDialog::tr("Cancel"), &form);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(h(92), v(41), h(50), v(14));
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

    // The screen's origin is added because a screen need not start at 0,0. A 315 by 126 form on a
    // 1920 by 1080 screen at the origin lands at 802,477.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geo = screen->geometry();
        form.move(geo.x() + (geo.width() - form.width()) / 2, geo.y() + (geo.height() - form.height()) / 2);
    }

    // A cancelled box returns before value is written, so the caller's text is unchanged by this
    // function.
    if (RunModal(form) != QDialog::Accepted) return false;
    if (history)
        value = form.findChild<QComboBox*>(QStringLiteral("ValueCombo"))->currentText();
    else
        value = form.findChild<QLineEdit*>(QStringLiteral("ValueEdit"))->text();
    return true;
}

bool PasswordQuery(const QString& caption, const QString& prompt, const QString& def, QString& value) {
    // The default is stored before the box opens, so value holds it even after Cancel, not what
    // the caller had there before.
    value = def;
    return InputQueryForm(caption, prompt, value, nullptr, true);
}

bool ComboQuery(const QString& caption, const QString& prompt, const QString& def, QString& value,
                const QStringList& history) {
    value = def;
    return InputQueryForm(caption, prompt, value, &history, false);
}

// ---- Filters, placing, places ------------------------------------------------

TNameFilters ConvertFilter(std::string_view filter) {
    // "Text|*.txt;*.log|None||All|*.*" gives the filters "Text (*.txt *.log)" and "All (*)" with
    // pairIndex {1, 3}: the middle pair has no pattern and is dropped, yet the last keeps its
    // number.
    TNameFilters out;
    if (filter.empty()) return out;
    const std::vector<std::string_view> parts = SplitAt(filter, '|');
    // The bound i + 1 skips a description left at the end without a pattern part.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (std::string_view p : SplitAt(parts[i + 1], ';')) {
            const QString pattern = TrimmedPattern(p);
            if (!pattern.isEmpty()) patterns << pattern;
        }
        if (patterns.isEmpty()) continue;
        QString description = MessageText(parts[i]).trimmed();
        // A pair without a description is shown by its patterns, so the list has no blank entry.
        if (description.isEmpty()) description = patterns.join(u';');
        out.filters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
        out.pairIndex.push_back(static_cast<int>(i / 2) + 1);
    }
    return out;
}

void CenterDialogWindow(QWidget* window) {
    if (!window) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect geo = screen->geometry();
    const QSize size = window->frameGeometry().size();
    // A third of the free height goes above the window, not half: a frame 480 high on a 1080 high
    // screen starts 200 below the top.
    window->move(geo.x() + (geo.width() - size.width()) / 2, geo.y() + (geo.height() - size.height()) / 3);
}

bool PlacesBarSupported() { return true; }

QStringList PlacesBarFolders() {
    QStringList folders;
    for (const QString& f : {UserFolderPath(UserFolder::Desktop), UserFolderPath(UserFolder::Documents),
                             QDir::homePath(), QDir::rootPath()}) {
        // Empty paths, folders that do not exist and repeats are left out; the rest keep the order
        // of the list.
        if (!f.isEmpty() && QFileInfo(f).isDir() && !folders.contains(f)) folders << f;
    }
    return folders;
}

// ---- Plain dialogs -------------------------------------------------------------

bool TSimpleOpenSaveCommon::Run(bool save) {
    FileDialogInput in;
    in.parent = OwnerControl;
    in.save = save;
    in.options = Options;
    in.filter = Filter;
    in.initialDir = InitialDir;
    in.title = Title;
    in.fileName = FileName;
    in.defaultExt = DefaultExt;
    std::vector<int> pairIndex;
    std::unique_ptr<QFileDialog> d = MakeFileDialog(in, pairIndex);
    // With an owner only its chain of windows is blocked; without one there is nothing to bind to,
    // so the whole application waits.
    d->setWindowModality(OwnerControl ? Qt::WindowModal : Qt::ApplicationModal);
    if (RunModal(*d) != QDialog::Accepted) return false;
    const QStringList chosen = d->selectedFiles();
    if (chosen.isEmpty()) return false;
    FileName = ToFileName(chosen.first());
    return true;
}

// ---- Hooked dialogs ------------------------------------------------------------

int TCommonDialogRv::RunTaskModal(QDialog& dialog) {
    // Taken before the dialog opens, while the old window is still active. The guarded pointer
    // turns null if that window is destroyed during the run.
    QPointer<QWidget> previous = QApplication::activeWindow();
    dialog.setWindowModality(Qt::ApplicationModal);
    DialogWatcher watcher(dialog, this, OnShow, OnClose);

    // One second after opening, the program comes to the front once, unless
    // the user has turned to another window meanwhile.
    QPointer<QDialog> target = &dialog;
    auto away = std::make_shared<TTurnAwayWatch>(&dialog);
    TClockTimerPtr front = CurrentClock().StartSingleShot(1000, [target, away] {
        if (!target || away->TurnedAway()) return;
        try {
            BringToFront(target);
        } catch (...) {
            // Coming to the front is a courtesy; a failure changes nothing.
        }
    });

    // The destructor runs on every way out, exceptions included. Declared last, it runs first: it
    // lets go of the timer and then activates the previous window, while the watcher still exists.
    struct Restore {
        TClockTimerPtr& timer;
        QPointer<QWidget>& window;
        ~Restore() {
            timer.reset();
            if (window) window->activateWindow();
        }
    } restore{front, previous};

    return RunModal(dialog);
}

// While Execute is running this reads the live selection, so handlers see what the user has
// picked; otherwise it is the name set or last accepted.
std::string TRavoOpenDialog::FileName() const {
    if (dialog_) {
        const QStringList shown = dialog_->selectedFiles();
        return shown.isEmpty() ? std::string() : ToFileName(shown.first());
    }
    return fileName_;
}

// The same split as in FileName: the live number follows the user's choice, and filterIndex_ takes
// it over only on acceptance.
int TRavoOpenDialog::FilterIndex() const { return dialog_ ? currentFilterIndex_ : filterIndex_; }

void TRavoOpenDialog::SetInitialDir(const std::string& folder) {
    std::string dir = folder;
    const std::size_t n = dir.size();
    // One trailing separator is removed, but not from a root: "C:\work\" becomes "C:\work", while
    // "C:\" and "/" stay, since "C:" alone would mean the current folder of that drive.
    if (n > 1 && (dir[n - 1] == '\\' || dir[n - 1] == '/') && dir[n - 2] != ':') dir.pop_back();
    initialDir_ = dir;
}

void TRavoOpenDialog::StaticTextRect(QRect& rect) const { rect = dialog_ ? dialog_->rect() : QRect(); }

QFileDialog* TRavoOpenDialog::Dialog() const { return dialog_; }

bool TRavoOpenDialog::Execute() {
    // Cleared first, so Files is empty after a cancelled run, while fileName_ keeps its earlier
    // value.
    Files.clear();
    FileDialogInput in;
    in.parent = QApplication::activeWindow();
    in.save = IsSave();
    in.options = Options;
    in.filter = Filter;
    in.initialDir = initialDir_;
    in.title = Title;
    in.fileName = fileName_;
    in.defaultExt = DefaultExt;
    in.filterIndex = filterIndex_;
    std::unique_ptr<QFileDialog> d = MakeFileDialog(in, pairIndex_);
    currentFilterIndex_ = filterIndex_;

    QList<QUrl> places;
    if (ShowPlacesBar && PlacesBarSupported())
        for (const QString& folder : PlacesBarFolders()) places << QUrl::fromLocalFile(folder);
    // Set even when the list is empty, because Qt would otherwise show its own default places.
    d->setSidebarUrls(places);
    if (places.isEmpty())
        if (QWidget* bar = d->findChild<QWidget*>(QStringLiteral("sidebar"))) bar->hide();

    // The handlers are connected after MakeFileDialog has chosen folder, file and filter, so that
    // setup does not reach them.
    QFileDialog* raw = d.get();
    QObject::connect(raw, &QFileDialog::currentChanged, raw, [this] {
        if (OnSelectionChange) OnSelectionChange(this);
    });
    QObject::connect(raw, &QFileDialog::directoryEntered, raw, [this] {
        if (OnFolderChange) OnFolderChange(this);
    });
    QObject::connect(raw, &QFileDialog::filterSelected, raw, [this, raw](const QString& filter) {
        const int shown = ShownPair(*raw, pairIndex_, filter);
        // Choosing the pair already in force is no change. The number is stored before
        // OnTypeChange is called, so a handler reading FilterIndex() gets the new one.
        if (shown == currentFilterIndex_) return;
        currentFilterIndex_ = shown;
        if (OnTypeChange) OnTypeChange(this);
    });

    // From here the getters answer from the live dialog. Forget is declared after d and so is
    // destroyed before it, which clears dialog_ before the dialog goes.
    dialog_ = raw;
    struct Forget {
        QPointer<QFileDialog>& dialog;
        ~Forget() { dialog = nullptr; }
    } forget{dialog_};

    if (RunTaskModal(*d) != QDialog::Accepted) return false;
    const QStringList chosen = d->selectedFiles();
    if (chosen.isEmpty()) return false;
    for (const QString& file : chosen) Files.push_back(ToFileName(file));
    fileName_ = Files.front();

    // The extension typed differs from the default one.
    bool different = false;
    if (!DefaultExt.empty()) {
        QString ext = FromFileName(DefaultExt);
        while (ext.startsWith(u'.')) ext.remove(0, 1);
        // The comparison ignores case and a leading dot in DefaultExt: with ".txt", "a.TXT" counts
        // as the same and "a.csv" as different.
        different = QFileInfo(chosen.first()).suffix().compare(ext, Qt::CaseInsensitive) != 0;
    }
    // Options lasts from one run to the next, so the bit is cleared as well as set; otherwise an
    // earlier answer would linger.
    Options = different ? (Options | Opt(ofExtensionDifferent)) : (Options & ~Opt(ofExtensionDifferent));
    // Qt's dialog has no "open read-only" box.
    Options &= ~Opt(ofReadOnly);
    // Zero means the dialog had no filters, and the earlier index is then kept.
    if (const int shown = ShownPair(*d, pairIndex_); shown > 0) filterIndex_ = shown;
    return true;
}

}  // namespace tavora
