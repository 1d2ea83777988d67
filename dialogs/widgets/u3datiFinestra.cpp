/*
 * Builds the controls of a window-settings panel and moves values between them and one held
 * record. Loading, or asking for the defaults, replaces the held record and then redraws the
 * controls from it; saving runs the other way, from controls to record to stream. Edits in between
 * live in the controls alone, so the held record lags behind them until the next save. The window
 * name takes no part in this: it is read and set separately, converted through the main hypertext.
 */
#include "dialogs/widgets/u3datiFinestra.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/u3Utils.h"
#include "platform/Streams.h"
#include "document/uDocText.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// The record keeps 16-bit numbers; the boxes take no more, so what is shown
// is what is stored.
constexpr std::int32_t MinNumber = -32768;
constexpr std::int32_t MaxNumber = 32767;

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(FromUtf8(caption), parent);
    c->setObjectName(name);
    return c;
}

// The start value 0 matters: ShowRecord skips the boxes of a pair that is not given, so 0 is what
// they show until a record supplies numbers.
TRvSpinEdit* Number(QWidget* parent, const char* name) {
    auto* e = new TRvSpinEdit(parent);
    e->setObjectName(name);
    e->SetMinValue(MinNumber);
    e->SetMaxValue(MaxNumber);
    e->SetValue(0);
    return e;
}

// A box's number for the record: a text that is no number gives 0, a number
// beyond 16 bits the nearest 16-bit one, which the box then shows.
std::int16_t Stored(TRvSpinEdit* box) {
    bool ok = false;
    // Parsed in 64 bits so that a number too large for the record is still seen as a number: 40000
    // becomes 32767 and -40000 becomes -32768, where a bare cast to 16 bits would wrap.
    const qlonglong typed = box->text().trimmed().toLongLong(&ok);
    const std::int32_t value = !ok                 ? 0
                               : typed < MinNumber ? MinNumber
                               : typed > MaxNumber ? MaxNumber
                                                   : std::int32_t(typed);
    // A box is rewritten after clamping only; text that is no number stays on show while the
    // record takes 0.
    if (ok && value != typed) box->SetValue(value);
    return static_cast<std::int16_t>(value);
}

}  // namespace

TDatiFinPanel::TDatiFinPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("DatiFinPanel");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PanelFin = new QWidget(this);
    PanelFin->setObjectName("PanelFin");
    outer->addWidget(PanelFin);

    auto* grid = new QGridLayout(PanelFin);
    grid->setContentsMargins(4, 4, 4, 4);
    auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(FromUtf8(text), PanelFin);
        l->setObjectName(name);
        return l;
    };
    Enome = new QLineEdit(PanelFin);
    Enome->setObjectName("Enome");
    // Counts characters in the box, not the bytes Nome returns; a longer text given to SetNome is
    // cut here.
    Enome->setMaxLength(255);
    grid->addWidget(label("LabelName", "Name:"), 0, 0);
    grid->addWidget(Enome, 0, 1, 1, 5);

    grid->addWidget(label("LabelShow", "Show:"), 1, 0);
    CBresiz = Check(PanelFin, "CBresiz", "resizable");
    CBscroll = Check(PanelFin, "CBscroll", "with scroll bar");
    CBmenub = Check(PanelFin, "CBmenub", "menu");
    CBtoolb = Check(PanelFin, "CBtoolb", "buttons toolbar");
    CBlocat = Check(PanelFin, "CBlocat", "address bar");
    CBfulls = Check(PanelFin, "CBfulls", "full screen");
    CBdepen = Check(PanelFin, "CBdepen", "dependent");
    CBstatu = Check(PanelFin, "CBstatu", "status bar");
    QCheckBox* flags[] = {CBresiz, CBscroll, CBmenub, CBtoolb, CBlocat, CBfulls, CBdepen, CBstatu};
    // Two flags to a row, each two columns wide: index 5, the full screen box, lands in row 3,
    // column 3. The eight fill rows 1 to 4, which is why the number pairs start at row 5.
    for (int i = 0; i < 8; ++i) grid->addWidget(flags[i], 1 + i / 2, 1 + (i % 2) * 2, 1, 2);

    Eleft = Number(PanelFin, "Eleft");
    Etop = Number(PanelFin, "Etop");
    Ewidth = Number(PanelFin, "Ewidth");
    Eheight = Number(PanelFin, "Eheight");
    Ex = Number(PanelFin, "Ex");
    Ey = Number(PanelFin, "Ey");
    CBlt = Check(PanelFin, "CBlt", "Include");
    CBwh = Check(PanelFin, "CBwh", "Include");
    CBxy = Check(PanelFin, "CBxy", "Include");
    const struct {
        const char *first, *second;
        TRvSpinEdit *a, *b;
        QCheckBox* include;
    } pairs[] = {{"Left:", "Top:", Eleft, Etop, CBlt},
                 {"Width:", "Height:", Ewidth, Eheight, CBwh},
                 {"Screen X", "Screen Y", Ex, Ey, CBxy}};
    int row = 5;
    for (const auto& p : pairs) {
        grid->addWidget(label("", p.first), row, 0);
        grid->addWidget(p.a, row, 1);
        grid->addWidget(label("", p.second), row, 2);
        grid->addWidget(p.b, row, 3);
        grid->addWidget(p.include, row, 4);
        ++row;
    }
    grid->setRowStretch(row, 1);
    // Has to come last, since ShowRecord uses every check box and may use the number boxes.
    LoadDefaults();
}

