// The set-up wizard shown before the first FTP publication: the five values
// a hosting provider gives, made configuration 0 of the FTP configurations.
#pragma once

#include <QDialog>
#include <string>

#include "foundation/controls/ChildSignals.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavora {

class TFwizCollF : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFwizCollF(QWidget* parent = nullptr);

    QLineEdit *Eutente = nullptr, *Epass = nullptr, *Eserver = nullptr, *EBaseDir = nullptr, *Ewww = nullptr;
    QSpinBox* SEporta = nullptr;
    // Shown when no secret service can keep the password.
    QLabel* LabelPassReason = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr, *Bloadftp = nullptr;
    std::string TimeoutText = "60";

    // "Load...": fills the fields from a settings file (nothing is stored).
    void BloadftpClick();
    void LoadSettingsFile(const std::string& path);
    // "&Ok": with a user and a server, writes the configuration and closes
    // with OK; otherwise only beeps.
    void BOkClick();
};

}  // namespace tavora
