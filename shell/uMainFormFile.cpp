// The main window's document commands: new, open and load (by extension),
// recent files, the save question, save and save as, the save-error list,
// the first show with the start document, and the shut-down.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QScreen>
#include <QShortcutEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "dialogs/widgets/u3TrovaFileF.h"
#include "document/uDocText.h"
#include "document/uOKWfile.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uDragCustom.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "platform/TextBytes.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Desktop.h"
#include "platform/RecentDocs.h"
#include "publish/u3internet.h"
#include "shell/uMainForm.h"
#include "shell/uPublishSeams.h"
#include "foundation/uDataFolders.h"
#include "shell/uStartup.h"
#include "shell/uOptionDefaults.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

// A Cancel answer to the save question: the command that asked ends
// without doing anything more and without a message.
struct ECommandCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string ExtensionOf(const std::string& name) { return Lower(fs::path(name).extension().string()); }

bool Exists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(fs::path(name), ec);
}

bool OneOf(const std::string& ext, std::initializer_list<const char*> list) {
    for (const char* e : list)
        if (ext == e) return true;
    return false;
}

// The file dialogs of the open and save commands.
constexpr const char* OpenFilter =
    "Load TAVORA document (*.okw)|*.okw|Load TAVORA Automatic Backup document (*.bak)|*.bak|";
constexpr const char* SaveFilter =
    "Save TAVORA hypertext (*.okw)|*.okw|Save hypertext other formats|*.htm;*.rtf;*.txt;*.asc;*.c;*.pas;*.doc|"
    "Save current page in HTML|*.htm|Save current page in RTF|*.rtf|Save current page in TXT|*.txt;*.asc;*.c;*.pas|"
    "All files (*.*)|*.*";
// The save dialog's filter of the current page's HTML.
constexpr int filterPageHtml = 3;

// The day count of the restored backup copy's name: days since 30 December
// 1899 with the time as fraction, times 3600, rounded.
long long BackupStamp(const QDateTime& now) {
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const double days = double(epoch.msecsTo(QDateTime(now.date(), now.time()))) / 86400000.0;
    return std::llround(days * 3600.0);
}

// A new hypertext has no page yet: the editor shows pages that exist and
// never makes one up for a page number, so the first page is made here.
void EnsureCoverPage(TOKWset& set) {
    const std::int32_t cover = set.GetCoverPage();
    if (TOKWoggetto* page = set.GetObjectAt(testoHtml, cover); page && !page->IsFree()) return;
    auto* page = new TOKWtesto;
    page->SetKind(testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->Register(-1);
    set.Header().SetI32(hdr::CoverPage, page->Index());
}

}  // namespace

// ---- the editor ---------------------------------------------------------------

TOKWCustomFrameSet* TMainForm::FrameSet() const { return qobject_cast<TOKWCustomFrameSet*>(editor_.data()); }

void TMainForm::CreateEditor() {
    // A first run has no stored placement: most of the screen, not the
    // size the tool bars happen to ask for.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(std::min(area.width() * 4 / 5, 1200), std::min(area.height() * 4 / 5, 860));
    }
    auto* frameSet = new TOKWCustomFrameSet(nullptr);
    frameSet->setObjectName("InsiemeCornici");
    frameSet->SetLinkedOKWset(mainOKWset_.get());
    frameSet->Checker = &Speller;
    // Leaving a page (another page, a save) writes its edits back.
    frameSet->SetSaveOnExit(true);
    frameSet->SetReadOnly(true);
    frameSet->SetFrameBarHint("Move this for creating frames");
    // The options were applied before the editor existed.
    if (!HelpMode) frameSet->AutoEngQuote = ReadOptionString("Virgolette") == "1";
    frameSet->OnDropFile = [this](TOKWCustomFrameSet&, const std::vector<std::string>& files, TOKWbox* box) {
        EditorDropFile(files, box);
    };
    SetEditor(frameSet);
}

