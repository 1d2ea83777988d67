// The program's main window: menus, tool bars, the client panel that holds
// the frameset editor, the page-remarks pane, the status bar, the shared
// fields every command reads, and the program options creation applies.
//
// Commands are QActions named after their design names. Each carries the
// feature its handler belongs to; an action whose feature is not in this
// build yet stays in its menu, disabled (SetFeatureBuilt turns a feature on
// when its handlers are connected).
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/ChildSignals.h"
#include "convert/uOKWtoHtml.h"
#include "convert/uOKWtoTxt.h"
#include "convert/uOKWtortf.h"
#include "dialogs/uDialogHost.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/RvSpellers.h"
#include "shell/uClockTimer.h"

class QAction;
class QComboBox;
class QDialog;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QKeyEvent;
class QLabel;
class QDragEnterEvent;
class QDropEvent;
class QToolButton;

namespace tavora {

class ITableCells;
class TFKeywords;
class TFcerca;
class TFricerca;
class TOKWoggetto;
class TOKWset;
class TOKWpage;
class TOKWtesto;
class TOKWundoList;
class TOKWCustomFrameSet;
class TOKWboxView;
class TRvRuler;
class TRvSingleTimer;
class TRvSpinEdit;
class TRvToolBar97;
class TWRvSplit;
class TFFontComboBox;
class TFseparato;
class TFdemo;
class TFColorComboBox;
class TPageSetupDialog;
class TZadTable;
class TZadImage;
class TZadFloating;
class TOKWbox;
class TOKWTextAttributes;
class IFramePrinter;
enum class TCollegaMode : std::uint8_t;
enum class TFtpMode : std::uint8_t;
enum class TStyleEditMode : std::uint8_t;
enum class TExternalRunKind : std::uint8_t;

// The ruler mark a drag moved: the first-line indent, the left indent, both
// together, or the right indent.
enum class TRulerMark : std::uint8_t { FirstIndent, LeftIndent, BothIndents, RightIndent };

// One plug-in kind as read at creation.
struct TPluginKind {
    QStringList strings;          // per plug-in: path and parameters (and kind), or the key name
    std::vector<QAction*> items;  // one per accepted plug-in, in discovery order
};

class TMainForm : public QMainWindow {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    // Builds the window in its creation order (FormCreate).
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Fields every command shares -------------------------------------
    bool HelpMode = false;
    bool CommandReady = true;
    bool Ready = true;
    bool ReadyAtDeactivate = true;
    std::uint8_t PendingAction = 0;
    std::string FileName = "Untitled";
    std::string LastFileName;
    bool SaveSucceeded = false;
    bool EditorModeEntered = false;
    bool HypertextModified = false;
    int FormLim = 3;
    // Option "CercaTop": the search windows stay on top of the others (they
    // take the style when they are made).
    bool SearchOnTop = false;
    bool FirstRemarkPending = false;
    int LastAnchorNumber = -1;
    // Recent documents, oldest first, each with its menu item.
    std::vector<std::pair<std::string, QAction*>> RecentFiles;

    TRvSingleTimer* StartTimer = nullptr;
    TRvSingleTimer* PublishTimer = nullptr;
    TRvSingleTimer* RulerTimer = nullptr;
    TRvSingleTimer* LayoutTimer = nullptr;
    TRvSingleTimer* SplashTimer = nullptr;
    std::unique_ptr<TClockTimer> TimerSave;  // the auto-save reminder, on the program's clock

    QPlainTextEdit* RemarksMemo = nullptr;
    TWRvSplit* RemarksSplitter = nullptr;
    QLineEdit* HelpSearchBox = nullptr;
    TRvRuler* Ruler = nullptr;
    QWidget* PanelSottoInsiemeCornici = nullptr;  // client panel
    QWidget* PanelBordo = nullptr;
    QListWidget* MetricList = nullptr;  // measures list metrics only

    TPluginKind PluginText, PluginImage, PluginObj, PluginHTMLpost, PluginLink;
    // The plug-in pop-ups, made when their kind has a plug-in: the three
    // buttons' drop-downs, and the object and post-processing pop-ups whose
    // items have no handler here (the image window gives the object items one).
    QMenu* PluginTextPopup = nullptr;
    QMenu* PluginImagePopup = nullptr;
    QMenu* PluginObjButtonPopup = nullptr;
    QMenu* PluginObjPopup = nullptr;
    QMenu* PluginHTMLpostPopup = nullptr;
    QMenu* PopupMenuCus = nullptr;

    TOKWset& mainOKWset() { return *mainOKWset_; }
    TOKWset& OKWsetLib() { return *okwSetLib_; }
    TRvSpellChecker Speller;
    // The three converters, linked to the open hypertext (again at every
    // load); the HTML converter carries the export options.
    TOKWtoHtml& mainOKWtoHtml() { return *mainOKWtoHtml_; }
    TOKWtortf& mainOKWtortf() { return *mainOKWtortf_; }
    TOKWtoTxt& mainOKWtoTxt() { return *mainOKWtoTxt_; }
    // The current page exported by `converter` into fileName (RTF or text).
    void SavePageAs(const std::string& fileName, TOKWconv& converter, bool commitFirst);
    void LinkConverters();

    // ---- The frameset editor ---------------------------------------------
    // Places the editor in the client panel, filling what the ruler, the
    // border and the remarks pane leave; the window owns it from then on.
    void SetEditor(QWidget* editor);
    QWidget* Editor() const { return editor_; }

