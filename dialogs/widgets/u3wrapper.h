// The raw-HTML panel: a piece of code that the generated site receives
// without any check (extra attributes of a tag, a script, a head section, the
// HTML of a generic object, a component template), typed in a private
// hypertext shown by a frameset editor in wrapper mode. Plain text that
// reaches that editor (loading, pasting, typing) is read as code: one
// paragraph of the "Code" style per line, and reference codes such as
// "!RefI:0600002a" become placeholder objects that show as icons.
//
// How a dialog embeds the panel:
//   construction  SetCaptionText(information text); SetMainOKWset(the open
//                 hypertext, DialogHost().MainHypertext()); SetMask(...),
//                 Confirm, CanIns...() as the dialog needs; OnGetRif forwards
//                 to DialogHost().PickForDialog(sender, kind, ref) (the
//                 prototype dialog leaves it unset).
//   showing       LoadFromStream(object's stored stream, or nullptr for a new
//                 object).
//   OK            std::unique_ptr<TMemoryStream> code;
//                 if (panel->SaveToStream(code) > 0) object->SetSecondBlock(std::move(code));
//                 An unmodified panel returns 0 and leaves `code` alone, so
//                 the object keeps the stream it has.
// Panels that edit a file (the cart script) use LoadFromFile / SaveToFile of
// CurrentFile; those that edit a site option use SetText / GetText.
//
// Templates are listed from the "HtmlTemplates" data folders (the user's
// first, then the installed one) joined with Directory, by the patterns of
// Mask, letters compared without case; "&Save..." writes to the user's
// folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include "document/uOKWstatus.h"
#include "foundation/controls/XPButton.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;

namespace tavora {

class ITextMeasurer;
class TMemoryStream;
class TOKWCustomFrameSet;
class TOKWboxView;
class TOKWoggetto;
class TOKWset;
class TRvOpenDialog;
class TRvSaveDialog;
class TWrapperPanel;

// Which command groups the panel shows.
enum TWrapperKind : std::uint8_t { wkNormal = 0, wkPrototype = 1, wkEditor = 2 };

// Decides whether the code may be replaced by a file: sender is the panel,
// source the control that asks; allowChange enters true.
using TChangeFileEvent = std::function<void(QObject* sender, QObject* source, bool& allowChange)>;
// Chooses the object a reference placeholder names: sender is the host form,
// tipo the placeholder's subtype (ImageRef to MasterRef), tagg enters with
// the current reference (-1 for none) and leaves with the chosen object id;
// negative: nothing chosen.
using TGetRifEvent = std::function<void(QObject* sender, status::small::TStatus tipo, std::int32_t& tagg)>;
using TPanelNotify = std::function<void(QObject* sender)>;

// The form that carries every control of the panel. It is never shown as a
// window: its client panel PanelWrapper lives inside the TWrapperPanel.
class TFwrapper : public QWidget {
    Q_OBJECT
public:
    explicit TFwrapper(TWrapperPanel* panel, ITextMeasurer* measurer);
    ~TFwrapper() override;

    TWrapperPanel* Panel = nullptr;
    std::string LastTemplate;
    bool Filling = false;
    bool Updating = false;
    std::unique_ptr<TRvOpenDialog> OpenDialog;
    std::unique_ptr<TRvSaveDialog> SaveDialog;

    // The private hypertext that holds the code (page 0).
    std::unique_ptr<TOKWset> OKWsetEdit;

