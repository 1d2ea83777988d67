/*
 * Lists the program's visible windows and shows or closes the chosen one. FillList takes a
 * snapshot at each show, and the buttons then work on that snapshot by row number. The list lines
 * and the Windows vector run in parallel, so a line must be added to or removed from both
 * together. Windows holds guarded pointers, because a listed window can be destroyed while the
 * dialog is open.
 */
#include "shell/u3finestre.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "dialogs/widgets/uPropertyControls.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/TextBytes.h"

namespace tavora {

// ---- The windows list -------------------------------------------------------

TFFinestre::TFFinestre(QWidget* parent) : TKeptDialog(parent, "FFinestre") {
    setWindowTitle("Windows");
    WindowList = new QListWidget(this);
    WindowList->setObjectName("WindowList");
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(FromUtf8(caption), this);
        b->setObjectName(name);
        // Without auto-default these buttons do not become the default one on getting the focus,
        // so Enter in the dialog does not close a window by surprise.
        b->setAutoDefault(false);
        return b;
    };
    Bchiudi = button("Bchiudi", "C&lose");
    BMostra = button("BMostra", "&Show");
    BchiudiTutto = button("BchiudiTutto", "Close &all");

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {BMostra, Bchiudi, BchiudiTutto}) side->addWidget(b);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(WindowList, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(PropOkCancel(this, BOk, BCancel));
    resize(380, 260);

    connect(BMostra, &QPushButton::clicked, this, &TFFinestre::BMostraClick);
    connect(WindowList, &QListWidget::itemDoubleClicked, this, [this] { BMostraClick(); });
    connect(Bchiudi, &QPushButton::clicked, this, &TFFinestre::BchiudiClick);
    connect(BchiudiTutto, &QPushButton::clicked, this, &TFFinestre::BchiudiTuttoClick);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "FFinestre");
}

TFFinestre::~TFFinestre() = default;

void TFFinestre::FillList() {
    WindowList->clear();
    Windows.clear();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        try {
            // Forms only: floating tool bars, menus and tips are windows of
            // the system but no windows of the program.
            const Qt::WindowType type = widget->windowType();
            if (type != Qt::Window && type != Qt::Dialog) continue;
            // The dialog itself and the main form are left out, so "Close all" can reach neither
            // of them.
            if (!widget->isVisible() || widget == this || widget->inherits("tavora::TMainForm")) continue;
            WindowList->addItem(widget->windowTitle());
            Windows.emplace_back(widget);
        } catch (...) {
            // A window that cannot tell its state is left out.
        }
    }
}

// takeItem hands the line over to the caller, which is why it is deleted here. The same row leaves
// Windows at once to keep the two in step.
void TFFinestre::RemoveLine(int row) {
    delete WindowList->takeItem(row);
    Windows.erase(Windows.begin() + row);
}

void TFFinestre::BMostraClick() {
    const int row = WindowList->currentRow();
    if (row < 0 || row >= int(Windows.size())) return;
    // The guarded pointer is null when the window has been destroyed since the list was filled;
    // then only the dialog comes forward.
    if (QWidget* window = Windows[std::size_t(row)].data()) {
        // A minimised window stays an icon under show(): it is restored.
        if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
    }
    // The dialog goes back on top of the window just shown, so the user can go on choosing.
    raise();
    activateWindow();
}

void TFFinestre::BchiudiClick() {
    const int row = WindowList->currentRow();
    if (row < 0 || row >= int(Windows.size())) return;
    // A window that refuses to close (its own question answered No) is
    // still there, and so is its line.
    QWidget* window = Windows[std::size_t(row)].data();
    if (window && !window->close()) return;
    RemoveLine(row);
}

// No line is removed inside the loop, so the row numbers hold while windows close. A window that
// refuses does not stop the others, and the dialog still ends with OK.
void TFFinestre::BchiudiTuttoClick() {
    for (int row = 0; row < int(Windows.size()); ++row) {
        try {
            if (QWidget* window = Windows[std::size_t(row)].data()) window->close();
        } catch (...) {
            // A window that throws loses its line and ends the run with the dialog still open;
            // pressing the button again goes on with the rest.
            RemoveLine(row);
            return;
        }
    }
    accept();
}

}  // namespace tavora