void TMainForm::ConnectFileCommands() {
    // New, open, save and save as are here; the new-hypertext dialog and
    // templates come with their dialogs.
    if (QAction* action = Action("FileSearchFile")) {
        action->setProperty("tavoraFeature", QStringLiteral("filesearch"));
        connect(action, &QAction::triggered, this, &TMainForm::Trovafile1Click);
    }
    SetFeatureBuilt("filesearch");
    SetFeatureBuilt("open");
    SetFeatureBuilt("save");
    connect(Action("BFileOpen"), &QAction::triggered, this, &TMainForm::FileOpenClick);
    connect(Action("BfileSave"), &QAction::triggered, this, &TMainForm::FileSaveClick);
    connect(Action("NewButton"), &QAction::triggered, this, &TMainForm::FileNewClick);
    // Bold and italic are the only character commands here so far: they get
    // a feature of their own so the rest of the format bar stays disabled.
    for (const char* name : {"BoldButton", "ItalicButton"}) {
        QAction* action = Action(name);
        if (!action) continue;
        action->setCheckable(true);
        action->setProperty("tavoraFeature", QStringLiteral("bold"));
    }
    SetFeatureBuilt("bold");
    if (QAction* bold = Action("BoldButton")) connect(bold, &QAction::triggered, this, &TMainForm::BoldButtonClick);
    if (QAction* italic = Action("ItalicButton"))
        connect(italic, &QAction::triggered, this, &TMainForm::ItalicButtonClick);
    // Ctrl+B and Ctrl+I toggle the buttons first, then run their handlers.
    auto* ctrlB = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    connect(ctrlB, &QShortcut::activated, this, [this] {
        if (QAction* a = Action("BoldButton")) a->toggle();
        BoldButtonClick();
    });
    auto* ctrlI = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    connect(ctrlI, &QShortcut::activated, this, [this] {
        if (QAction* a = Action("ItalicButton")) a->toggle();
        ItalicButtonClick();
    });
    if (QAction* edit = Action("EditButton")) edit->setCheckable(true);
    for (QAction* action : findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) action->installEventFilter(this);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelSottoInsiemeCornici && event->type() == QEvent::Resize) PanelSottoInsiemeCorniciResize();
    if (event->type() == QEvent::Shortcut) {
        auto* action = qobject_cast<QAction*>(watched);
        if (action && static_cast<QShortcutEvent*>(event)->isAmbiguous() && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::RunCommand(const std::function<void()>& command, bool needsReady) {
    if (!CommandReady || (needsReady && !Ready)) return;
    CommandReady = false;
    Ready = false;
    try {
        command();
    } catch (const ECommandCancelled&) {
        // The user cancelled the save question: nothing more, no message.
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
    CommandReady = true;
    Ready = true;
    // The command may have taken undo steps away with it.
    UpdateUndoEnabled();
    // The keys go back to the control the user was in: the frameset itself
    // takes none but the scrolling ones.
    if (TOKWCustomFrameSet* frameSet = FrameSet(); frameSet && editor_ == frameSet)
        frameSet->FocusFrameSet();
    else if (editor_)
        editor_->setFocus();
}

// ---- modified state and mode ------------------------------------------------------

bool TMainForm::IsModified() const {
    if (HelpMode || !EditorModeEntered) return false;
    const TOKWCustomFrameSet* frameSet = FrameSet();
    bool pageModified = frameSet && frameSet->Modified();
    if (frameSet)
        for (TOKWpage* page : const_cast<TOKWCustomFrameSet*>(frameSet)->GetShownPages())
            pageModified = pageModified || (page && page->Modified);
    return pageModified || mainOKWset_->Modified;
}

void TMainForm::SetModified(bool value) {
    if (HelpMode) return;
    if (value) ++documentChanges_;
    HypertextModified = value;
    // A change a command announces is the hypertext's: the mark is read
    // back from the hypertext's own flag, and must not fall off there.
    if (value) mainOKWset_->Modified = true;
    if (!value) {
        if (TOKWCustomFrameSet* frameSet = FrameSet()) {
            frameSet->ClearModified();
            for (TOKWpage* page : frameSet->GetShownPages())
                if (page) page->Modified = false;
        }
        mainOKWset_->Modified = false;
    }
    ShowModifiedPanels();
}

void TMainForm::BoldButtonClick() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWTextAttributes* attributes = frameSet ? frameSet->GetTextAttributes() : nullptr;
    if (attributes) {
        const bool down = Action("BoldButton")->isChecked();
        attributes->ChangeStyle(down ? fsBold : 0, down ? 0 : fsBold);
    }
    if (frameSet) frameSet->FocusFrameSet();
}

void TMainForm::ItalicButtonClick() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWTextAttributes* attributes = frameSet ? frameSet->GetTextAttributes() : nullptr;
    if (attributes) {
        const bool down = Action("ItalicButton")->isChecked();
        attributes->ChangeStyle(down ? fsItalic : 0, down ? 0 : fsItalic);
    }
    if (frameSet) frameSet->FocusFrameSet();
}

// ---- loading ---------------------------------------------------------------------

bool TMainForm::LoadDocument(const std::string& fileName, bool asNew) {
    Ready = false;
    bool declined = false;
    std::unique_ptr<TOKWset> loaded = ReadableDocument(fileName, &declined);
    if (!loaded) {
        // Refused before anything was touched: the open document stays as
        // it was, page, undo steps and modified state included. A document
        // the user chose not to open is still a good recent file.
        if (!declined) RemoveRecentFile(fileName);
        Ready = true;
        if (editor_) editor_->setFocus();
        return false;
    }
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (frameSet) frameSet->Clear();
    QApplication::processEvents();
    TOKWset& set = *mainOKWset_;
    // The reader windows let go of the old document as the blank one comes
    // in, and take up the new one only once it is what it will stay: a file
    // opened as a new document (or as a read-only copy) is no longer that
    // file, and a load that failed half-way leaves whatever is open then.
    replacingDocument_ = true;
    struct TReadersTakeUp {
        TMainForm& form;
        ~TReadersTakeUp() { form.ReadersTakeUpDocument(); }
    } readersTakeUp{*this};
    set.NewDocument();
    if (frameSet) frameSet->SetTmpFrameSetEnabled(false);
    ReleaseFreeableWindowsWhenLow();

    // The document read once above becomes the open one: no second read, no
    // second question.
    set.AdoptLoadedDocument(*loaded);
    FirstRemarkPending = true;
    ForgetShownRemark();
    // The application's title after a load is not given to Qt: Qt appends
    // an application display name to every window's title, the main
    // window's and the dialogs', which would then carry a document's name.
    LinkConverters();
    ApplyDocumentCharSet();
    LoadExportOptions();

    if (Upper(set.OKWFileName) != Upper(fileName)) {
        // The file changed between the check and the load, and the reader
        // refused it then (it said why): the name goes, and a blank
        // hypertext is edited rather than a window with no page.
        RemoveRecentFile(fileName);
        ReadersTakeUpDocument();
        NewBlankDocument();
        return false;
    } else if (asNew || set.ReadOnlyCopy) {
        // A read-only copy of a document open elsewhere stays apart from its
        // file: saving it asks for a name of its own.
        set.OKWFileName.clear();
        SetCaption("Untitled");
    } else {
        SetCaption(fileName);
        AddRecentFile(fileName);
        AddToRecentDocuments(fileName, QStringLiteral("Tavora"));
    }
    ReadersTakeUpDocument();
    SetModified(false);

    // Mode: the cover page, in the editor unless the document has an edit
    // password (or this is a help reader). The spell checker changes its
    // language while the editor is read-only, so no check runs meanwhile.
    if (frameSet) frameSet->SetReadOnly(true);
    if (!HelpMode && FlagOn(opt::MatchFileLanguage)) MatchSpellLanguage();
    if (frameSet) frameSet->GoToCoverPage();
    const std::string hash = set.GetEditPasswordHash();
    if (QAction* button = Action("EditButton"))
        button->setChecked(!HelpMode && !set.ReadOnlyCopy && (hash.empty() || hash == "."));
    EditButtonClick();
    EditorModeEntered = Action("EditButton") && Action("EditButton")->isChecked();
    ReloadKeywordsWindow();
    Ready = true;
    if (editor_) editor_->setFocus();
    return true;
}

void TMainForm::ApplyDocumentCharSet() {
    // A site that declares a character set of its own is written with its
    // high characters as they are rather than as named entities. The code
    // page is not copied anywhere: every crossing asks the hypertext.
    LiteralHighCharacters = !mainOKWset_->GetCharSet().empty();
}

void TMainForm::FontCharsetChanged() {
    // The bytes stay; what they stand for changed. Every view of the open
    // hypertext measures and paints them again in the new code page.
    TOKWset* set = mainOKWset_.get();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<TOKWCustomFrameSet*> views = top->findChildren<TOKWCustomFrameSet*>();
        if (auto* self = qobject_cast<TOKWCustomFrameSet*>(top)) views.push_back(self);
        for (TOKWCustomFrameSet* view : views) {
            if (view->LinkedOKWset() != set) continue;
            // The page's objects show their texts (a field's value, a text
            // area's text, a list's options) in controls of their own, filled
            // once: they are filled again from the same bytes.
            for (TZadVisual* visual : view->findChildren<TZadVisual*>()) visual->RefreshFromObject();
            RelayoutFramePages(view);
            InvalidateFramePages(view);
        }
    }
}

