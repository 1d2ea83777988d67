// The window-settings panel: edits one window-settings record (position,
// size, screen position, bars, full screen) and a window name. The
// special-link editor and the special objects dialog embed it.
//
// The record is the panel's value: SaveToStream builds it from the controls
// and writes it, LoadFromStream and LoadDefaults replace it and show it. A
// pair whose "Include" box is unticked is stored as "not given" and keeps the
// second number the panel held; its boxes keep what they showed.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "document/uDatiFin.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tavora {

class TMemoryStream;
class TRvSpinEdit;
class TStream;

class TDatiFinPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDatiFinPanel(QWidget* parent = nullptr);
    ~TDatiFinPanel() override;

    // The window name as it is stored: blanks, "<", "=", ">", "?", DEL and
    // control characters become "_". SetNome shows the text unchanged.
    std::string Nome() const;
    void SetNome(const std::string& name);

    // Builds the record from the controls and writes it as the stream's only
    // content; a null stream is made first. Result: the stream's size (22).
    std::int64_t SaveToStream(std::unique_ptr<TMemoryStream>& stream);
    // Reads the record from the start of the stream and shows it; null, or a
    // stream too short for a record, gives the defaults.
    void LoadFromStream(TStream* stream);
    void LoadDefaults();

    // The record as last loaded or saved.
    const TDatiFinRec& Record() const { return record_; }
    // The record the controls describe now (what SaveToStream would write).
    TDatiFinRec BuildRecord();

    // ---- controls ----
    QWidget* PanelFin = nullptr;
    QLineEdit* Enome = nullptr;
    QCheckBox *CBresiz = nullptr, *CBscroll = nullptr, *CBmenub = nullptr, *CBtoolb = nullptr, *CBlocat = nullptr,
              *CBfulls = nullptr, *CBdepen = nullptr, *CBstatu = nullptr;
    TRvSpinEdit *Eleft = nullptr, *Etop = nullptr, *Ewidth = nullptr, *Eheight = nullptr, *Ex = nullptr, *Ey = nullptr;
    QCheckBox *CBlt = nullptr, *CBwh = nullptr, *CBxy = nullptr;

private:
    void ShowRecord();
    TDatiFinRec record_;
};

}  // namespace tavora