TDatiFinPanel::~TDatiFinPanel() = default;

std::string TDatiFinPanel::Nome() const {
    // Converts to the document's bytes first, then replaces the unsafe ones; the box itself keeps
    // what was typed.
    return UnderscoreUnsafe(DocumentBytes(DialogHost().MainHypertext(), Enome->text()));
}

void TDatiFinPanel::SetNome(const std::string& name) { Enome->setText(ShownText(DialogHost().MainHypertext(), name)); }

// Not const because Stored may correct a box while reading it. The held record is left alone.
TDatiFinRec TDatiFinPanel::BuildRecord() {
    // Starting from the held record preserves the second number of an unticked pair: with a held
    // top of 50 and the position unticked, left becomes NotGiven and top stays 50.
    TDatiFinRec r = record_;
    if (CBlt->isChecked()) {
        r.left = Stored(Eleft);
        r.top = Stored(Etop);
    } else {
        r.left = TDatiFinRec::NotGiven;
    }
    if (CBwh->isChecked()) {
        r.width = Stored(Ewidth);
        r.height = Stored(Eheight);
    } else {
        r.width = TDatiFinRec::NotGiven;
    }
    if (CBxy->isChecked()) {
        r.screenX = Stored(Ex);
        r.screenY = Stored(Ey);
    } else {
        r.screenX = TDatiFinRec::NotGiven;
    }
    // Whatever a loaded record held in these two fields is dropped on saving.
    r.reserved12 = r.reserved14 = 0;
    r.dependent = CBdepen->isChecked();
    r.fullscreen = CBfulls->isChecked();
    r.location = CBlocat->isChecked();
    r.menubar = CBmenub->isChecked();
    r.resizable = CBresiz->isChecked();
    r.scrollbars = CBscroll->isChecked();
    r.status = CBstatu->isChecked();
    r.toolbar = CBtoolb->isChecked();
    return r;
}

std::int64_t TDatiFinPanel::SaveToStream(std::unique_ptr<TMemoryStream>& stream) {
    if (!stream) stream = std::make_unique<TMemoryStream>();
    // Stored before writing, so that Record() matches what goes to the stream.
    record_ = BuildRecord();
    return WriteDatiFin(*stream, record_);
}

void TDatiFinPanel::LoadFromStream(TStream* stream) {
    // Read into a fresh record, so nothing of the previous one survives a null or short stream.
    TDatiFinRec r;
    if (stream) ReadDatiFin(*stream, r);  // a short stream leaves the defaults
    record_ = r;
    ShowRecord();
}

void TDatiFinPanel::LoadDefaults() {
    record_ = TDatiFinRec{};
    ShowRecord();
}

void TDatiFinPanel::ShowRecord() {
    const TDatiFinRec& r = record_;
    CBlt->setChecked(r.HasPosition());
    // The boxes of a pair that is not given may therefore differ from the held record. Ticking
    // Include later stores what the boxes show, not the number the record kept.
    if (r.HasPosition()) {
        Eleft->SetValue(r.left);
        Etop->SetValue(r.top);
    }
    CBwh->setChecked(r.HasSize());
    if (r.HasSize()) {
        Ewidth->SetValue(r.width);
        Eheight->SetValue(r.height);
    }
    CBxy->setChecked(r.HasScreenPosition());
    if (r.HasScreenPosition()) {
        Ex->SetValue(r.screenX);
        Ey->SetValue(r.screenY);
    }
    CBdepen->setChecked(r.dependent);
    CBfulls->setChecked(r.fullscreen);
    CBlocat->setChecked(r.location);
    CBmenub->setChecked(r.menubar);
    CBresiz->setChecked(r.resizable);
    CBscroll->setChecked(r.scrollbars);
    CBstatu->setChecked(r.status);
    CBtoolb->setChecked(r.toolbar);
}

}  // namespace tavora