void TMainForm::MatchSpellLanguage() {
    // Spelling switched off by the user stays off whatever the document's
    // language.
    if (FlagOn(opt::SpellDisable)) return;
    const TLanguage language = mainOKWset_->Header().At<std::uint16_t>(hdr::Language);
    bool open = false;
    try {
        Speller.Close();
        Speller.SetLanguage(language);
        Speller.Open();
        open = Speller.IsOpen();
    } catch (const std::exception&) {
        open = false;
    }
    if (open)
        ApplyAutoSpell();
    else if (TOKWCustomFrameSet* frameSet = FrameSet())
        frameSet->SetAutoSpellCheck(false);
    UpdateSpellItems();
}

std::unique_ptr<TOKWset> TMainForm::ReadableDocument(const std::string& fileName, bool* declined) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(fileName), ec) && fs::file_size(fs::path(fileName), ec) == 0 && !ec) {
        // An empty file holds no hypertext, not even one without pages.
        ShowInfo("Error reading file: " + FileNameText(fileName));
        return nullptr;
    }
    // The reader works on a hypertext of its own: it tells the user what is
    // wrong, and the open one is left alone when it fails.
    auto probe = std::make_unique<TOKWset>(&mainOKWset_->Env());
    // This window's own hold on the file is no other program's.
    probe->LockOnLoad = mainOKWset_->LockOnLoad && !mainOKWset_->HoldsFile(fileName);
    if (!probe->LoadFromFile(fileName)) {
        if (declined) *declined = probe->LoadDeclined;
        return nullptr;
    }
    probe->LockOnLoad = mainOKWset_->LockOnLoad;
    return probe;
}

void TMainForm::StartNewDocument() {
    SetCaption("Untitled");
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (frameSet) frameSet->Clear();
    QApplication::processEvents();
    mainOKWset_->NewDocument();
    LinkConverters();
    ApplyDocumentCharSet();
    ForgetShownRemark();
    if (frameSet) frameSet->SetTmpFrameSetEnabled(false);
    ReleaseFreeableWindowsWhenLow();
}

void TMainForm::ShowAPageOfTheNewDocument() {
    if (mainOKWset_->CountUsed(testoHtml) > 0) return;
    EnsureCoverPage(*mainOKWset_);
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->GoToCoverPage();
}

void TMainForm::NewBlankDocument() {
    Ready = false;
    StartNewDocument();
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (HelpMode) {
        EnsureCoverPage(*mainOKWset_);
        if (frameSet) frameSet->GoToCoverPage();
        if (QAction* button = Action("EditButton")) button->setChecked(false);
    } else {
        bool ok = false;
        const int lang = FromUtf8(ReadProgramString("orto", "lang")).toInt(&ok);
        mainOKWset_->Header().SetAt<std::uint16_t>(hdr::Language, std::uint16_t(ok ? lang : 1033));
        EnsureCoverPage(*mainOKWset_);
        if (frameSet) frameSet->GoToCoverPage();
        SetModified(false);
        if (QAction* button = Action("EditButton")) button->setChecked(true);
    }
    EditButtonClick();
    ReloadKeywordsWindow();
    Ready = true;
    if (editor_) editor_->setFocus();
}

void TMainForm::ChooseStartDocument() {
    mainOKWset_->NewDocument();
    if (ReadOptionString("NuovoDa") == "1") {
        Nuovoda1Click();
        if (!mainOKWset_->OKWFileName.empty()) return;
    }
    std::string last = ReadOptionString("LastFile");
    if (!Exists(last)) last.clear();
    // A last file that cannot be read leaves a blank document, not a
    // window with no page.
    if (last.empty() || FlagOn(opt::AtStartBlank) || !OpenByExtension(last, false)) NewBlankDocument();
}

bool TMainForm::OpenByExtension(const std::string& fileName, bool askSave) {
    Ready = false;
    const std::string ext = ExtensionOf(fileName);
    bool opened = false;
    if (ext == ".okw") {
        if (askSave) AskSaveModifications();
        opened = LoadDocument(fileName, false);
    } else if (ext == ".bak") {
        // A backup is never edited in place: a copy beside it is.
        const fs::path source(fileName);
        fs::path copy = source;
        copy.replace_filename(source.stem().string() + "-restored-backup" +
                              std::to_string(BackupStamp(QDateTime::currentDateTime())) + ".okw");
        std::error_code ec;
        if (!fs::exists(copy) && fs::copy_file(source, copy, ec)) {
            if (askSave) AskSaveModifications();
            opened = LoadDocument(copy.string(), false);
        } else {
            ShowError("Cannot copy " + FileNameText(fileName) + " to " + FileNameText(copy.string()));
        }
    } else if (OneOf(ext, {".ftpc", ".cus", ".wzz"})) {
        ImportFtpConfiguration(fileName, ext);
    } else if (OneOf(ext, {".gif", ".jpg", ".wmf", ".jpeg", ".bmp"})) {
        // Nothing: pictures are inserted, not opened.
    } else if (OneOf(ext, {".htm", ".html"})) {
        opened = OpenHtmlChoice(fileName, askSave);
    } else if (OneOf(ext, {".txt", ".ini", ".asc", ".pas", ".c", ".cpp", ".rtf"})) {
        opened = OpenTextAsNew(fileName, askSave);
    } else if (OneOf(ext, {".doc", ".wri"})) {
        ShowInfo("Importing " + ext +
                 " files is not available: save the document as RTF and open that: " + FileNameText(fileName));
    } else {
        // Any other file goes to the desktop's own program for it, unless
        // its content says it is a program itself.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(FromFileName(fileName), QMimeDatabase::MatchContent);
        static const QStringList executable{
            "application/x-executable",       "application/x-sharedlib",
            "application/x-pie-executable",   "application/x-shellscript",
            "application/x-desktop",          "application/vnd.microsoft.portable-executable",
            "application/x-ms-dos-executable"};
        bool runnable = false;
        for (const QString& t : executable) runnable = runnable || type.inherits(t);
        if (runnable || QFileInfo(FromFileName(fileName)).isExecutable())
            ShowWarning("This file is a program and is not opened: " + FileNameText(fileName));
        else
            OpenWithDesktop(FromFileName(fileName));
    }
    Ready = true;
    return opened;
}

