// The FTP window: publishing the exported site (the two publishing modes),
// moving files to and from a server (the transfer mode, "Transfer OKW
// hypertext via FTP") and keeping the named server configurations (every
// mode; the configurations mode shows only them).
//
// Everything it changes it stores itself: configurations under "ftpnet",
// passwords in the secret store (platform/SecretStore.h), never in the
// option store or a settings file.
#pragma once

#include <functional>

#include <QPointer>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/controls/KeptDialog.h"
#include "publish/uFtpConfig.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidgetItem;
class QWidget;

namespace tavora {

class TOKWListHtmlToTx;
class TOKWoggetto;
class TOKWtoHtml;
class TRvFileComboBox;
class TRvFileListView;
class TRvFTPComboBox;
class TRvFTPlistView;
class TRvFtpComm;
class TRvFtpTxRxBar;
class TRvSingleTimer;

class TFftp : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFftp(QWidget* parent = nullptr);
    ~TFftp() override;

    // Set by the caller before the dialog is shown.
    TFtpMode Mode = TFtpMode::PublishHypertext;
    // "Generic FTP": the window and the transfer page are captioned "FTP".
    void SetGenericCaption();
    // What the caller exported for the publishing modes: the objects whose data
    // files the pages need and the pages written (none: every page).
    void SetExportLists(const std::vector<TOKWoggetto*>& files, const std::vector<TOKWoggetto*>& written);

    int ConfigIndex = 0;
    bool ChangingConfig = true;
    std::int32_t ServerVersion = -1;
    bool StopRequested = false;
    bool TransferDone = false;

    // ---- frame ----
    void LoadConfiguration();
    void SaveConfiguration();
    // Gives the boxes' server, port, user, password and passive flag to the
    // client of the mode; true when any differs from what it had.
    bool ApplyToClient();
    // Before Reload and Publish: connects anew (as on opening) when the list
    // has no connection or the boxes changed; true when it did.
    bool ConnectFromBoxes();
    void BconnettiClick();
    void Disconnect();
    void ResetControls();
    bool CheckPassword();
    bool CheckPasswordTransfer();
    void ShowMainPage();
    // Asks before a running request is cut off; false keeps the window open.
    bool CanLeave();
    void BOkClick();
    void TabsChange();
    void StatusFromList(const std::string& text);
    void RxBarStopClick();

    // ---- configurations ----
    void CBconfigClick();
    void BnuovaClick();
    void BrinominaClick();
    void BsetClick();
    void BloadftpClick();
    void BsaveftpClick();
    void EBaseDirExit();

    // ---- the Publish page ----
    void BPubblicaClick();
    void BStopClick();
    void BscegliModificateClick();
    void BscegliTutteClick();
    void BscegliClick();
    void BopzClick();
    void BReloadClick();
    void ReadServerVersion();
    void RemoteFilesDirectoryChange();

    // ---- the transfer page ----
    void BPubblicaOKWClick();
    void BupLoadClick();
    void BdownloadClick();
    void LocalDeleteKey();
    void FilterComboBoxChange();
    void UpdateCount();

    // Controls (named as the window's design names them).
    QComboBox* CBconfig = nullptr;
    QLineEdit* Epass = nullptr;
    QLabel* EpassLabel = nullptr;
    QTabWidget* Tabs = nullptr;
    QWidget *TSpubblica = nullptr, *TSpubOKW = nullptr, *TSconfig = nullptr;
    QLabel* LabelStatus = nullptr;
    QPushButton *Berrors = nullptr, *BOk = nullptr, *BCancel = nullptr;
    TRvFtpTxRxBar *RxBar = nullptr, *HypRxBar = nullptr;

    TOKWListHtmlToTx* PageList = nullptr;
    TRvFTPlistView* RemoteFiles = nullptr;
    TRvFTPComboBox* RemoteFolderCombo = nullptr;
    QCheckBox* CBautoSelect = nullptr;
    QLabel *LabelVersion = nullptr, *LabelMainPage = nullptr, *LabelWww = nullptr;
    QPushButton *BPubblica = nullptr, *BscegliTutte = nullptr, *BscegliModificate = nullptr, *Bscegli = nullptr,
                *BStop = nullptr, *Bopz = nullptr, *BPluginHTML = nullptr, *BReload = nullptr, *BUp1 = nullptr,
                *BNewFolder1 = nullptr;