    QWidget* PanelWrapper = nullptr;
    QWidget* PanelTop = nullptr;
    QLabel* LabelInfo = nullptr;
    // Reference column.
    QWidget* RefsPanel = nullptr;
    QPushButton *BInsImgR = nullptr, *BInsImgG = nullptr, *BInsLkR = nullptr, *BinsLkG = nullptr, *BInsPag = nullptr,
                *Bfondamentale = nullptr, *BinsOggFond = nullptr;
    QWidget* PanelSiz = nullptr;
    QLabel* LabelSize = nullptr;
    QPushButton *BInsX = nullptr, *BinsY = nullptr;
    QCheckBox* CBpercent = nullptr;
    QSpinBox *EditX = nullptr, *EditY = nullptr;
    // Template row.
    QWidget* TemplatesPanel = nullptr;
    QLabel* LabelTemplate = nullptr;
    QComboBox* CBmodelli = nullptr;
    QPushButton *Bcarica = nullptr, *Bsalva = nullptr, *BSave = nullptr;
    // Prototype row.
    QWidget* PanelProt = nullptr;
    QPushButton *BinsPC = nullptr, *BinsFC = nullptr, *BinseX = nullptr, *BINseY = nullptr;
    // The editor.
    TOKWCustomFrameSet* EditHtml = nullptr;
    // Bottom row.
    QWidget* PanelClipboard = nullptr;
    QPushButton *CutButton = nullptr, *CopyButton = nullptr, *PasteButton = nullptr, *UndoButton = nullptr,
                *BScerca = nullptr;
    QLabel* Lfile = nullptr;
    // Menus.
    QMenu* PopupMenuCommenti = nullptr;
    QAction *PropCommento = nullptr, *Taglia7 = nullptr, *Copia7 = nullptr;
    QMenu* PopupMenuCorniceFiglia = nullptr;
    QMenu* Inserisci1 = nullptr;
    QAction* InserisciSeparator = nullptr;
    QAction *Riferimentoadimmagine1 = nullptr, *Riferimentogenericoadimmagine1 = nullptr,
            *Riferimentoapaginaofile1 = nullptr, *Riferimentogenericoapaginaofile1 = nullptr, *Paginaditesto1 = nullptr,
            *DimensioneX1 = nullptr, *DimensioneY1 = nullptr, *Oggettofondamentale1 = nullptr,
            *Riferimentogenericoadoggettofondamentale1 = nullptr;
    QAction *Taglia1 = nullptr, *Copia1 = nullptr, *Incolla1 = nullptr, *Carica1 = nullptr, *Salva1 = nullptr,
            *Selezionatutto1 = nullptr, *Undo1 = nullptr;

    // ---- commands (the buttons and menu items call these) ----
    void ChooseTemplate(int index);
    void LoadCommand();
    void SaveAsCommand();
    void SaveCommand();
    void FileLabelClick();
    void CutCommand();
    void CopyCommand();
    void PasteCommand();
    void SelectAllCommand();
    void UndoCommand();
    void UpdateCommands();
    // A reference command: with ask, OnGetRif chooses (from start) and
    // nothing is inserted for a negative answer.
    void ReferenceCommand(status::small::TStatus subtype, bool ask);
    void ListCommand(std::uint8_t subtype, QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(ITextMeasurer* measurer);
    void BuildMenus();
};

class TWrapperPanel : public TXPPanel {
    Q_OBJECT
public:
    // measurer: text measuring for the editor (a shared one when nullptr).
    explicit TWrapperPanel(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TWrapperPanel() override;

    // ---- properties ----
    TWrapperKind Kind() const { return kind_; }
    // Nothing when unchanged.
    void SetKind(TWrapperKind kind);
    // Template patterns, "*.*;" after creation. Every piece followed by a
    // ";" is a pattern (a piece after the last ";" is not); a text without
    // ";" is one pattern. Writing another text refills the template list.
    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& mask);
    // The template folder below "HtmlTemplates" ("" for that folder; a
    // sub-folder ends with "/" or "\"); with DirApp the whole folder.
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& directory) { directory_ = directory; }
    bool IsPercent() const;
    void SetIsPercent(bool value);
    bool DirApp = false;
    // Ask before a template or "None" chosen in the list replaces the code
    // (No is the default).
    bool Confirm = false;
    bool CanInsObj() const { return canInsObj_; }
    void SetCanInsObj(bool value);
    bool CanInsDim() const { return canInsDim_; }
    void SetCanInsDim(bool value);
    bool CanInsText() const { return canInsText_; }
    void SetCanInsText(bool value);
    TChangeFileEvent OnChangeFile;
    // Writing it shows the search button.
    const TPanelNotify& OnSearchButton() const { return onSearchButton_; }
    void SetOnSearchButton(TPanelNotify handler);
    TGetRifEvent OnGetRif;
    // The hypertext the placeholders refer to.
    TOKWset* MainOKWset() const { return mainOKWset_; }
    void SetMainOKWset(TOKWset* set);

    // ---- public fields ----
    std::int32_t MainObject = -1;  // the object last chosen with "main object..."
    std::string CurrentFile;       // the file last loaded or saved; emptied with the code
    bool XYButtonsShown = false;
    std::vector<std::string> Parameters;  // prototype parameters (Parameter placeholders)
    std::vector<std::string> Files;       // prototype files (FileRef placeholders)
    std::vector<std::string> MaskList;    // the patterns of Mask
    TFwrapper* HostForm() const { return host_.get(); }