// ---- recent files ------------------------------------------------------------------

namespace {

// The recent files this window used (oldest first) and found gone since its
// start, kept with the window, for merging its list at close with what
// another copy of the program stored meanwhile.
constexpr const char* RecentUsedProperty = "tavoraRecentUsed";
constexpr const char* RecentDroppedProperty = "tavoraRecentDropped";

void NoteRecentUse(QObject& window, const std::string& fileName, bool used) {
    const QByteArray name = QtBytes(fileName);
    const auto same = [&name](const QByteArray& e) { return e.toUpper() == name.toUpper(); };
    QByteArrayList usedList = window.property(RecentUsedProperty).value<QByteArrayList>();
    QByteArrayList dropped = window.property(RecentDroppedProperty).value<QByteArrayList>();
    usedList.removeIf(same);
    dropped.removeIf(same);
    (used ? usedList : dropped).append(name);
    window.setProperty(RecentUsedProperty, QVariant::fromValue(usedList));
    window.setProperty(RecentDroppedProperty, QVariant::fromValue(dropped));
}

}  // namespace

void TMainForm::AddRecentFile(const std::string& fileName) {
    QAction* separator = Action("Nrecent");
    if (!separator || separator->data().toInt() == 0) return;
    LastFileName = fileName;
    if (IsExamplesFile(fileName)) return;
    if (!OneOf(ExtensionOf(fileName), {".okw", ".okr", ".okwr"})) return;
    separator->setVisible(true);
    QMenu* menu = Menu("FileMenu");
    NoteRecentUse(*this, fileName, true);
    auto same = [&](const std::pair<std::string, QAction*>& e) { return Upper(e.first) == Upper(fileName); };
    auto it = std::find_if(RecentFiles.begin(), RecentFiles.end(), same);
    if (it != RecentFiles.end()) {
        auto entry = *it;
        RecentFiles.erase(it);
        if (menu) {
            menu->removeAction(entry.second);
            menu->addAction(entry.second);
        }
        RecentFiles.push_back(entry);
        return;
    }
    if (RecentFiles.size() > 4) {
        delete RecentFiles.front().second;
        RecentFiles.erase(RecentFiles.begin());
    }
    auto* item = new QAction(FromFileName(fileName), this);
    connect(item, &QAction::triggered, this, [this, fileName] { RecentFileClick(fileName); });
    if (menu) menu->addAction(item);
    RecentFiles.emplace_back(fileName, item);
}

void TMainForm::RemoveRecentFile(const std::string& fileName) {
    auto it = std::find_if(RecentFiles.begin(), RecentFiles.end(),
                           [&](const std::pair<std::string, QAction*>& e) { return e.first == fileName; });
    NoteRecentUse(*this, fileName, false);
    if (it == RecentFiles.end()) return;
    delete it->second;
    RecentFiles.erase(it);
}

void TMainForm::RecentFileClick(const std::string& fileName) {
    RunCommand(
        [&] {
            AskSaveModifications();
            OpenByExtension(fileName, false);
        },
        false);
}

// ---- saving ------------------------------------------------------------------------

void TMainForm::AskSaveModifications() {
    if (HelpMode || !IsModified()) return;
    // Yes saves where the question says: a file that is not written back
    // is named as such, and Yes opens Save as.
    // A read-only copy names the file it was read from, which Yes does not
    // write over: the title's mark is no part of the name.
    const auto& source = mainOKWset_->DocumentFile();
    const bool copyOfOther = FileName == "Untitled" && mainOKWset_->ReadOnlyCopy && source && !source->Path().empty();
    const std::string name = FileNameText(copyOfOther ? source->Path() : ShownDocumentName());
    const int answer = AskYesNoCancel(!copyOfOther && (FileName == "Untitled" || SavesInPlace(FileName))
                                          ? "Save modifications to " + name + "?"
                                          : "Save modifications as a hypertext (Save as...)? " + name +
                                                " itself is not written over.");
    if (answer == idCancel) throw ECommandCancelled();
    if (answer == idNo) return;
    SaveSucceeded = false;
    SaveDocument();
    // A save that was cancelled (its dialog, a folder question) or failed
    // (the writer listed why) ends the command as Cancel does: whatever
    // would replace the document must not run over work that is not saved.
    if (!SaveSucceeded) throw ECommandCancelled();
}

void TMainForm::BeforeSave() {
    StorePageRemark();
    PositionList.clear();
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->SavePositions(PositionList);
}

void TMainForm::AfterSave() {
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->RestorePositions(PositionList);
    LoadPageRemark();
    PositionList.clear();
}

void TMainForm::SaveDocument() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (FileName == "Untitled") {
        SaveDocumentAs();
        return;
    }
    if (frameSet && frameSet->ShowPageFailed) {
        const fs::path name(FileName);
        const std::string emergency =
            (name.parent_path() / (name.stem().string() + "-(EmergencySaving)" + name.extension().string())).string();
        SaveByType(emergency, -1, true, false);
        ShowError("Unknown error. File saved as " + FileNameText(emergency) +
                  ". Please exit from the program! You might have to reboot.");
        return;
    }
    BeforeSave();
    SaveByType(FileName, -1, true, false);
    AfterSave();
}