    TRvFileListView* LocalFiles = nullptr;
    TRvFileComboBox* LocalFolderCombo = nullptr;
    QComboBox* FilterComboBox = nullptr;
    QLabel* LabelNum = nullptr;
    TRvFTPlistView* HypRemoteFiles = nullptr;
    TRvFTPComboBox* HypRemoteFolderCombo = nullptr;
    QPushButton *BPubblicaOKW = nullptr, *Bdownload = nullptr, *BupLoad = nullptr, *BUp2 = nullptr,
                *BNewFolder2 = nullptr, *BReload2 = nullptr, *BLocalUp = nullptr, *BLocalReload = nullptr;

    QLineEdit *Eserver = nullptr, *Eutente = nullptr, *EBaseDir = nullptr, *Epass2 = nullptr, *Ewww = nullptr,
              *Escript = nullptr;
    QSpinBox *SEtimeout = nullptr, *SEporta = nullptr;
    QCheckBox *CBpass = nullptr, *CBpassive = nullptr, *CBscript = nullptr;
    QPlainTextEdit* Mscript = nullptr;
    QLabel* LabelPassReason = nullptr;
    QPushButton *Bnuova = nullptr, *Brinomina = nullptr, *Bset = nullptr, *Bloadftp = nullptr, *Bsaveftp = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TOKWtoHtml* Converter() const;
    void BuildPublishPage();
    void BuildTransferPage();
    void BuildConfigPage();
    void SetPagesForMode();
    // The status line at the end of a run: okText for a 2xx reply, what
    // stopped it for 0 (the user's Stop, or the reason the wrapper gives),
    // else the error.
    void FinalStatus(int reply, const char* okText, bool withMessage, TRvFtpComm* comm);
    // The list of the mode's page and its wrapper.
    TRvFTPlistView* RemoteList() const;
    TRvFtpComm* ModeComm() const;
    int PublishRows(const std::string& R, const std::string& I, bool& imagesFolderMade, std::int32_t version);
    // A shared-file row (style sheet, script, search page) whose local file
    // is the copy the server's version file records, and the listing still
    // shows at that size.
    bool SameOnServer(QTreeWidgetItem* row) const;
    // 1 fetched and written, 0 kept as it was at the user's word, -1 failed
    // (failure: why the local file could not be written, when that was it).
    int FetchToLocal(const std::string& remote, const std::string& target, int& reply, std::string& failure);
    // The outcome of a transfer run: the last reply, and what the status
    // line says when it is not the reply's own text.
    struct TRunOutcome {
        TRunOutcome() = default;
        TRunOutcome(int r, std::string s = {}, std::string w = {})
            : reply(r), said(std::move(s)), where(std::move(w)) {}
        int reply = -1;
        std::string said;
        // Which file a failure or a stop is about and what was done before
        // it ("fetching a.htm; 2 file(s) fetched before it"); added to the
        // line that says the failure.
        std::string where;
    };
    void RunPaneTransfer(const std::function<TRunOutcome(TRvFtpComm&)>& transfer);
    // Before a run: connects when needed, keeping the folder shown. False
    // (the user told) when the run must not go on: a new connection shows
    // another folder than the one the user chose the run for.
    bool ConnectKeepingFolder(TRvFTPlistView* list, const char* what);

    // The version file as read from the remote folder (empty when none was,
    // or it was read under its older name) and the file records it holds.
    std::string serverVersionText_;
    std::vector<TPublishedFile> serverFiles_;
    THeldVersions serverHeld_;
    // Of the running publication: the shared files sent, and every file
    // stored into the remote folder (relative name, size).
    std::vector<TPublishedFile> sentShared_;
    std::vector<std::pair<std::string, std::int64_t>> storedHere_;
    // The objects the running publication sent whole.
    std::set<std::int32_t> sentIds_;
    // What the folder holds, after a publication that sent sentIds_ and
    // writes `published` as its version, of the objects it did not send.
    THeldVersions HeldAfterPublishing(std::int32_t published) const;
    TRvSingleTimer* autoConnect_ = nullptr;
    // A publication or a transfer runs: nothing connects anew meanwhile.
    bool running_ = false;
    // The publication's transfer loop runs: Stop on the page lets the store
    // that runs end; before it, Stop ends the request at once.
    bool sending_ = false;
    bool leaving_ = false;
    bool saveOnDestroy_ = true;
};

}  // namespace tavora
