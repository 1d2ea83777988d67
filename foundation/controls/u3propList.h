// The property grid of custom components: two columns (name, value) with an
// editor placed over the cell being edited.
//
// With Kind pgPropCreate it edits the definitions (names and kinds) of a
// component prototype; with pgPropEdit it edits the values of one use of it.
// Rows are sorted by lower-cased name; the blocks it reads and writes are
// those of u3propLoader.h.
#pragma once

#include <QColorDialog>
#include <QListWidget>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/controls/u3propLoader.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace tavora {

class TStream;
class TFColorComboBox;
class TFFontComboBox;

enum TRvPropListType { pgPropCreate, pgPropEdit };

class TRvPropList : public QListWidget {
    Q_OBJECT
public:
    // The handler may change the property (the chooser stores an object id
    // as its value).
    using TEditEvent = std::function<void(QObject* sender, TProp& prop)>;
    // nam is the value shown for a page, image or file property; the handler
    // puts the text to show into val.
    using TGetNameEvent = std::function<void(QObject* sender, const std::string& nam, std::string& val)>;

    explicit TRvPropList(QWidget* parent = nullptr);
    ~TRvPropList() override;

    TRvPropListType Kind() const { return kind_; }
    // On a change the properties are cleared.
    void SetKind(TRvPropListType kind);

    QColorDialog* LinkedColorDialog() const { return linkedColorDialog_; }
    void SetLinkedColorDialog(QColorDialog* dialog) { linkedColorDialog_ = dialog; }

    bool DisplayColorNames() const { return displayColorNames_; }
    void SetDisplayColorNames(bool value);

    TEditEvent OnEdit;
    TEditEvent OnShowObj;
    TGetNameEvent OnGetName;

    // Names and values are bytes of a hypertext; the grid shows and takes
    // Unicode and crosses only through these, which the window that owns it
    // makes from its hypertext. Without them, the open document's code page.
    using TShowBytes = std::function<QString(std::string_view bytes)>;
    using TStoreText = std::function<std::string(const QString& text, int& unmapped)>;
    // `codePage` names the page a refusal tells the user about.
    void SetTextCrossing(TShowBytes show, TStoreText store, std::function<int()> codePage = {});
    QString ShownText(std::string_view bytes) const;
    // False when a letter of the text has no byte in the hypertext.
    bool StoredText(const QString& text, std::string& bytes) const;

    void ClearProps();
    // pgPropCreate: a new String property "NewProperty" (made unique) with
    // its name editor open.
    void AddProp();
    void DeleteProp();
    // Reading stops at a stream with fewer than 4 bytes left, which then
    // changes nothing; the first row is selected and its editor opened.
    void LoadDefinitions(TStream& stream);
    void SaveDefinitions(TStream& stream);
    void LoadValues(TStream& stream);
    void SaveValues(TStream& stream);

    int PropCount() const { return count(); }
    TProp* PropAt(int row) const;
    // The row of the property with that name (case ignored); -1 when none.
    int RowOf(const std::string& name) const;

    // x of the line between the columns, in the viewport.
    int SplitPos() const { return split_; }
    // 0 names, 1 values.
    int ActiveColumn() const { return activeColumn_; }
    void SetActiveColumn(int column) { activeColumn_ = column == 0 ? 0 : 1; }

    virtual void DoEdit(TProp& prop);
    virtual void DoShowObj(TProp& prop);
    // OnGetName's answer, or "val." followed by the value.
    virtual std::string GetCaption(const std::string& value) const;

    // Places the editor of the selected row and cell, hiding the others.
    void ShowEditor(bool focus);
    void HideEditors();
    // The editor shown, or nullptr.
    QWidget* VisibleEditor() const;

    QLineEdit* TextEditor() const { return textEdit_; }
    QComboBox* KindEditor() const { return kindList_; }
    TFColorComboBox* ColorEditor() const { return colorList_; }
    TFFontComboBox* FontEditor() const { return fontList_; }
    QToolButton* EllipsisButton() const { return ellipsis_; }

    // A name made of letters, digits and "_" that starts with no digit.
    static std::string IdentifierOf(const std::string& text);
    // text (or "NewProperty" when empty) with the first number appended that
    // makes it differ from every row's name but except's.
    std::string MakeUniqueName(const std::string& text, const TProp* except = nullptr) const;

    void DrawRow(QPainter& painter, const QRect& rect, int row) const;
    int ItemHeight() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int AddRow(std::unique_ptr<TProp> prop);
    void SelectRow(int row);
    void IncorrectUsage();
    void CommitText();
    void Rename(TProp& prop, const std::string& typed);
    void CommitKind();
    void CommitColor();
    void CommitFont();
    void AskCustomColor();
    void EditObject();
    bool EditorKeys(QWidget* editor, QKeyEvent* key);
    void RefreshSplit(int from);

    TRvPropListType kind_ = pgPropCreate;
    QPointer<QColorDialog> linkedColorDialog_;
    bool displayColorNames_ = true;

    TFColorComboBox* colorList_;
    TFFontComboBox* fontList_;
    QComboBox* kindList_;
    QLineEdit* textEdit_;
    QToolButton* ellipsis_;

    bool dragging_ = false;
    int split_ = 0;
    int activeColumn_ = 1;
    // The property and column the open editor belongs to; commits go there
    // even when the selection has moved on.
    TProp* editProp_ = nullptr;
    int editColumn_ = 1;
    bool destroying_ = false;
    TShowBytes showBytes_;
    TStoreText storeText_;
    std::function<int()> codePage_;
};

}  // namespace tavora