void TMainForm::SaveDocumentAs() {
    Ready = false;
    TOKWCustomFrameSet* frameSet = FrameSet();
    const bool broken = frameSet && frameSet->ShowPageFailed;
    if (!broken) BeforeSave();
    const std::int32_t shown = frameSet ? frameSet->MainPageNumber() : -1;

    std::string chosen = FileName == "Untitled" ? std::string() : fs::path(FileName).replace_extension().string();
    int filterIndex = 1;
    bool confirmed = false;
    if (ChooseSaveFile) {
        confirmed = ChooseSaveFile(chosen, filterIndex);
    } else {
        TRavoSaveDialog dialog;
        dialog.Filter = SaveFilter;
        dialog.DefaultExt = "okw";
        dialog.Options |= Opt(ofOverwritePrompt);
        if (FileName != "Untitled") dialog.SetInitialDir(fs::path(FileName).parent_path().string());
        dialog.SetFileName(chosen);
        // "Save current page in HTML" proposes the page's own file name.
        dialog.OnTypeChange = [this, &dialog](TCommonDialogRv*) {
            if (HelpMode || dialog.FilterIndex() != filterPageHtml || !dialog.Dialog()) return;
            Ready = false;
            const std::string name = CurrentPageHtmlName();
            if (!name.empty()) dialog.Dialog()->selectFile(FromUtf8(name.c_str()));
            Ready = true;
        };
        confirmed = dialog.Execute();
        if (confirmed) {
            chosen = dialog.FileName();
            filterIndex = dialog.FilterIndex();
        }
    }
    if (confirmed) {
        // The export prefix is made from the chosen name; the name itself is
        // written as the user chose it.
        const bool noPrefix = mainOKWset_->GetExpPrefix().empty();
        if (noPrefix) {
            // The name is Unicode; the prefix is the hypertext's text.
            const std::string stem = DocumentBytes(*mainOKWset_, FromFileName(fs::path(chosen).stem().string()));
            std::string prefix = Lower(UnderscoreUnsafe(stem));
            if (prefix.size() > 16) prefix.resize(16);
            mainOKWset_->SetExpPrefix(prefix);
        }
        SaveByType(chosen, filterIndex, false, false);
        // A save that failed leaves the document as it was.
        if (!SaveSucceeded && noPrefix) mainOKWset_->SetExpPrefix("");
    } else {
        SaveSucceeded = false;
    }
    if (!broken && !CloseQueryRunning && frameSet && frameSet->MainPageNumber() != shown && shown >= 0)
        frameSet->SetMainPageNumber(shown);
    if (!broken) AfterSave();
    if (broken)
        ShowError("Unknown error. File saved as " + FileNameText(chosen) +
                  ". Please exit from the program! You might have to reboot.");
    Ready = true;
}

void TMainForm::SaveByType(std::string fileName, int fileType, bool commitFirst, bool asTemplate) {
    if (HelpMode) return;
    Ready = false;
    SaveSucceeded = true;
    ReleaseFreeableWindowsWhenLow();
    const std::string ext = ExtensionOf(fileName);
    TOKWCustomFrameSet* frameSet = FrameSet();
    const bool textExt = OneOf(ext, {".txt", ".c", ".pas", ".asc", ".ini", ".cpp"});
    const bool hypertext = ext == ".okw" || (!textExt && fileType == 1);
    if (fileType == -1 && !SavesInPlace(fileName)) {
        // The document's own name is a file that does not hold it all (an
        // imported RTF, a text file with more pages than the one it held):
        // writing the page over it, or exporting it somewhere the user never
        // chose, would leave the edits nowhere he knows.
        SaveDocumentAs();
        Ready = true;
        return;
    }
    if (!hypertext && !textExt && (fileType == 2 || fileType == 6 || fileType == -1)) {
        // Only an export that ran counts as saved: a close question must
        // not let the document go when nothing was written.
        SaveSucceeded =
            OpenExportDialog(fileType == -1 ? fs::path(fileName).replace_extension(".htm").string() : fileName, true);
        Ready = true;
        return;
    }
    if (!hypertext && !textExt && fileType == filterPageHtml) {
        // The page as the user sees it, words typed since it was shown
        // included, as the RTF and text pages are written.
        ExportCurrentPageHtml(fileName, true);
        if (!(frameSet && frameSet->ShowPageFailed) && editor_) editor_->setFocus();
        Ready = true;
        return;
    }
    if (!hypertext && (textExt || fileType == 4 || fileType == 5)) {
        SavePageAs(fileName, textExt || fileType == 5 ? mainOKWtoTxt() : static_cast<TOKWconv&>(mainOKWtortf()),
                   commitFirst);
        if (!(frameSet && frameSet->ShowPageFailed) && editor_) editor_->setFocus();
        Ready = true;
        return;
    }
    if (!hypertext) {
        // A file type the save dialog does not offer.
        ShowError("Saving as " + (ext.empty() ? std::string("this type") : ext) +
                  " is not possible. Nothing was written.");
        SaveSucceeded = false;
        Ready = true;
        return;
    }
    auto askFolder = [&](const std::string& question) -> bool {
        // Enter chooses another place: writing among the shipped examples
        // or the templates is what the user must mean, not what a stray
        // Return does.
        const int answer = AskYesNoCancel(question, idNo);
        if (answer == idCancel) {
            // Nothing is written: a save question before an open or a close
            // must not take this for a save.
            SaveSucceeded = false;
            return false;
        }
        if (answer == idNo) {
            // Another place for the same kind of save: a template asked
            // about goes on being a template, not the document saved as.
            if (asTemplate)
                ChooseAndSaveTemplate();
            else
                SaveDocumentAs();
            return false;
        }
        return true;
    };
    if (IsExamplesFile(fileName)) {
        if (!askFolder(
                "Are you sure you want to save this file in the examples directory? Choose No to change file path.")) {
            Ready = true;
            return;
        }
    } else if (!asTemplate && IsTemplatesFile(fileName)) {
        if (!askFolder("Are you sure you want to save this file as a template? Choose No to change file path.")) {
            Ready = true;
            return;
        }
    }
    const bool broken = frameSet && frameSet->ShowPageFailed;
    (void)commitFirst;  // the writer takes every shown page back into the document itself
    if (asTemplate && !broken) {
        // A template is a copy: the open document keeps its own file, its
        // modified state and its undo steps, so the next save still goes to
        // the user's file and not into the template. The pages go into it
        // as they are shown: their edits are stored in the document as an
        // export stores them, and the pages stay on screen with their
        // controls, so every undo step still finds what it was recorded on.
        CommitPage();
        if (!mainOKWset_->SaveToFile(fileName, 2, TSaveMode::Template)) {
            SaveSucceeded = false;
            ShowSaveErrors();
        }
        if (editor_) editor_->setFocus();
        Ready = true;
        return;
    }
    const bool hadSteps = mainOKWset_->UndoList().CanUndo() || mainOKWset_->UndoList().CanRedo();
    if (mainOKWset_->SaveToFile(fileName, 2, broken ? TSaveMode::Copy : TSaveMode::Save)) {
        // The document is read back from the file it went to, and the pages
        // are shown anew: the steps recorded on the old ones are gone, and
        // the user hears it, as when he leaves a page.
        const TOKWundoList& steps = mainOKWset_->UndoList();
        if (hadSteps && !steps.CanUndo() && !steps.CanRedo()) {
            UpdateUndoEnabled();
            statusBar()->showMessage(QStringLiteral("Saving clears the undo steps."));
        }
        if (mainOKWset_->ReadOnlyCopy) {
            // Written over a file another copy still has open: this one stays
            // a read-only copy of it, apart from its file, as when opened so.
            mainOKWset_->OKWFileName.clear();
            SetCaption("Untitled");
        } else {
            SetCaption(fileName);
            AddRecentFile(fileName);
        }
        SetModified(false);
        if (TimerSave && TimerSave->isActive()) TimerSave->start();
    } else {
        SaveSucceeded = false;
        ShowSaveErrors();
    }
    if (!broken && editor_) editor_->setFocus();
    Ready = true;
}

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(fs::path(a), fs::path(b), ec)) return true;
    return fs::weakly_canonical(fs::path(a), ec) == fs::weakly_canonical(fs::path(b), ec);
}