    // ---- operations ----
    // The caption on the top line, also shown by the file label.
    void SetCaptionText(const std::string& text);
    int GetDimX() const;
    int GetDimY() const;
    void SetDimX(int value);
    void SetDimY(int value);
    void ShowXYButtons(bool show);
    TOKWCustomFrameSet* EditorFrameSet() const;
    void FocusEditor();
    // A new empty private hypertext; the editor is not re-shown.
    void Clear();
    // The code emptied: one empty paragraph of the code style, not modified,
    // no undo steps, and no file of its own (CurrentFile empty, "Save"
    // hidden), as for fresh code.
    void ClearCode();
    // Inserts text (code-page bytes, lines ended by CR LF, LF or CR) as code
    // at the caret; the panel counts as modified.
    void SetText(const std::string& text);
    // The code as plain text, its closing NUL byte included as the last character.
    void GetText(std::string& text);
    // Replace the code by a file / write the code to a file (atomically).
    // Both raise std::runtime_error with the message for the user when the
    // file cannot be read or written.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    // Replaces the code by a stored stream; nullptr or a damaged stream
    // gives an empty code. Never reports; the panel is not modified after.
    void LoadFromStream(const TMemoryStream* stream);
    // When the code was modified: the stream (made when null) holds the
    // stored form of the code, position at its end, and the result is its
    // size. Otherwise 0 and the stream is left as it is.
    int SaveToStream(std::unique_ptr<TMemoryStream>& stream);
    // Whether the code may be replaced by a file that `source` asks for.
    bool AllowChange(QObject* source);
    void SetParameters(const std::vector<std::string>& names);
    void SetFiles(const std::vector<std::string>& names);
    // A placeholder at the caret of the editor.
    void InsertPlaceholder(std::int32_t ref, std::uint8_t subtype);
    // A placeholder whose main block holds text and whose reference is index.
    void InsertListPlaceholder(const std::string& text, std::int32_t index, std::uint8_t subtype);
    // The pop-up list of Parameters (27) or Files (28) under the button; the
    // chosen entry is inserted.
    void PickFromList(std::uint8_t subtype, QWidget* button);
    // Re-chooses the reference, parameter or file of a placeholder.
    void PlaceholderProperties(TOKWoggetto* object);

    // ---- templates ----
    // Refills the template list ("None" first); with clearUnmodified an
    // unmodified code is emptied too.
    void RefreshTemplates(bool clearUnmodified = true);
    // The folder templates are saved to (made when missing), ending in "/".
    std::string TemplateFolder() const;
    // The folders templates are listed from, in order.
    std::vector<std::string> TemplateFolders() const;
    // The file of a listed template, "" when it is gone.
    std::string TemplatePath(const std::string& name) const;
    // The extension "&Save..." gives a file: Mask from its second character
    // up to the first ";" ("*.htm_txt;" gives ".htm_txt"); "" when that holds
    // a wildcard (the name is then kept as typed).
    std::string DefaultExtension() const;

signals:
    // A click on the caption line or the reference column.
    void Clicked();

private:
    friend class TFwrapper;
    bool ShowsPage() const;
    void EnsureCodePage();
    TOKWboxView* FocusedBox();
    void PasteText(const std::string& bytes);
    std::string SelectionToText();
    void ApplyKind();

    std::unique_ptr<TFwrapper> host_;
    TWrapperKind kind_ = wkNormal;
    std::string mask_ = "*.*;";
    std::string directory_;
    bool canInsObj_ = false, canInsDim_ = false, canInsText_ = false;
    TPanelNotify onSearchButton_;
    TOKWset* mainOKWset_ = nullptr;
};

// The pop-up list of a pick command: floats above the form, closes on a
// choice (double click, Enter, mouse release), on Escape and when it loses
// the activation.
class TFloatListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFloatListBox(QWidget* parent);
    bool Chosen = false;
    QPointer<QWidget> Opener;
    // Its height for that many entries: at most ten rows, plus 2 pixels.
    static int ListHeight(int rowHeight, int count);
    void CloseList(bool chosen);

signals:
    // The list was hidden, with or without a choice.
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

}  // namespace tavora
