/*
 * Fills and shows the window that names the plug-in behind a link and can try out its link text.
 * ShowLinkPlugin works on one shared guarded pointer: a window still open is refilled and raised,
 * otherwise a new one is filled, run modally and deleted. Fill turns the link's main block into
 * two strings, which the labels show and BTestClick passes on.
 */
#include "dialogs/widgets/u3linkplugin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "document/uDocText.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWoggetto.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/KeptDialog.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// Plain text format matters here: the labels take strings out of the document, and QLabel would
// otherwise render anything that looks like markup.
QLabel* Bold(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

}  // namespace

TFlinkPlugin::TFlinkPlugin(QWidget* parent) : QDialog(parent) {
    setObjectName("FlinkPlugin");
    setWindowTitle("Link plugin...");
    auto* l1 = new QLabel("The behavior of this link depends from the plugin:", this);
    LabelPlugin = Bold(this, "LabelPlugin");
    auto* l2 = new QLabel("Link:", this);
    LabelLink = Bold(this, "LabelLink");
    BTest = new QPushButton("Test!", this);
    BTest->setObjectName("BTest");
    // Leaves Enter to the Ok button, so that the key cannot launch the link by accident.
    BTest->setAutoDefault(false);
    Bok = new QPushButton("&Ok", this);
    Bok->setObjectName("Bok");
    Bok->setDefault(true);
    connect(BTest, &QPushButton::clicked, this, &TFlinkPlugin::BTestClick);
    connect(Bok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(l1);
    layout->addWidget(LabelPlugin);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(l2);
    linkRow->addWidget(LabelLink, 1);
    linkRow->addWidget(BTest);
    layout->addLayout(linkRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bok);
    layout->addLayout(buttons);
    RestoreFormPlace(*this, "FlinkPlugin");
}

TFlinkPlugin::~TFlinkPlugin() = default;

// Ok, Escape and the title bar's close button all end here, so the place is stored whichever way
// the user leaves.
void TFlinkPlugin::done(int result) {
    StoreFormPlace(*this, "FlinkPlugin");
    QDialog::done(result);
}

bool TFlinkPlugin::Fill(TOKWoggetto& link) {
    if (!link.HasMainBlock()) return false;
    // The block is loaded on demand. Both early returns come before any member changes, so a
    // failed refill keeps the former texts.
    if (!link.MainBlock() && !link.LoadMainBlock()) return false;
    const TLinkPluginText text = TLinkPluginText::Parse(link.MainBlock()->Bytes());
    pluginName_ = text.PluginName;
    linkText_ = text.LinkCode();
    LabelPlugin->setText(ShownText(DialogHost().MainHypertext(), pluginName_));
    LabelLink->setText(ShownText(DialogHost().MainHypertext(), linkText_));
    return true;
}

void TFlinkPlugin::BTestClick() {
    if (!linkText_.empty()) DialogHost().TestLinkText(linkText_);
}

QPointer<TFlinkPlugin>& FlinkPlugin() {
    static QPointer<TFlinkPlugin> shared;
    return shared;
}

void ShowLinkPlugin(TOKWoggetto& link, QWidget* parent) {
    QPointer<TFlinkPlugin>& shared = FlinkPlugin();
    if (shared) {
        try {
            if (shared->Fill(link)) {
                shared->show();
                shared->raise();
            }
            // Also taken when Fill returns false: the open window then stays as it was and no
            // second one appears.
            return;
        } catch (...) {
            shared = nullptr;
        }
    }
    auto* window = new TFlinkPlugin(parent);
    // Published before the modal loop starts, so that a link followed meanwhile refills this
    // window.
    shared = window;
    try {
        if (window->Fill(link)) RunModal(*window);
    } catch (...) {
    }
    delete window;
    shared = nullptr;
}

}  // namespace tavora