    // ---- Commands and tool bars ------------------------------------------
    // The menu item or tool button of that design name; nullptr when none.
    QAction* Action(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    TRvToolBar97* Toolbar(const QString& name) const;
    // The control of a box on a tool bar (FontName, FontSize, ParStyle,
    // HistoryCombo, PageNumber ...).
    QWidget* ToolControl(const QString& name) const;
    // Enables every action of the feature (unless it is hidden by design)
    // from now on.
    void SetFeatureBuilt(const QString& feature, bool built = true);
    bool FeatureBuilt(const QString& feature) const;
    // The same by the program's own names, kept as UTF-8 constants.
    QAction* Action(const char* name) const;
    QMenu* Menu(const char* name) const;
    TRvToolBar97* Toolbar(const char* name) const;
    QWidget* ToolControl(const char* name) const;
    void SetFeatureBuilt(const char* feature, bool built = true);
    bool FeatureBuilt(const char* feature) const;
    // Actions whose feature is not built, as "caption (feature)".
    QStringList DisabledCommands() const;
    // Menu bar and tool bars as text: one line per menu, item or control with
    // its caption (or name and hint), shortcut, visibility and enabling.
    QString MenuMapText() const;

    // ---- Creation steps other parts call again ---------------------------
    void ApplyOptions();
    // The mouse-pointer set of the option "Cursors".
    void ApplyCursorSet();
    void ApplyAutoSpell();
    void LoadExportOptions();
    void FillCustomComponentMenu();
    void InitSpellChecker();
    void HideEditingToolbars();
    void CloseSplash();
    void LoadPlugins();
    // The text or object plug-in (TextPlugin or ObjectPlugin) of the item on
    // caption, with the caret's font.
    void RunGraphicTextPlugin(TExternalRunKind kind, QAction* item, const std::string& caption,
                              TOKWTextAttributes& attributes, const TOKWboxView* box);
    void SetCaption(const std::string& name);
    // The document as the user knows it (file-system bytes): its file, or
    // for a read-only copy the file it shows, marked "[read-only]".
    std::string ShownDocumentName() const;
    // Tool-bar positions under "toolbar" of the program key.
    void RestoreToolbarPositions();
    void SaveToolbarPositions();

    // ---- Start-up (second stage of the command line) ---------------------
    // Sets PendingAction, runs the presentation or the help-mode set-up as
    // the command line asks, and returns the document to open ("" for the
    // start document rule). Called once by the first show.
    std::string ReadStartArguments();
    // Help mode: a read-only reader of a help document.
    void EnterHelpMode();
    // The examples start document of help mode, from the data folders
    // ("index1.okw", else "quick_index1.okw", else "index.okw" in "es_okw");
    // with none there, the installed "index.okw" path.
    std::string ExamplesStartFile() const;
    // The presentation document "es_okw/demo1.okw" of the data folders (the
    // installed path when there is none).
    std::string PresentationFile() const;
    // The file lies in the examples folder, or in a "Templates" or
    // "HypTemplates" folder (the user's or the installed one).
    bool IsExamplesFile(const std::string& fileName) const;
    bool IsTemplatesFile(const std::string& fileName) const;
    void ShowPresentation();
    // Shows the presentation window for a document (the link wiring fills
    // it); while empty, a second instance in help mode shows the document.
    std::function<void(const std::string& file)> PresentationViewer;
    // The Help menu's examples: F1 starts a second instance that shows the
    // examples read-only; "Examples (in editor)..." opens them here.
    void ConnectHelpCommands();

    // ---- Export commands (uMainFormExport.cpp)
    // "Export", "Save other formats / e&xport pages..." and "&Export pages...":
    // the export dialog preset to the document's name with ".htm".
    void BFileExportClick();
    // The export dialog preset to `fileName`'s format and name; nothing
    // while another command runs unless the save routine asks (fromSave:
    // the document is being saved, so no save question). True when the
    // dialog exported.
    bool OpenExportDialog(const std::string& fileName, bool fromSave = false);
    // "&HTML options..." and Browser preview > "&Html...": the HTML export
    // options dialog.
    void HtmlOptionsClick();
    // Writes the current page as HTML into `fileName`'s folder under the
    // page's own file name.
    void ExportCurrentPageHtml(const std::string& fileName, bool commitFirst);
    // The current page's HTML file name, the name the save dialog proposes
    // for "Save current page in HTML"; "" without a page.
    std::string CurrentPageHtmlName();
    // Takes the edits of the shown page into the hypertext (the page is
    // shown again).
    void CommitPage();
    // CommitPage for a question that promised to save the page: false (the
    // user told why) when the edits could not be stored; on success the page
    // is no longer marked modified, the document is.
    bool StoreShownPage();
    // The shown page taken off the editor, so that its edits are in the
    // hypertext while a command works on it, and shown again afterwards as
    // the user left it: caret and selection, undo steps and the modified
    // marks. Nothing is remembered (page -1) when no page was shown.
    struct TPageAside : TPageAsidePlace {
        bool documentModified = false;  // IsModified
        std::uint64_t changes = 0;      // documentChanges_ once put aside
        // The hypertext's own flag once the page's edits are in it: a change
        // made while the page is away raises it, announced or not.
        bool hypertextModified = false;
    };
    void PutPageAside(TPageAside& aside);
    void BringPageBack(TPageAside& aside);
    // For a command that only reads the hypertext (an export): the shown
    // page's edits are stored while it stays shown, its controls and undo
    // steps intact; only where that cannot be done is it put aside.
    void StorePageForReading(TPageAside& aside);
    // How a command needs the document on disk before it goes on.
    enum class TSaveLocally {
        // The command works from the document's file: an untitled document
        // is saved first, unsaved edits are offered a save (Yes / No /
        // Cancel: No takes the page's edits into the hypertext and goes on,
        // the page kept as it was; Cancel ends the command); true when the
        // file exists afterwards. A failed or cancelled save ends the command.
        Required,
        // The command works from the hypertext in memory: unsaved edits are
        // offered a save; No ends the command, a save goes on whatever its
        // outcome.
        Offered,
    };
    // The question before a command that needs the document saved; true =
    // go on. The busy flag is as before afterwards.
    bool EnsureSavedLocally(TSaveLocally need = TSaveLocally::Required);
    // "Reload pa&ge": the shown page is left and shown again.
    void Ricaricapagina1Click();
    void ConnectExportCommands();
    // ---- Publishing (uMainFormPublish.cpp)
    void ConnectPublishCommands();
    // Opening a ".ftpc" file: its configuration is added and selected.
    void ImportFtpConfiguration(const std::string& fileName, const std::string& extension);
    // "&Publish on the Internet..." and the button "Internet publishing":
    // the document saved, the set-up wizard until one configuration exists,
    // the whole site exported into the temporary folder "TmpExpHtml" and
    // offered to the FTP window; the folder goes when the window closes.
    void Pubblicaondixtestoinrete2Click();
    // "Publish current pa&ge...": the same for the shown page, the frame and
    // pop-up pages it links to and the files they need (FTP window mode 1).
    void Pubblicapaginacorrenteinrete1Click();
    // Browser previews of the shown page and of the whole hypertext,
    // exported into the temporary folder "TmpHP" (kept until the document
    // closes, so the browser can still read it). browser: -1 the desktop's
    // default browser, otherwise the number of a configured browser.
    void Correntepagina1Click(int browser);
    void Tuttolondixtesto1Click(int browser);
    // The status-bar text of an HTML export's progress.
    void mainOKWtoHtmlExpProgress(int pag, int tot, int phase);

    // ---- Print commands (uMainFormPrint.cpp)
    // "&Print..." and the button "Print": the print dialog, after the
    // printer profile loaded; the printer setup when it does not.
    void FilePrint();
    // "Print all": every page of the predefined order, without the dialog.
    void Stampatutte1Click();
    // "Predefined page &order - TOC...": the print dialog in page-order mode.
    void Ordinepredefinitopagine1Click();
    // "Printer se&tup..." and "&Margins setup...".
    void Impostastampante1Click();
    void Impostamargini1Click();
    TPageSetupDialog* PageSetupDialog() const { return pageSetup_.get(); }
    void ConnectPrintCommands();
    void Help1Click();
    void Esempi1Click();
    void Esempiineditor1Click();
    // Starts the program again in help mode on `file`.
    void StartHelpInstance(const std::string& file);
    // F1 in a dialog: the help reader, as "&Help..." starts it.
    void ShowDialogHelp(QWidget* dialog);
    // The first show's Help menu: "&Help..." with F1, the examples item
    // hidden, "Examples (in editor)..." only when the examples are there.
    void ShowHelpItems();
    // Runs the page search and then the hypertext search for the help
    // search box's text; empty until the search commands exist.
    std::function<void(const QString& text)> HelpSearch;

    // ---- The document: open, load, save, first show, shut-down -----------
    // The frameset editor the window shows (made with the window).
    TOKWCustomFrameSet* FrameSet() const;
    // False when the file could not be read (the reader said why): the open
    // document is then kept exactly as it was.
    bool LoadDocument(const std::string& fileName, bool asNew);
    // Reads the file into a hypertext of its own (asking what a load asks:
    // a document open elsewhere, leftovers of a killed save); null when it
    // cannot be read (the user was told why). Nothing of the open document
    // is touched.
    // `declined` tells that the user chose not to open it (it stays a recent file).
    std::unique_ptr<TOKWset> ReadableDocument(const std::string& fileName, bool* declined = nullptr);
    void NewBlankDocument();
    // The open document replaced by a new one without pages (the caption,
    // the editor, the converters and the character set follow), for an
    // import to fill.
    void StartNewDocument();
    // A new document an import made no page in gets an empty first page,
    // shown: the editor never stands on no page at all.
    void ShowAPageOfTheNewDocument();
    // Whether the document's high characters are written literally.
    void ApplyDocumentCharSet();
    // The hypertext's font character set was changed: its open views lay
    // their text out again in the new code page.
    void FontCharsetChanged();
    // The spell checker takes the language of the loaded hypertext (the
    // option "matchfilelang" asks for it).
    void MatchSpellLanguage();
    // True when a hypertext was opened (a file of another kind, or one that
    // could not be read, leaves the document as it was).
    bool OpenByExtension(const std::string& fileName, bool askSave);
    void ChooseStartDocument();
    // "Search &file...": the file search for a hypertext, which then opens
    // as "&Open..." opens a file (after the save question).
    void Trovafile1Click();
    // ---- Import (uMainFormImport.cpp)
    void ConnectImportCommands();
    // "&Import pages...", "Te&xt files..." and the button "Import".
    void Importa1Click();
    // "Ne&w from...": a template, a copy of a hypertext or an empty one.
    void Nuovoda1Click();
    // A text file becomes a new document named after it, imported at once.
    // Both say whether a document now stands in the window in place of the
    // one before (false after a cancelled choice).
    bool OpenTextAsNew(const std::string& fileName, bool askSave);
    // An HTML page: the open-HTML choice, then what the user chose.
    bool OpenHtmlChoice(const std::string& fileName, bool askSave);
    // After a file was opened as a new hypertext by importing it: the
    // document counts as unchanged.
    void TakeImportAsOpened();
    // Dropped texts and pages: the import dialog with the files added.
    void DropImport(const std::vector<std::string>& files);
    // The style box follows styles an import brought; tools and focus after.
    void StylesAfterImport(std::int32_t stylesBefore);
    void AddRecentFile(const std::string& fileName);
    void RemoveRecentFile(const std::string& fileName);
    void RecentFileClick(const std::string& fileName);
    // The save question before a document is replaced. Cancel, and a save
    // that was cancelled or failed, throw ECommandCancelled, which ends the
    // calling command silently (the save told the user why).
    void AskSaveModifications();
    void SaveDocument();
    void SaveDocumentAs();
    // The template chooser, then the template written where it says.
    void ChooseAndSaveTemplate();
    // Writes by the name's extension and the chosen type (1 hypertext, 2 and
    // 6 the export command, 3-5 the current page; -1 none chosen).
    void SaveByType(std::string fileName, int fileType, bool commitFirst, bool asTemplate);
    // Whether a save under the document's own name writes that file: a
    // hypertext, or a text file holding the document's only page. Any other
    // name (an imported RTF, a page exported once) is saved with Save as.
    bool SavesInPlace(const std::string& fileName) const;
    void ShowSaveErrors();
    void BeforeSave();
    void AfterSave();
    bool IsModified() const;
    void SetModified(bool value);
    // ---- Undo and the clipboard (uMainFormEdit.cpp) -----------------------
    void UndoButtonClick();
    void UndoDropClick();
    // Focus and the undo controls after undo steps ran; `focus` is what the
    // last step returned.
    void AfterUndo(void* focus, QObject* previous);
    void UpdateUndoEnabled();
    void EditCutClick();
    void EditCopyClick();
    void EditPasteClick();
    void UpdatePasteEnabled();
    // Ctrl+U on the active text box: underline added or removed.
    void ToggleUnderline();
    void BoldButtonClick();
    void ItalicButtonClick();
    // The first show's steps, the deferred start action and the shut-down.
    void FormShow();
    // Runs the message loop until this window's close has been accepted.
    int RunUntilClosed();
    void DeferredStartAction();
    bool FormCloseQuery();
    void FormClose();
    void StoreAtShutDown();
    void LoadCustomLibrary();
    // Where the open and save commands ask for a file: the program's file
    // dialogs; tests put their own answers here.
    std::function<bool(std::string& fileName)> ChooseOpenFile;
    std::function<bool(std::string& fileName, int& filterIndex)> ChooseSaveFile;
    // The save-error window; tests record the lines instead.
    std::function<void(const std::vector<std::string>& lines)> ShowErrorList;
    bool CloseQueryRunning = false;
    bool ProgramClosing = false;
    std::vector<TPosListEl> PositionList;

    // ---- Reader and editor mode (uMainFormMode.cpp)
    // A click area was added since the last switch to reader mode.
    bool ZoneAdded = false;
    // Binds the mode commands (the constructor calls it once).
    void ConnectModeCommands();
    // Switches to the mode of the Edit / Preview button (down: editor mode,
    // after the edit password when the document has one).
    void EditButtonClick();
    // "Read only / Preview": the button follows the item, then the switch.
    void Sololettura1Click();
    // Cover and Contents.
    void CoverButtonClick();
    void SummaryButtonClick();

    // ---- Format and paragraph commands (uMainFormFormat.cpp)
    // Set while a feedback routine shows the caret's attributes in the tool
    // bars; the handlers of those controls do nothing meanwhile, so showing a
    // value never applies it.
    bool UpdatingTools = false;
    // The ruler's placement is retried with this box until it is on screen.
    QPointer<QWidget> RulerTarget;
    // The caret was visible when a ruler drag began.
    bool RulerCaretShown = false;
    void ConnectFormatCommands();
    // Tool bars, ruler and menus from the active text box.
    void UpdateTextTools();
    // Copy and cut follow the selection; undo follows the list.
    void EnableCopyCut(bool value);
    void EditorSelectionChange(QObject* control);
    void EditorEditStart(QObject* control);
    void EditorEditStop(QObject* control);
    void EditorRulerPosChanged(QObject* control);
    void RulerTimerTick();
    void SetTextMenus(bool on);
    // Shows exactly that object menu of the menu bar (none for nullptr).
    void ShowObjectMenu(QMenu* menu);
    // Character commands.
    void SelectFont();
    void FontNameDropDown();
    void FontNameClick();
    void FontNameKeyPress();
    void FontColorClick();
    // The colour box's custom entry: the colour dialog, preset to the box's colour.
    void FontColorCustomColor();
    void FontSizeReturn();
    // Vertical position: 0 normal, 1 subscript, 2 superscript.
    void SetCharPosition(std::uint8_t position);
    // Paragraph commands.
    void AlignButtonClick(int alignment);
    void BulletsButtonClick();
    void RiduciRientroButtonClick();
    void AumentaRientroButtonClick();
    // After a ruler drag.
    void RulerChangedAfterMove(TRulerMark which);
    void ApplyStyle();
    void ApplyStyleFromCombo();
    void ParStyleClick();
    void UpdateStyleList();
    // The font name combo's one-shot flag: a choice from its list was
    // applied already, the Enter that follows must not apply it again.
    int FontNameTag = 0;

    // ---- Page, frame and navigation commands (uMainFormPages.cpp)
    void ConnectPageCommands();
    void ConnectFramePopup();
    // "Save &frameset layout..." and the frame pop-up's load, which asks first.
    void SalvaDispCorniciClick();
    void CaricaDispCorniciPopupClick();
    // The page-number box of the "Page" tool bar.
    TRvSpinEdit* PageNumberBox() const;
    // Shows the page of the number in the box (free slots skipped in the
    // direction of the move); a number that names no page turns the box red.
    void GoToPageNumber();
    void PageNumberReturn();
    void PageNumberBtnClick();
    // "Page +1" (step 1) and "Page -1" (step -1).
    void Pagina11Click(int step);
    // The box in red (a number that names no page) or in the text colour.
    void SetPageNumberRed(bool red);
    // Shows the page and puts its number in the box; false (page unchanged,
    // box red) when the number names no page.
    bool ShowPageOrRefuse(std::int32_t page);
    // "No header", "No footer".
    void Nessunaintestazione1Click();
    void Nessunpidipagina1Click();
    // "&Show frames" and the NestedButton.
    void Mostracornici1Click();
    void NestedButtonClick();
    // "&Select all" (the active page's body) and "&Select text in cell" (the
    // active text box).
    void Selezionabrano1Click();
    void Selezionatutto3Click();
    void SelectWholeBody(TOKWboxView& box);
    // "&Edit frame...": the frames view off, the active page's frame's page
    // shown alone.
    void Editacornicedasola1Click();
    // "Copy &background in clipboard": the active page's background picture.
    void CopiaSfondoincartellaappuntiClick();
    // The pop-up of the editor's frames (root and child frames alike).
    QMenu* PopupMenuCornice = nullptr;
    // ---- The editor's pop-up menus (uMainFormPopups.cpp)
    QMenu* PopupMenuImmagine = nullptr;
    QMenu* PopupMenuZona = nullptr;
    QMenu* PopupMenuTabella = nullptr;
    QMenu* PopupMenuChPag = nullptr;
    // The frames of a frameset (PopupMenuCornice serves a page without
    // frames).
    QMenu* PopupMenuCorniceFiglia = nullptr;
    // Form fields, dynamic fields, form starts and multimedia objects.
    QMenu* PopupMenuInput = nullptr;
    // Annotations, HTML and script blocks, window commands.
    QMenu* PopupMenuSemplice = nullptr;
    QMenu* PopupMenuButton = nullptr;
    QMenu* PopupMenuFloating = nullptr;
    // A header, footer or locked object.
    QMenu* PopupHeader = nullptr;
    // A link, a special link in text.
    QMenu* PopupGenLink = nullptr;
    QMenu* PopupSpecLink = nullptr;
    void ConnectPopupMenus();
    void ConnectObjectPopups();
    // The insert entry of a pop-up lists the main "&Insert" menu's own items
    // in their order; they stay in the main menu too.
    void MoveInsertItems(QMenu* target);
    // "&Go to related page..." of the object pop-ups: shown only for an
    // object that refers to a page, holding that page's link.
    void ShowRelatedPageItems(QObject* control);
    QAction* PopupItem(QMenu* menu, const char* name, const char* caption, std::function<void()> handler);
    // Every pop-up's opening: the control it opened on becomes PopupControl.
    void PopupDefocusFormPopup(QMenu* menu);
    // The link items of a picture or click area: follow, remove and
    // properties need a link; the define items are ticked by its kind.
    void SetLinkStates(TOKWoggetto* link, QAction* follow, QAction* remove, QAction* properties, QAction* define,
                       QAction* plugin, QAction* defineSpecial);
    // The "&Image" menu opened: the link states of the active picture.
    void Immagine2Click();
    void PopupMenuImmaginePopup(QMenu* menu);
    void PopupMenuZonaPopup(QMenu* menu);
    void PopupMenuChPagPopup();
    void Vaiaprossimaslide1Click();
    // "&Follow link" of a picture: the pop-up's picture, else the active one.
    void Segui1Click();
    void FollowZoneLink();
    // The picture dialog on the pop-up's picture (a click area's picture).
    void PopupPictureProperties(bool rollover);
    void EditPictureProperties(TOKWoggetto* pageImage, bool rollover);
    // The panel under the editor changed size: the ruler is painted again.
    void PanelSottoInsiemeCorniciResize();

    // Dialog windows kept for reuse, freed when system resources run low.
    struct TFreeableWindow {
        const void* variable;
        std::function<QWidget*()> window;
        std::function<void()> forget;
    };
    std::vector<TFreeableWindow> FreeableWindows;
    template <typename T>
    void AddFreeableWindow(QPointer<T>& variable) {
        for (const TFreeableWindow& entry : FreeableWindows)
            if (entry.variable == &variable) return;
        FreeableWindows.push_back(
            {&variable, [&variable]() -> QWidget* { return variable.data(); }, [&variable] { variable = nullptr; }});
    }
    // Frees every window listed, last first, forgets it and empties the list.
    void ReleaseFreeableWindows();
    // The load and save steps: the kept windows go when resources are low.
    void ReleaseFreeableWindowsWhenLow();

    // ---- Page remarks, skin and small window commands (uMainFormRemarks.cpp)
    // Binds the remarks pane, the skin and the web-page commands, and applies
    // the skin (the constructor calls it once, last).
    void ConnectRemarkCommands();
    // The memo shows the shown page's remark; the first remark met after a
    // document load opens the pane. Nothing when no page is shown.
    void LoadPageRemark();
    // The memo's text goes back to the shown page ("remark" + page number)
    // when the user entered the memo; an empty text removes it.
    void StorePageRemark();
    // The document was replaced: the memo forgets the remark it showed.
    void ForgetShownRemark();
    // "Add/Show remarks": shows the pane by the item's check mark (which the
    // menu has toggled); from the menu it also shows the page's remark.
    void AddShowremarks1Click(bool fromMenu);
    void RemarkEnter();
    // 1 once the user entered the memo or typed in it (the edited mark).
    int RemarksMemoTag = 0;
    bool RemarksToggleBusy = false;
    // "&Skin": the picture (option "skinf"); cancelling removes the skin.
    void Skin1Click();
    void ApplySkin();
    // Where "&Skin" asks for the picture; tests put their own answer here.
    std::function<bool(std::string& fileName)> ChooseSkinFile;
    // Pages of the product's web site in the desktop's browser.
    void OpenProductPage(const std::string& page, const std::string& query);
    void Helponline1Click();
    void Support1Click();
    void Contactus1Click();
    void FPluginImg1Click();

    // ---- About, tips, report and windows (your file)
    // Binds "&Info...", "&Toolbars..." and "&Windows..." (the constructor
    // calls it once).
    void ConnectWindowCommands();
    // The about box, modal, with its button shown; captioned "Close" when
    // the main window itself asks.
    void HelpAbout(QObject* sender);
    // The tool-bar and windows dialogs of the Tools menu.
    void Toolbars1Click();
    void Finestre1Click();

    // ---- Status panels, save reminder and window keys (uMainFormStatus.cpp)
    // Panels 0 (caret or size), 1 ("HY modified"), 2 ("P modified") and 3
    // (the edited object); the single-panel text hides them while shown.
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    void ShowModifiedPanels();
    // Panels 0 and 3 (or, in reader mode, the single panel) from the active
    // text box.
    void ShowTextPanels();
    void UpdateImageTools();
    // The link items from the selection and the link at the caret (nullptr
    // when none).
    void EnableLinkItems(bool hasSelection, TOKWoggetto* link);
    // A column or a row can be deleted while the cell's table keeps one.
    void EnableTableDeletes(const ITableCells& table);
    // Enabled when `on`, as far as the command's feature is built.
    void EnableBuilt(const char* name, bool on);
    void UpdateFloatingTools();
    void UpdateObjectTools();
    // "120x80 (240x160)": the control's size, in percent of the recorded one
    // when asked, and the recorded size when it differs.
    static QString ImageSizeText(int width, int height, int recordedWidth, int recordedHeight, bool inPercent);
    void EditorFrameSetChanged();
    void EditorClickFrame();
    // SetModified from the editor's and the hypertext's own flags.
    void RefreshModified();
    // The control the last pop-up menu was opened on; cleared by every
    // selection change.
    QPointer<QObject> PopupControl;
    // Whether the hypertext search runs (the reminder waits for it).
    std::function<bool()> SearchRunning;
    void TimerSaveTimer();
    // The window's own keys, seen before the control that has the focus;
    // true when the key was used up.
    bool FormKeyDown(QWidget* target, QKeyEvent* event);
    bool HandlesKey(QWidget* target, const QKeyEvent* event) const;
    // Reader mode: a wheel turn outside the page gives the page the focus.
    void ReaderWheel(QWidget* target);
    // The page of the control a command works on, and its text object.
    TOKWpage* ActivePage();
    TOKWtesto* CurrentPageText();
    TOKWpage* CurrentPage = nullptr;
    void StopPublishCountdown();

    // ---- Activation and hints (uMainFormActivate.cpp)
    // The program came to the front again: the page takes the focus, the
    // busy flag parked by the deactivation comes back, palette screens
    // repaint the pages (deferred action 6), media objects start again.
    void AppActivate();
    // The program went to the background: "Background..." in the status
    // bar, the busy flag parked in ReadyAtDeactivate and cleared.
    void AppDeActivate();
    // The application's state as the desktop reports it: active runs
    // AppActivate, anything else AppDeActivate.
    void ApplicationStateChanged(Qt::ApplicationState state);
    // The window itself was activated or deactivated; hints reach the status
    // bar only while it is active.
    void FormActivate();
    void FormDeactivate();
    // The status tip of the control under the pointer: shown in the status
    // bar's single panel; an empty one, or any in help mode, leaves it.
    void AppShowHint(const QString& hint);
    // A change between normal, minimised and maximised starts the media
    // objects again.
    void FormResize();

    // ---- Drops and the Tools menu (uMainFormTools.cpp)
    // Files dropped on the window or on a page (`box`: the text box under
    // the drop, nullptr for the window): a hypertext opens after the save
    // question; other kinds are left to their insert and import commands.
    void EditorDropFile(const std::vector<std::string>& files, void* box);
    void ConnectToolCommands();
    // F7 and Ctrl+F7 follow the spell engine: enabled exactly while it is open.
    void UpdateSpellItems();
    // True, after telling the user why, when the spell checker is not open
    // (no dictionary for the language, or spelling switched off).
    bool SpellCheckUnavailable();
    void Controlloortografia1Click();
    void Controlloortografiaondixtesto1Click();
    // The program options on a tab (0 Editor, 1 Extensions, 2 Spell,
    // 3 Browser); the spell engine is started again afterwards, whatever
    // the answer.
    void Opzionidelprogramma1Click(int page = 0);
    void Emailoptions1Click();

    // ---- The dialogs' host and the link dialog commands (uMainFormDialogs.cpp)
    // Installs this window as the host of the dialogs (the constructor calls
    // it once, before the commands are bound).
    void ConnectDialogHost();
    void ConnectLinkDialogCommands();
    // Opens the link dialog in the mode on behalf of a command; the dialog
    // does what the mode's confirmation does. The page the editor shows is
    // the start object of GoToPage.
    void OpenLinkDialog(TCollegaMode mode);
    // "&Within text..." of "&Html" (Ctrl+H) and of "&Script Java/VB": a new
    // HTML/script object at the caret through the special-objects dialog.
    void InsertHtmlTextClick();
    // The reference chooser of the raw-HTML panels: the placeholders of a page
    // or link, a page's text and a master object (status::small::PageOrLinkRef
    // to MasterRef) open the link dialog as PickReference preset to the object id
    // names; true with id set to the chosen object's id when the user confirmed.
    bool PickForDialog(QObject* sender, std::uint8_t placeholder, std::int32_t& id);

    // ---- Special objects, multimedia, custom components, floating frames (uMainFormSpecial.cpp)
    void ConnectSpecialObjectCommands();
    // The special-objects dialog for a new object on the sheet of the tag
    // (0 Html/script, 1 annotation, 2 show window); OK inserts it at the caret.
    void InMezzoAlTestoClick(int tag);
    // The multimedia dialog for a new object on a sheet (0 multimedia, 1
    // generic object, 2 custom component preset to the prototype, -1 none);
    // its results 3 and 4 hand over to Insert image and Insert Flash.
    void InsertMultimediaClick(int sheet, std::int32_t prototype = -1);
    // "&Floating frame...": a new floating frame at the caret.
    void FloatingButtonClick();
    // "Floating frame properties": the floating frame of the pop-up or the
    // active control.
    void ProprietaFloatingClick();
    // The custom-component library window; OK saves the library.
    void CustomPrototypesClick();
    // Inserts what a dialog made at the caret of the box the command started
    // in; an object that cannot go in is freed.
    void InsertMadeObject(TOKWboxView* box, TOKWoggetto* object);

    // ---- Flash, anchor, link to the following page (uMainFormInsertQuick.cpp)
    void ConnectQuickInsertCommands();
    // "Flash...": a file chosen in the link dialog becomes a Flash movie at
    // the caret, its text made from the shipped "Utils/flash.txt".
    void Flash1Click();
    // "Anc&hor": a new anchor numbered after the page's last one.
    void Ancora1Click();
    // "Link to following page...": "(continue...)" linked to the next used
    // page, or to page 0 after a message on the last one.
    void Linktofollowingpage1Click();
    // "Copy to template...": the selection, with the page's background, as
    // the one page of a new hypertext saved in the user's "Templates".
    void Copytotemplate1Click();
    // "Go to &header", "Go to &footer": the page the shown page's header
    // (footer) comes from; without one the editor is only focused.
    void VaiATestata1Click();
    void VaiAPie1Click();
    void JumpToHeaderOrFooter(bool footer);
    // The link of the active text box's selection, picture or click area
    // becomes `link` (nullptr removes it).
    void ApplyLink(TOKWoggetto* link);
    // A special link to `page` on the selection, picture or click area.
    void QuickSpecialLinkClick(std::int32_t page);

    // ---- Link commands (uMainFormLinkCommands.cpp)
    void ConnectLinkCommands();
    // "&Link..." and its variants on the active text box: a linked selection
    // loses its link; an unlinked one opens the link dialog on the tab (0
    // page, 1 external file, 2 embedded file, 3 e-mail); without a selection
    // a special link at the caret is edited. True when a link was set or removed.
    bool LinkTextCommand(std::uint8_t startTab);
    // "&Special link..." and "Lin&k to shopping cart..." (the cart tab when
    // `sender` is "InsertCartLink").
    bool SpecialLinkCommand(QObject* sender);
    // "Autore&ferenced link": the selected text is the address of a new
    // Internet link set on the selection.
    void Collegamentoautoreferente1Click();
    // The link dialog for the active click area or free picture; the image
    // tool button on a linked free picture removes the link instead.
    void LinkZoneClick(QObject* sender);
    // The link of the active picture (or of the active click area's picture):
    // a free one through LinkZoneClick, an inline one through its character.
    void LinkImmagineClick(QObject* sender);
    // The special link of the active click area or free picture, of the
    // active picture: edited (a plug-in link through its plug-in), or a new
    // one unless the sender only edits ("Linkproperties1", "Linkproperties2").
    void DefCollSpecZoneClick(QObject* sender);
    void DefCollSpecImageClick(QObject* sender);
    // "Define link to last inserted anchor" of a click area.
    void Definiscicollancora1Click();
    // "&Remove link" of a picture and of a click area.
    void Removelink1Click();
    void RemovelinkZoneClick();
    // A special link edited: a plug-in link by its plug-in, otherwise (or
    // when the plug-in did not run) in the special-link dialog.
    void EditSpecialLink(TOKWoggetto* link);
    // Another link edited where it stands (the link dialog) or, when chosen,
    // the linked object itself in the album.
    void EditFileLink(TOKWoggetto* link, QObject* box);
    // The link run at the caret of a text box is selected and loses its link.
    void RemoveLinkAt(QObject* box);
    // "&Link properties..." of the special-link pop-up and of the Format menu.
    void Proprietcollegamento1Click();
    void Proprietcollegamento2Click();
    // "&Link properties..." of the link pop-up.
    void Editafile1Click();
    // Following from the pop-ups (through the editor's link message) and
    // from the Format menu (the link at the caret).
    void Seguicollegamento1Click();
    void SeguiGenLinkClick();
    void SeguiCollZoneClick();
    void Seguicollegamentodoppioclic1Click();
    // "&Remove link" of the Format menu, of the link and special-link pop-ups.
    void Removelink4Click();
    void Removelink3Click();
    void removespeclink4Click();
    // Runs the link plug-in `name` (or the one the link names) on `link`;
    // true when it ran, with `link` the edited or new special link. Tests may
    // install their own runner; otherwise the plug-in itself runs.
    bool RunLinkPlugin(const std::string& name, TOKWoggetto*& link);
    std::function<bool(const std::string& name, TOKWoggetto*& link)> LinkPluginRunner;

    // ---- Styles, keywords, summary, symbol, word count (uMainFormTextTools.cpp)
    void ConnectTextToolCommands();
    // "&Styles...": every style, starting at the caret paragraph's.
    void StyleParButtonClick();
    // "Paragraph s&tyle...": the caret paragraph's style.
    void Stileparagrafo1Click();
    // "&New style...": a new style proposed as "New style " and a free number.
    void Nuovostile1Click();
    // The style editor making a style of that name from the caret paragraph;
    // on OK the style box shows it and, with `apply`, the paragraph takes it.
    void EditNewStyle(const std::string& name, bool apply);
    // The style box refilled, showing the style.
    void SelectStyleInCombo(TOKWoggetto* style);
    // The caret paragraph's own style chosen again while it looks different:
    // redefine the style after it, or reformat it.
    void AskRestyle(const std::string& styleName);
    // The style editor in a mode; true on OK, style = the editor's style.
    bool RunStyleEditor(TStyleEditMode mode, TOKWoggetto*& style, TOKWoggetto* example);
    void HypertextKeywordsClick();
    // The keywords window follows the text box where editing starts.
    void KeywordsFollowBox(QObject* control);
    void ReloadKeywordsWindow();
    TFKeywords* KeywordsWindow() const;
    void InsertContentsClick();
    void InsertSymbolClick();
    void WordCountClick();

    // ---- Search commands and the link explorer (uMainFormSearch.cpp)
    void ConnectSearchCommands();
    // The one search window of the main editor on a tab (0 "Page for
    // keyword", 1 "Word", 2 "Replace"), made on first use.
    void OpenSearchWindow(int tab);
    // Keyword search: the keyword tab, or the word tab for the tool button of
    // a hypertext without keywords.
    void CercaKeyButtonClick(QObject* sender);
    // "&Search...": the word tab, on top while this window is maximised.
    void Cercasostituisci1Click();
    // F3 and F4 of the main window.
    void Ripetiultimaricerca1Click();
    void Ripetinellondixtesto1Click();
    // Enter in the help-mode search box: the page, then the hypertext; true
    // when the key is used up.
    bool HelpSearchEnter(const QString& text);
    // "&Hypertext search..." (explore false) and "&Link diagram..." (true).
    void OpenLinkExplorer(bool explore);
    // Program options applied: the search windows follow "CercaTop".
    void ApplySearchWindowsOnTop();
    // After a document was loaded.
    void SearchWindowsAfterLoad();
    TFcerca* SearchWindow() const;
    TFricerca* LinkExplorer() const;

    // ---- Object properties (uMainFormObjects.cpp)
    // The editor's properties request goes to ObjectPropertiesDispatch.
    void ConnectObjectProperties();
    // Opens the window that edits the object's kind (nothing in help mode,
    // when resources are low, without an object or for a kind without one).
    void ObjectPropertiesDispatch(TOKWoggetto* object);

    // ---- Commands on the selected object (uMainFormObjectCommands.cpp)
    void ConnectObjectCommands();
    // The picture that is the active control (a click area is not one).
    TZadImage* ActivePicture() const;
    // "100%" and "50%": the active picture at that percent of its own size,
    // one undo step.
    void ImageZoomClick(int percent);
    void Img100percClick();
    void Img50percClick();
    // A click area on the active picture, or on the active area's picture.
    void AddClickZoneClick();
    void CancelClickZoneClick();
    // Stacking order of the active click area, or of a free picture.
    void ZOrderClick(bool toFront);
    void SecondoPianoClick();
    void PrimoPianoClick();
    // "&Save as...": the picture's data into a file the user names.
    void Saveas1Click();
    // "&Select table": the table becomes the selected character of its box.
    void Selezionatabella1Click();
    // Add column (0), add row (1), delete column (2), delete row (3) at the
    // active cell; the named command is off while it runs.
    void TableRowColumnClick(const char* commandName, int operation);
    // The row and column commands follow whether a cell is the target.
    void EnableRowColumnCommands(bool on);
    // The document object of the pop-up's control (an inner control stands
    // for its page object), else of the active page object; the pop-up's
    // control is forgotten.
    TOKWoggetto* PopupObject();
    // "Follow &link..." of a form button.
    void SeguicollegamentoBtnClick();
    // "&Go to related page...": the link the pop-up stored, followed.
    void Vaiapaginariferita1Click(TOKWoggetto* link);
    // The floating frame of the pop-up (or holding the pop-up's control),
    // else the active one; the pop-up's control is forgotten.
    TZadFloating* FloatingTarget();
    // "P&revious...": the frame shows its page again.
    void PrecedenteFloatClick();
    // "&Edit...": the main editor goes to the page the frame shows.
    void EditaFloatingClick();

    // ---- Tables: new table, table properties, add rows or columns (uMainFormTables.cpp)
    void ConnectTableCommands();
    void TableButtonClick();
    void ProprietaTabellaClick();
    void Aggiungi1Click();
    // The table the commands work on: the active control when it is a table,
    // or the table of the active cell (with that cell), else the control
    // under the table pop-up menu judged the same way (then forgotten).
    bool CurrentTable(TZadTable*& table, TOKWbox*& cell);

    // ---- Page, frameset and hypertext properties (uMainFormProperties.cpp)
    void ConnectPropertyCommands();
    // The page properties on the start tab of a menu item's tag.
    void DiPagina1Click(int tag);
    void PropCornClick(bool onTemplates);
    void Proprietaondixtesto1Click();
    // Pictures: insert, from the clipboard, dropped, properties, editing.
    void ConnectImageCommands();
    void ImageButtonClick();
    // The object library on a tab (0 images, 3 pages), selecting start.
    void OpenAlbum(int tab, TOKWoggetto* start);
    // `placed` is left what to do once the editor placed a new image.
    void EditorImageFromClip(TOKWoggetto*& image, std::function<void()>& placed);
    void DropPicture(const std::string& file);
    void ProprietImmag1Click(bool rollover);
    void EditaImgClick();
    // The photo album around the page in the editor; the document must be
    // saved to a file first.
    void Imagegalleryphotoalbum1Click();
    // The page image of the selected picture (a click zone's picture), or nullptr.
    TOKWoggetto* PictureTarget();

    // ---- Forms: form start, form elements, form buttons (uMainFormForms.cpp)
    void ConnectFormCommands();
    // "Start form &marker...": a new marker at the caret.
    void Marcatorediiniziomodulo1Click();
    // The form start window for a new marker; the marker, or nullptr when
    // the window was cancelled.
    TOKWoggetto* NewFormStart();
    // "Form e&lement..." and "&Button...".
    void InputsButtonClick();
    void ButtonButtonClick();
    // "&Dynamic form element...": the same road with the dynamic element window.
    void Elementodinamicodimodulo1Click();

    // ---- Plug-ins (uMainFormPlugins.cpp)
    // The text plug-in items: a picture of the selected text in its place
    // (the form button window takes the click while it is visible).
    void RunTextPlugin(QAction* item);
    // A picture of the selected text (or a test text) at the caret.
    void RunObjectPlugin(QAction* item);
    // The active picture (or the one the image pop-up was opened on) edited.
    void RunImagePlugin(QAction* item);
    // A link plug-in's special link on the selected text, picture or zone.
    void RunLinkPluginOnText(QAction* item);
    void RunLinkPluginOnPicture(QAction* item);
    // Runs the link plug-in name (or the one linkObj's text names; it must
    // be listed): the link holding the result with done set, or linkObj
    // with done false. A new link belongs to the caller.
    TOKWoggetto* RunLinkPlugin(TOKWoggetto* linkObj, const QString& name, bool& done);

    // ---- Link following, history and reader windows (uMainFormLinks.cpp)
    // Binds the editor's links and page changes, the history controls and
    // the go-to-page menus (the constructor calls it once).
    void ConnectLinkFollowing();
    void EditorDoLink(TOKWCustomFrameSet& sender, QObject* control, TOKWoggetto* link);
    void FollowLink(TOKWoggetto* link, std::int32_t anchor);
    void FollowSpecialLink(TOKWoggetto* link);
    void OpenInTargetWindow(const std::string& name, TOKWoggetto* target, std::int32_t anchor, std::uint8_t appearMode);
    // The reader window of that name ("<<<new" and "<<<pop": always a new one).
    TFseparato* GetReaderWindow(const std::string& name);
    // Action 2 closes the named reader window; 8 and 9 print the named frame.
    void CloseOrPrintWindow(const std::string& name, std::uint8_t action);
    // True when the editor shows that document; otherwise loads it.
    bool CheckLinkDocument(const std::string& fileName);
    void OpenOndixLink(const std::string& link);
    // Program, file and other links through the link policy.
    void RunLinkProgram(const std::string& link, TOKWoggetto* linkObj, TOKWCustomFrameSet* page = nullptr);
    void OpenFileLink(TOKWoggetto* linkObj);
    void ImportLinkedFile(TOKWoggetto* linkObj);
    // Actions carried out by windows installed at start (keyword search,
    // cart, link plug-ins, auto-import); while one is missing its links
    // answer "Undefined or unsupported.".
    std::function<void(QObject* sender)> KeywordSearch;
    std::function<void(TOKWoggetto* link)> ShowCart;
    std::function<void(TOKWoggetto* link)> ShowLinkPlugin;
    std::function<void(const std::string& file)> ImportFile;
    // The quick special link to a page of the Insert menu.
    std::function<void(std::int32_t page)> QuickSpecialLink;
    // Where a missing "ondix:" document's medium is asked for (a folder,
    // "" when cancelled); the default is the folder dialog.
    std::function<QString(const std::string& prompt)> ChooseCdFolder;
    void EditorPageChanged();
    void GoToHistoryEntry(int index);
    void BPrecedenteClick();
    void BseguenteClick();
    void HistoryComboClick();
    QComboBox* HistoryCombo() const;
    bool HistoryRecording = true;
    // Steps that went with a page the editor left: the user is told the
    // first time (leaving a page ends its undo history).
    const TOKWundoList* stepDropList_ = nullptr;
    std::uint64_t stepDropsSeen_ = 0;
    bool toldLeftPageSteps_ = false;
    void ClearGoMenus();
    void AddPageToGoMenus(std::int32_t page);
    void FillGoMenus();
    // The Go menus anew for the document open now (empty while it has no name).
    void RefreshGoMenus();
    void Ondixtesto1Click();
    void GoToPageItemClick(QAction* item);
    // The reader windows open now.
    std::vector<TFseparato*> ReaderWindows() const;
    // Frees a closed window after the event that closed it (code 0 the
    // window, 1 low resources, 2 nothing, 3 the object).
    void PostDestroy(QObject* object, int code);
    void ACMDestroy(QObject* object, int code);
    void mainOKWsetBeforeNew();
    void mainOKWsetAfterNew();
    // While a file replaces the open document, the blank document between
    // the two is shown to no reader window: they let go of the old one once
    // and take up the new one once.
    bool replacingDocument_ = false;
    bool readersLetGo_ = false;
    // The document that replaced the one the reader windows let go of is in
    // under its final name: each follows it or closes.
    void ReadersTakeUpDocument();
    // A save is no step in the histories; the document's names before it,
    // which its history entries carry (main window, reader windows).
    void mainOKWsetBeforeSave();
    void mainOKWsetAfterSave();
    // Back and Forward as the main history's current entry allows.
    void EnableHistoryButtons();
    struct TSaveNames {
        std::string history, file;
        bool recording = true;
    } SaveNames;
    // Page `page` of the open hypertext is being deleted (shown: the editor
    // showed it and has let go of it).
    void MainPageDeleted(std::int32_t page, bool shown);
    // The open presentation window (a link target while it is open).
    QPointer<TFdemo> DemoWindow;
    // Where a followed link was clicked (the control of the current link).
    QPointer<QObject> LinkControl;
    bool FollowingLink = false;

public slots:
    // File commands.
    void FileNewClick();
    void FileOpenClick();
    void FileSaveClick();
    void FileSaveAsClick();
    void Salvacomemodello1Click();
    void FileExitClick();

signals:
    // The window's close was accepted: the run is over.
    void closed();
    // The clipboard's content changed (paste enabling follows it).
    void clipboardChanged();

protected:
    void showEvent(QShowEvent* event) override;
    // A shortcut two actions share (an ambiguous one) runs the enabled one
    // that Qt offers it to; no shortcut is a menu title's letter.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window go where files dropped on the page go.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The main window's own event handling keeps file drops for its dock
    // areas; they are taken here first.
    bool event(QEvent* event) override;

private:
    void CreateEditor();
    void ConnectStatusFeedback();
    void ConnectActivation();
    void SchedulePaletteRepaint();
    bool hintsShown_ = true;
    // Counts the times the document was marked changed (SetModified(true)):
    // a page brought back after a command keeps the marks of the changes
    // the command made meanwhile.
    std::uint64_t documentChanges_ = 0;
    // A deactivation parked Ready in ReadyAtDeactivate.
    bool deactivated_ = false;
    Qt::WindowStates rememberedState_;
    class TKeyPreview;
    TKeyPreview* keyPreview_ = nullptr;
    QLabel* statusPanels_[4] = {};
    void ConnectFileCommands();
    void ConnectEditCommands();
    // Runs a command inside the re-entry guard; a cancelled save question
    // ends it silently.
    void RunCommand(const std::function<void()>& command, bool needsReady = true);
    bool shown_ = false;
    // Nesting of the link commands: an inner one runs inside the outer's guard.
    int linkCommandDepth_ = 0;
    bool RunLinkCommand(const std::function<void()>& body);
    QObject* PopupTarget() const;
    void FollowInBox(TOKWoggetto* link);
    void RefreshImageLink(QObject* control);
    void FormCreate();
    void BuildMenus();
    // The bars and the client panel take their places at once, never
    // animated (see uMainForm.cpp).
    void KeepLayoutStill();
    void BuildToolbars();
    void BuildClientPanel();
    void WriteDefaultConfigurations();
    void ApplyBrowserMenu();
    // The FTP publishing of the whole hypertext or the current page (the mode)
    // after its own checks: the wizard unless done, the export into a fresh
    // temporary folder (removed afterwards), the FTP window.
    void ExportAndPublish(TFtpMode mode,
                          const std::function<void(TOKWtoHtml&, TObjectList&, TObjectList&, std::int32_t)>& exportPages,
                          const char* errorCaption);
    // The hypertext's temporary folder joined with name; "" (with a
    // message) when there is no temporary folder.
    std::string PublishTempFolder(const char* name);
    // Exports through `run` into `folder` with the editor showing no page
    // and the status bar following the progress; a failure is reported as
    // `failure` with its reason. `shown` receives the page put aside (see
    // PutPageAside); the caller brings it back with BringPageBack. False
    // when the export failed.
    bool RunPublishExport(const std::string& folder, const std::function<void(TOKWtoHtml&)>& run, const char* failure,
                          TPageAside& shown);
    // Hands a page file to the default browser (browser < 0) or to the
    // configured browser of that number.
    void OpenInBrowser(const std::string& pageFile, int browser);
    void UpdateSlaveControls(Qt::Orientation orientation);

    QAction* AddItem(QMenu* menu, const char* name, const char* caption, const char* feature,
                     const QKeySequence& key = {});
    QMenu* AddSubMenu(QMenu* menu, const char* name, const char* caption);
    QAction* AddSeparator(QMenu* menu, const char* name = nullptr);
    QAction* AddButton(TRvToolBar97* bar, const char* name, const char* hint, const char* feature,
                       const char* icon = nullptr);
    QAction* AddBox(TRvToolBar97* bar, QWidget* box, const char* name, const char* hint, const char* feature);
    void ApplyFeatureState(QAction* action);

    std::unique_ptr<TOKWset> mainOKWset_;
    std::unique_ptr<TOKWset> okwSetLib_;
    // After the hypertexts, so they go first.
    std::unique_ptr<TOKWtoHtml> mainOKWtoHtml_;
    std::unique_ptr<TOKWtortf> mainOKWtortf_;
    std::unique_ptr<TOKWtoTxt> mainOKWtoTxt_;
    std::unique_ptr<TDialogHost> dialogHost_;
    QPointer<QWidget> editor_;
    std::unique_ptr<TPageSetupDialog> pageSetup_;
    std::unique_ptr<IFramePrinter> framePrinter_;
    QStringList builtFeatures_;
    std::vector<TRvToolBar97*> toolbars_;
    std::vector<QAction*> noHeaderShortcuts_;
    TFFontComboBox* fontName_ = nullptr;
    TFColorComboBox* fontColor_ = nullptr;
    TRvSpinEdit* fontSize_ = nullptr;
    QComboBox* parStyle_ = nullptr;
    // The keywords window, made on first use and kept for the run.
    QPointer<QDialog> keywords_;
    // The search window and the link explorer (freed by the explorer's close).
    QPointer<TFcerca> search_;
    QPointer<TFricerca> explorer_;
    // The actions found by name: the tools are brought up to date by name on
    // every caret move, and a page of many objects puts tens of thousands of
    // widgets under the window for a search to go through.
    mutable QHash<QString, QPointer<QAction>> actionsByName_;
};

// The Flash movie's text from its template: "!RefL:xx000000" becomes the
// file's reference and "OndixName" the file's name made safe ("HyperName"
// when the name is "OndixName" itself).
std::string FlashMovieText(const std::string& templateText, const std::string& fileName, std::int32_t fileId);

}  // namespace tavora
