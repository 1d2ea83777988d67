#include "dialogs/widgets/u3commentiF.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3panelSearch.h"
#include "dialogs/widgets/u3wrapper.h"
#include "document/uOKWoggetto.h"
#include "editor/widgets/uOKWvisu.h"
#include "platform/Streams.h"

namespace tavora {

namespace {
constexpr std::uint8_t HtmlStatus = 11;
}

TFcommenti::TFcommenti(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "Fcommenti") {
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    TShtml = new QWidget(PageControl1);
    TShtml->setObjectName("TShtml");
    auto* sheet = new QVBoxLayout(TShtml);
    WrapperPanel1 = new TWrapperPanel(TShtml, measurer);
    WrapperPanel1->setObjectName("WrapperPanel1");
    sheet->addWidget(WrapperPanel1);
    PageControl1->addTab(TShtml, QStringLiteral("Html"));
    layout->addWidget(PageControl1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    BOk = new QPushButton(QStringLiteral("&Ok"), this);
    BOk->setObjectName("BOk");
    BOk->setDefault(true);
    BAnnulla = new QPushButton(QStringLiteral("&Cancel"), this);
    BAnnulla->setObjectName("BAnnulla");
    row->addWidget(BOk);
    row->addWidget(BAnnulla);
    layout->addLayout(row);
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    WrapperPanel1->SetCaptionText(
        "The HTML code will not be syntax checked. You can insert a reference to any object internal to the "
        "hypertext.");
    WrapperPanel1->SetMainOKWset(DialogHost().MainHypertext());
    WrapperPanel1->Confirm = true;
    WrapperPanel1->SetCanInsText(true);
    WrapperPanel1->SetMask("*.htm_txt;");
    WrapperPanel1->OnGetRif = [](QObject* sender, std::uint8_t kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    // The Html sheet's code search: its button, F3 and F4 on that sheet.
    new TPanelSearch(this, WrapperPanel1, [this] { return PageControl1->currentWidget() == TShtml; });
    resize(720, 480);
    RestoreFormPlace(*this, "Fcommenti");
}

TFcommenti::~TFcommenti() = default;

void TFcommenti::Shown() {
    setWindowTitle(QStringLiteral("Insert object"));
    const bool editing = SpecialObject && SpecialObject->Status() == HtmlStatus;
    if (editing) setWindowTitle(QStringLiteral("Modify Html/script"));
    WrapperPanel1->LoadFromStream(editing ? SpecialObject->SecondBlock() : nullptr);
    WrapperPanel1->FocusEditor();
}

void TFcommenti::BOkClick() {
    if (!SpecialObject) {
        auto* object = new TOKWoggetto;
        object->SetKind(shortObj);
        object->SetHypertext(DialogHost().MainHypertext());
        object->Release();
        object->InitNew();
        SpecialObject = object;
    } else if (auto* visual = dynamic_cast<TZadVisual*>(SpecialObject->Visual())) {
        try {
            visual->CreateBackup();
        } catch (...) {
            // The edit goes ahead without its undo step.
        }
    }
    SpecialObject->SetStatus(HtmlStatus);
    SpecialObject->DropMainBlock();
    std::unique_ptr<TMemoryStream> code;
    if (WrapperPanel1->SaveToStream(code) > 0) SpecialObject->SetSecondBlock(std::move(code));
    if (auto* visual = dynamic_cast<TZadVisual*>(SpecialObject->Visual())) visual->RefreshFromObject();
    accept();
}

}  // namespace tavora