std::string LossyWriteBackQuestion(const std::string& fileName, const TTextFileForm& form) {
    std::string what;
    if (form.unmapped > 0)
        what = std::to_string(form.unmapped) + (form.unmapped == 1 ? " character" : " characters") +
               " that the hypertext's character set cannot hold (shown as \"?\")";
    if (form.tabs > 0)
        what += (what.empty() ? "" : " and ") + std::to_string(form.tabs) + (form.tabs == 1 ? " tab" : " tabs") +
                " (shown as blanks)";
    if (form.zeros > 0)
        what += (what.empty() ? "" : " and ") + std::to_string(form.zeros) +
                (form.zeros == 1 ? " zero character" : " zero characters") + " (left out)";
    if (form.otherLineEnds > 0) {
        const std::string kind = form.lineEnd == "\r\n" ? "CR LF" : form.lineEnd == "\r" ? "CR" : "LF";
        what += (what.empty() ? "" : " and ") + std::to_string(form.otherLineEnds) +
                (form.otherLineEnds == 1 ? " line end" : " line ends") +
                " of another kind than its first (written as " + kind + ")";
    }
    const std::string name = FileNameText(fs::path(fileName).filename().string());
    return name + " held " + what + ". Writing the page over it loses them.\rYes: write over " + name +
           " anyway. No: Save as... another file. Cancel: write nothing.";
}

}  // namespace

void TMainForm::SavePageAs(const std::string& fileName, TOKWconv& converter, bool commitFirst) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    const std::int32_t page = frameSet ? frameSet->MainPageNumber() : -1;
    if (page < 0) return;
    auto* text = dynamic_cast<TOKWtoTxt*>(&converter);
    TTextFileForm& source = mainOKWset_->TextFile;
    const bool fromText = text && !source.path.empty();
    // Writing a text file back over what it held: the characters the import
    // could not keep would be gone from it for good.
    if (fromText && source.Lost() > 0 && SameFile(fileName, source.path)) {
        // Enter loses nothing: No offers Save as.
        const int answer = AskYesNoCancel(LossyWriteBackQuestion(fileName, source), idNo);
        if (answer == idCancel) {
            SaveSucceeded = false;
            return;
        }
        if (answer == idNo) {
            SaveDocumentAs();
            return;
        }
    }
    // The page as the user sees it: leaving it stores its edits (the save
    // dialog here does not leave the page), and it is shown again at once,
    // as the user left it.
    (void)commitFirst;
    if (!FrameSet() || !FrameSet()->StoreShownPages()) {
        TPageAside aside;
        PutPageAside(aside);
        BringPageBack(aside);
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    converter.SetLinkedOKWset(mainOKWset_.get());
    converter.SetExportFolderOfFile(fs::path(fileName).parent_path().string());
    converter.SetExportFileName(fileName);
    // A hypertext read from a text file writes text in that file's form.
    if (fromText) text->WriteForm = source;
    TObjectList files, written;
    converter.WriteFailed = false;
    converter.ExportPage(files, written, page);
    if (text) text->WriteForm = TTextFileForm();
    QGuiApplication::restoreOverrideCursor();
    if (converter.WriteFailed) {
        // Whatever the format, the writer said why; the document keeps its
        // name and its edits stay marked unsaved.
        SaveSucceeded = false;
        return;
    }
    // A one-page document now lives in that file.
    if (mainOKWset_->Count(testoHtml) == 1 && fs::exists(fileName)) {
        SetCaption(fileName);
        SetModified(false);
        AddRecentFile(fileName);
        // The file holds the page now: writing it again loses nothing.
        if (fromText) {
            source.path = fileName;
            source.unmapped = source.tabs = source.zeros = source.otherLineEnds = 0;
        }
    }
}

