// The controls that put the server-extension client on screen: the transfer
// bar that owns the client and shows a request while it runs, the list of
// sections the user may publish into, and the list of hypertexts published
// in the chosen section. List and combo reach the client through the bar.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

#include "foundation/controls/uflview.h"
#include "publish/u3internet.h"
#include "publish/widgets/uTransferBar.h"

namespace tavora {

class TOndix3ComboBox;
class TOndix3ListView;

class TOndix3TxRxBar : public TClientTransferBar<TOndix3Comm> {
    Q_OBJECT
public:
    explicit TOndix3TxRxBar(QWidget* parent = nullptr);

    QPointer<TOndix3ComboBox> LinkedOndixCombo;
    QPointer<TOndix3ListView> LinkedOndixList;

protected:
    void TransferProgress(std::int64_t& done, std::int64_t& total) const override;
    QString TransferText() const override;
    void AbortTransfer() override;
};

class TOndix3ListView : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { colTitle = 0, colSize = 1, colModified = 2, colVersion = 3 };
    explicit TOndix3ListView(QWidget* parent = nullptr);

    QPointer<TOndix3TxRxBar> LinkedOndixBar;
    bool RightMouseSelect = true;
    bool ReadOnly = false;
    std::string StatusText;
    std::function<void()> OnReload;
    std::function<void(QObject* sender, const std::string& text)> OnStatus;
    // The view's click handling (a click or a right-button selection).
    std::function<void()> OnItemClick;

    TFileSortType FileSortType() const { return sortType_; }
    void SetFileSortType(TFileSortType value);
    void Reload();
    void DeleteSelected();
    // Sorts by caption, size, extension or date (newest first); `reversed`
    // turns the order round.
    void SortItems(TFileSortType kind, bool reversed = false);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TOndix3Comm* Comm() const;
    TFileSortType sortType_ = fsType;
};

class TOndix3ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TOndix3ComboBox(QWidget* parent = nullptr);

    QPointer<TOndix3TxRxBar> LinkedOndixBar;
    std::function<void()> OnSezChange;
    int Chosen() const { return chosen_; }

    int LoadSections(int index = 0);
    void SelectSection(int index);
    // No sections and none chosen (the client dropped them).
    void Forget();

private:
    void UserChoice(int index);
    void UpdateIcons();
    int chosen_ = -1;
    bool updating_ = false;
};

// The order of two hypertext items by kind (see SortItems): <0, 0, >0.
int CompareOndixItems(const QTreeWidgetItem* a, const QTreeWidgetItem* b, TFileSortType kind, bool reversed = false);

}  // namespace tavora
