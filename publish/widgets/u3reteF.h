// The server-extension window: publishes the current hypertext into a
// section (mode 0), fetches a published one to save or edit (mode 1),
// deletes published hypertexts, changes the password and keeps the named
// server configurations under "ondixnet". The password is typed for each
// use and never stored.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>

#include "foundation/controls/KeptDialog.h"
#include "publish/u3internet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace tavora {

class TOndix3ComboBox;
class TOndix3ListView;
class TOndix3TxRxBar;

class TFrete : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFrete(QWidget* parent = nullptr);
    ~TFrete() override;

    // Set by the caller before the dialog is shown.
    TOndixMode Mode = TOndixMode::Publish;
    enum Page { pagePublish = 0, pagePassword = 1, pageSettings = 2 };
    void SetActivePage(Page page);

    // ---- configurations ----
    void LoadConfiguration(int n);
    void SaveConfiguration(int n);
    void ApplyConfiguration();
    void CBconfigClick();
    void BnuovaClick();
    void BrinominaClick();
    void BsetClick();
    void BOkClick();
    // ---- sections and rights ----
    void PageChange();
    void TimerTick();
    void BReloadClick();
    void SectionChanged();
    void ListClick();
    // ---- commands ----
    bool TakePassword();
    void EnableControls(bool enabled);
    void BpubblicaClick();
    void BSalvaClick();
    void BeditaClick();
    void BchPassClick();

    // The most bytes Save takes from an answer that announces no length.
    std::int64_t DownloadLimit = 256ll * 1024 * 1024;

    int ConfigIndex = 0;
    int SectionIndex = 0;
    bool RightsLoaded = false;
    bool Loading = false;
    std::string ReceivedFile;

    QComboBox* CBconfig = nullptr;
    QLineEdit* Epass = nullptr;
    QLabel* EpassLabel = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TSpubblica = nullptr;
    QWidget* TSpass = nullptr;
    QWidget* TSconfig = nullptr;
    QLabel* Lindirizzo = nullptr;
    TOndix3ComboBox* Ondix3ComboBox1 = nullptr;
    TOndix3ListView* Ondix3ListView1 = nullptr;
    QToolButton* BReload = nullptr;
    QLabel* LabelIp = nullptr;
    QLabel* LabelSel = nullptr;
    QLabel* LabelPrendi = nullptr;
    QLabel* LabelQuotaCaption = nullptr;
    QLabel* LabelQuota = nullptr;
    QLabel* LabelLiberiCaption = nullptr;
    QLabel* LabelLiberi = nullptr;
    QPushButton* Bpubblica = nullptr;
    QPushButton* Bedita = nullptr;
    QPushButton* BSalva = nullptr;
    QLineEdit* Enuova = nullptr;
    QLineEdit* Enuova1 = nullptr;
    QPushButton* BchPass = nullptr;
    QLineEdit* Eserver = nullptr;
    QSpinBox* Setimeout = nullptr;
    QSpinBox* Seporta = nullptr;
    QLineEdit* EondixBaseDir = nullptr;
    QLineEdit* EOndixbasedir2 = nullptr;
    QLineEdit* EOndixUpCgi = nullptr;
    QLineEdit* EondixCGI = nullptr;
    QLineEdit* Eutente = nullptr;
    QPushButton* Bnuova = nullptr;
    QPushButton* Brinomina = nullptr;
    QPushButton* Bset = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;
    QLabel* LabelInfo = nullptr;
    TOndix3TxRxBar* RxBar = nullptr;
    QMenu* ListMenu = nullptr;
    QTimer* TimerGUR = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CanLeave();
    bool leaving_ = false;
    bool stopped_ = false;  // Stop was pressed during the running command
};

}  // namespace tavora