bool TMainForm::SavesInPlace(const std::string& fileName) const {
    const std::string ext = ExtensionOf(fileName);
    if (ext == ".okw") return true;
    return OneOf(ext, {".txt", ".c", ".pas", ".asc", ".ini", ".cpp"}) && mainOKWset_->CountUsed(testoHtml) <= 1;
}

void TMainForm::ShowSaveErrors() {
    if (HelpMode || mainOKWset_->ErrorList.empty()) return;
    Ready = false;
    if (ShowErrorList) {
        ShowErrorList(mainOKWset_->ErrorList);
    } else {
        QDialog dialog(this);
        dialog.setObjectName("FlistErr");
        dialog.setWindowTitle(QStringLiteral("Saving failed!"));
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Error list:"), &dialog));
        auto* list = new QListWidget(&dialog);
        list->setObjectName("ListaErr");
        for (const std::string& line : mainOKWset_->ErrorList) list->addItem(FromUtf8(line));
        layout->addWidget(list);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Ok"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        layout->addWidget(buttons);
        RunModal(dialog);
    }
    Ready = true;
    if (editor_) editor_->setFocus();
}

// ---- commands --------------------------------------------------------------------

void TMainForm::FileNewClick() {
    RunCommand([this] {
        if (HelpMode) return;
        AskSaveModifications();
        NewBlankDocument();
    });
}

void TMainForm::FileOpenClick() {
    RunCommand(
        [this] {
            AskSaveModifications();
            std::string chosen;
            bool confirmed = false;
            if (ChooseOpenFile) {
                confirmed = ChooseOpenFile(chosen);
            } else {
                TRvOpenDialog dialog;
                dialog.Filter = OpenFilter;
                dialog.Options = Opt(ofHideReadOnly) | Opt(ofFileMustExist);
                if (FileName != "Untitled") dialog.InitialDir = fs::path(FileName).parent_path().string();
                dialog.OwnerControl = this;
                confirmed = dialog.Execute();
                chosen = dialog.FileName;
            }
            if (confirmed) OpenByExtension(chosen, false);
        },
        false);
}

void TMainForm::Trovafile1Click() {
    if (LowResourcesStop(true)) return;
    RunCommand(
        [this] {
            TFTrovaFile dialog(this);
            dialog.Mode = TFileSearchMode::Hypertexts;
            if (RunModal(dialog) != QDialog::Accepted || dialog.ChosenFile.empty()) return;
            AskSaveModifications();
            OpenByExtension(dialog.ChosenFile, false);
        },
        false);
}

void TMainForm::FileSaveClick() {
    if (HelpMode) return;
    RunCommand([this] { SaveDocument(); }, false);
}

void TMainForm::FileSaveAsClick() {
    if (HelpMode) return;
    RunCommand([this] { SaveDocumentAs(); }, false);
}

void TMainForm::Salvacomemodello1Click() {
    if (HelpMode || !CommandReady) return;
    CommandReady = false;
    Ready = false;
    BeforeSave();
    ChooseAndSaveTemplate();
    AfterSave();
    Ready = true;
    CommandReady = true;
}

void TMainForm::ChooseAndSaveTemplate() {
    // Templates are the user's own: they are saved in the user's folder.
    const std::string folder = UserDataFolder() + "HypTemplates/";
    QDir().mkpath(FromFileName(folder));
    std::string chosen =
        folder + (FileName == "Untitled" ? std::string("Untitled1.okw") : fs::path(FileName).filename().string());
    int filterIndex = 1;
    bool confirmed = false;
    if (ChooseSaveFile) {
        confirmed = ChooseSaveFile(chosen, filterIndex);
    } else {
        TRavoSaveDialog dialog;
        dialog.Filter = SaveFilter;
        dialog.DefaultExt = "okw";
        dialog.Options |= Opt(ofOverwritePrompt);
        dialog.SetInitialDir(folder);
        dialog.SetFileName(fs::path(chosen).filename().string());
        confirmed = dialog.Execute();
        if (confirmed) {
            chosen = dialog.FileName();
            filterIndex = dialog.FilterIndex();
        }
    }
    if (confirmed)
        SaveByType(chosen, filterIndex, true, true);
    else
        SaveSucceeded = false;
}

void TMainForm::FileExitClick() { close(); }

// ---- first show -------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TMainForm::FormShow() {
    PendingAction = 0;
    Ready = false;
    setAcceptDrops(true);
    ShowHelpItems();
    const std::string document = ReadStartArguments();
    if (HelpMode) {
        for (const char* name : {"EditMenu", "Inserisci1", "Formato1", "Ondixtesto1", "Internet1", "Opzioni1"})
            if (QMenu* menu = Menu(name)) menu->menuAction()->setVisible(false);
        for (const char* name : {"FileNewFrom", "FileNew", "FileExport"})
            if (QAction* action = Action(name)) action->setVisible(false);
    }
    if (!HelpMode) {
        // Recent-file tracking is on from here; a help reader keeps none.
        if (QAction* separator = Action("Nrecent")) separator->setData(1);
        std::vector<std::string> stored;
        for (int i = 0; i < 5; ++i) {
            const std::string name = ReadProgramString("RecentFile", std::to_string(i));
            if (!name.empty()) stored.push_back(name);
        }
        const std::string keepLast = LastFileName;
        for (const std::string& name : stored) AddRecentFile(name);
        LastFileName = keepLast;
        // What was stored is no use of this run's.
        setProperty(RecentUsedProperty, QVariant());
        setProperty(RecentDroppedProperty, QVariant());
    }
    try {
        std::error_code ec;
        if (!document.empty() && fs::is_directory(fs::path(document), ec))
            ShowWarning(FileNameText(document) + " is a folder, not a hypertext file.");
        if (document.empty() || !Exists(document))
            ChooseStartDocument();
        else if (!OpenByExtension(document, false))
            NewBlankDocument();  // the file said why; the run starts as without one
    } catch (const ECommandCancelled&) {
    }
    // The tip window shown by the start screen: a run that prints or
    // publishes needs none; "autoHideTip" closes it now.
    if (QWidget* tips = TipWindow()) {
        if (PendingAction != paNone) {
            delete tips;
            WriteOptionString("TipPassed", "4");
        } else if (!HelpMode) {
            if (FlagOn(opt::AutoHideTip)) {
                delete tips;
                WriteOptionString("TipPassed", "3");
            } else {
                tips->setWindowTitle(QStringLiteral("Tips"));
            }
        }
    }
    StartTimer->SetOnTimer([this](TRvSingleTimer*) { DeferredStartAction(); });
    StartTimer->SetEnabled(true);
    if (!HelpMode) {
        LoadCustomLibrary();
        InitSpellChecker();
        UpdateSpellItems();
    }
    if (QAction* separator = Action("Nrecent")) separator->setVisible(!RecentFiles.empty());
    LayoutTimer->SetEnabled(true);
    Ready = true;
    // The page takes the keys from the start: a caret in it and the editing
    // bars shown, without a click first.
    if (!HelpMode)
        if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
}

