#include "shell/u3finestre.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"

namespace tavora {

// ---- Dialog services ------------------------------------------------------

TFrontCountdown::TFrontCountdown(QWidget* window, int milliseconds) : window_(window) {
    client_ = SharedTimer().NewClient();
    client_->SetInterval(milliseconds);
    client_->SetOnTimer([this](TRvSingleTimer* sender) {
        sender->SetEnabled(false);
        QWidget* window = window_.data();
        if (!window || !window->isVisible()) return;
        try {
            window->raise();
            window->activateWindow();
        } catch (...) {
            // Coming to the front is a courtesy; a failure changes nothing.
        }
    });
}

TFrontCountdown::~TFrontCountdown() {
    try {
        SharedTimer().FreeClient(client_);
    } catch (...) {
    }
}

void TFrontCountdown::Arm() { client_->SetEnabled(true); }

namespace {

std::string FormKey(const std::string& name) { return "forms\\" + name; }

std::function<void(QWidget*)>& DialogHelp() {
    static std::function<void(QWidget*)> help;
    return help;
}

}  // namespace

void RestoreFormPlace(QWidget& form, const std::string& name) {
    bool okLeft = false, okTop = false;
    const int left = QString::fromStdString(ReadProgramString(FormKey(name), "Left")).toInt(&okLeft);
    const int top = QString::fromStdString(ReadProgramString(FormKey(name), "Top")).toInt(&okTop);
    if (!okLeft || !okTop) return;
    // A place on a screen that is gone would hide the dialog.
    if (!QGuiApplication::screenAt(QPoint(left + 20, top + 20))) return;
    form.move(left, top);
}

void StoreFormPlace(const QWidget& form, const std::string& name) {
    WriteProgramString(FormKey(name), "Left", std::to_string(form.x()));
    WriteProgramString(FormKey(name), "Top", std::to_string(form.y()));
}

void SetDialogHelp(std::function<void(QWidget* dialog)> help) { DialogHelp() = std::move(help); }

void AskDialogHelp(QWidget* dialog) {
    if (DialogHelp()) DialogHelp()(dialog);
}

// ---- Kept dialogs --------------------------------------------------------------

TKeptDialog::TKeptDialog(QWidget* parent, const char* name) : QDialog(parent), Countdown(this) {
    setObjectName(name);
}

void TKeptDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    Shown();
    Countdown.Arm();
}

void TKeptDialog::done(int result) {
    StoreFormPlace(*this, objectName().toStdString());
    QDialog::done(result);
}

void TKeptDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        AskDialogHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- The windows list -------------------------------------------------------

TFFinestre::TFFinestre(QWidget* parent) : TKeptDialog(parent, "FFinestre") {
    setWindowTitle("Windows");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    Bchiudi = button("Bchiudi", "C&lose");
    BMostra = button("BMostra", "&Show");
    BchiudiTutto = button("BchiudiTutto", "Close &all");
    BOk = button("BOk", "&Ok");
    BAnnulla = button("BAnnulla", "&Cancel");

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {BMostra, Bchiudi, BchiudiTutto}) side->addWidget(b);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ListBox1, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BOk);
    bottom->addWidget(BAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    resize(380, 260);

    connect(BMostra, &QPushButton::clicked, this, &TFFinestre::BMostraClick);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { BMostraClick(); });
    connect(Bchiudi, &QPushButton::clicked, this, &TFFinestre::BchiudiClick);
    connect(BchiudiTutto, &QPushButton::clicked, this, &TFFinestre::BchiudiTuttoClick);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormPlace(*this, "FFinestre");
}

TFFinestre::~TFFinestre() = default;

void TFFinestre::FillList() {
    ListBox1->clear();
    Windows.clear();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        try {
            // Forms only: floating tool bars, menus and tips are windows of
            // the system but no windows of the program.
            const Qt::WindowType type = widget->windowType();
            if (type != Qt::Window && type != Qt::Dialog) continue;
            if (!widget->isVisible() || widget == this || widget->inherits("tavora::TMainForm")) continue;
            ListBox1->addItem(widget->windowTitle());
            Windows.emplace_back(widget);
        } catch (...) {
            // A window that cannot tell its state is left out.
        }
    }
}


void TFFinestre::RemoveLine(int row) {
    delete ListBox1->takeItem(row);
    Windows.erase(Windows.begin() + row);
}

void TFFinestre::BMostraClick() {
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= int(Windows.size())) return;
    if (QWidget* window = Windows[std::size_t(row)].data()) {
        window->show();
        window->raise();
    }
    raise();
    activateWindow();
}

void TFFinestre::BchiudiClick() {
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= int(Windows.size())) return;
    if (QWidget* window = Windows[std::size_t(row)].data()) window->close();
    RemoveLine(row);
}

void TFFinestre::BchiudiTuttoClick() {
    for (int row = 0; row < int(Windows.size()); ++row) {
        try {
            if (QWidget* window = Windows[std::size_t(row)].data()) window->close();
        } catch (...) {
            RemoveLine(row);
            return;
        }
    }
    accept();
}

}  // namespace tavora