void TMainForm::DeferredStartAction() {
    StartTimer->SetEnabled(false);
    Ready = false;
    // Publishing through the server extension comes with its window; until
    // then the switch is not dropped in silence.
    switch (PendingAction) {
        case paPrint:
            Ready = true;
            FilePrint();
            Ready = false;
            break;
        case paPublishServer:
            // The server-extension window on its Publish page.
            if (PublishSeams().RunOndixDialog)
                PublishSeams().RunOndixDialog(TOndixMode::Publish, 0, this);
            else
                ShowInfo(
                    "Publishing through the server extension from the command line (/PONDIX) is not available yet.");
            break;
        case paPublishFtp:
            Ready = true;
            Pubblicaondixtestoinrete2Click();
            Ready = false;
            break;
        case paRepaintPages:
            if (TOKWCustomFrameSet* frameSet = FrameSet()) InvalidateFramePages(frameSet);
            break;
        default: break;
    }
    PendingAction = 7;
    Ready = true;
}

void TMainForm::LoadCustomLibrary() {
    std::string library = ReadOptionString("DefaultLib");
    if (library.empty() || ExtensionOf(library) != ".cus") {
        // The library is edited and saved: the user's copy is the one used,
        // started from the shipped one the first time.
        library = UserDataPath("Custom/default.cus");
        const std::string shipped = FindDataFile("Custom/default.cus");
        if (!library.empty() && !Exists(library) && !shipped.empty() && shipped != library) {
            std::error_code ec;
            fs::copy_file(shipped, library, ec);
        }
        if (library.empty()) library = UserDataFolder() + "Custom/default.cus";
    }
    if (Exists(library)) {
        okwSetLib_->SetOKWFileName(library);
    } else {
        okwSetLib_->NewDocument();
        std::error_code ec;
        fs::create_directories(fs::path(library).parent_path(), ec);
        // Saved as the library's own file, so that the library window saves there.
        if (ec || !okwSetLib_->SaveToFile(library, 2, TSaveMode::Save)) okwSetLib_->OKWFileName = library;
    }
}

// ---- shut-down -------------------------------------------------------------------

bool TMainForm::FormCloseQuery() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (frameSet && frameSet->ShowPageFailed) return true;
    Ready = false;
    CloseQueryRunning = true;
    bool close = true;
    if (!HelpMode) {
        SaveSucceeded = true;  // a plain Cancel is no failed save
        try {
            AskSaveModifications();
        } catch (...) {
            close = false;
        }
        // A page comes back when none is shown after a failed save; the page
        // the user was on stays (leaving it would drop its undo steps).
        if (!close && !SaveSucceeded && frameSet && frameSet->MainPageNumber() < 0) frameSet->GoToCoverPage();
    }
    Ready = true;
    CloseQueryRunning = close;
    return close;
}

void TMainForm::FormClose() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (frameSet && frameSet->ShowPageFailed) return;
    Ready = false;
    ProgramClosing = true;
    try {
        if (frameSet) {
            frameSet->ProgramClosing = true;
            // Leaving the page writes it back; nothing is shown from here on.
            frameSet->SetMainPageNumber(-1);
            frameSet->AutoSpell = false;
            frameSet->SetReadOnly(true);
            frameSet->SetLinkedOKWset(nullptr);
        }
    } catch (...) {
    }
}

void TMainForm::StoreAtShutDown() {
    try {
        if (RemarksMemo && RemarksMemo->isVisible()) WriteOptionString("WRemark", std::to_string(RemarksMemo->width()));
        if (Exists(LastFileName)) WriteOptionString("LastFile", LastFileName);
        SaveToolbarPositions();
        if (!HelpMode) {
            // Another copy of the program may have stored its own list since
            // this one started: its files stay, this run's use comes last
            // (newest), what this run found gone goes.
            const auto same = [](const std::string& a, const std::string& b) { return Upper(a) == Upper(b); };
            std::vector<std::string> merged;
            for (int i = 0; i < 5; ++i) {
                const std::string name = ReadProgramString("RecentFile", std::to_string(i));
                if (!name.empty()) merged.push_back(name);
            }
            for (const QByteArray& dropped : property(RecentDroppedProperty).value<QByteArrayList>())
                std::erase_if(merged, [&](const std::string& e) { return same(e, StdBytes(dropped)); });
            for (const QByteArray& used : property(RecentUsedProperty).value<QByteArrayList>()) {
                const std::string name = StdBytes(used);
                std::erase_if(merged, [&](const std::string& e) { return same(e, name); });
                merged.push_back(name);
            }
            if (merged.size() > 5) merged.erase(merged.begin(), merged.end() - 5);
            for (std::size_t i = 0; i < 5; ++i)
                WriteProgramString("RecentFile", std::to_string(i), i < merged.size() ? merged[i] : std::string());
        }
    } catch (...) {
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    StoreAtShutDown();
    event->accept();
    emit closed();
}

int TMainForm::RunUntilClosed() {
    // The loop ends once the close has been accepted. Watching for the close
    // event itself is not enough: the save question's box runs a loop of its
    // own while the window is still up, and the end would be missed.
    // exit() only marks every running loop to end; each returns once the
    // close has unwound.
    QMetaObject::Connection ending = connect(this, &TMainForm::closed, qApp, [] { QCoreApplication::exit(0); });
    const int rc = QApplication::exec();
    disconnect(ending);
    return rc;
}

}  // namespace tavora
