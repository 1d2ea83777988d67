/*
 * Builds the set-up form, fills it with the values already stored for configuration 0, and turns
 * what the user leaves in the fields into one TWizardValues record. The fields are the working
 * copy: loading a settings file changes only them and TimeoutText, and storing waits for BOkClick.
 * The time-out has no field, so it travels beside the form in TimeoutText. Ignore rejects the
 * dialog without writing anything.
 */
#include "publish/widgets/u3wizCollF.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdlib>
#include <map>

#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"
#include "platform/SecretStore.h"
#include "publish/uFtpConfig.h"
#include "foundation/controls/uDialogControls.h"

namespace tavora {

namespace {}  // namespace

TFwizCollF::TFwizCollF(QWidget* parent) : QDialog(parent) {
    setObjectName("FwizCollF");
    setWindowTitle("Internet publishing set-up");
    auto* main = new QVBoxLayout(this);
    main->addWidget(
        new QLabel("The program has detected that Internet publishing settings are yet undefined.\n"
                   "Please fill this form with proper parameters, as given by your Internet provider, then press OK.\n"
                   "Press Ignore to see this window at the next start of the application.",
                   this));
    auto* form = new QFormLayout;
    // Each text field is made here, so all share the 79-character limit; QLineEdit also cuts
    // longer text set by code, whether from the store or a settings file.
    const auto edit = [&](const char* label, const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(79);
        form->addRow(FromUtf8(label), e);
        return e;
    };
    Eutente = edit("(1) User Id:", "Eutente");
    Epass = edit("(2) Password:", "Epass");
    Epass->setEchoMode(QLineEdit::Password);
    LabelPassReason = new QLabel(this);
    LabelPassReason->setObjectName("LabelPassReason");
    LabelPassReason->setWordWrap(true);
    form->addRow(QString(), LabelPassReason);
    Eserver = edit("(3) FTP server:", "Eserver");
    SEporta = new QSpinBox(this);
    SEporta->setObjectName("SEporta");
    SEporta->setRange(1, 65535);
    SEporta->setValue(21);
    form->addRow("Port:", SEporta);
    EBaseDir = edit("(4) Initial remote folder:", "EBaseDir");
    Ewww = edit("(5) WWW path:", "Ewww");
    main->addLayout(form);
    main->addWidget(new QLabel("You can change these parameters later with Publish - Internet - FTP - Setup...", this));
    auto* buttons = new QHBoxLayout;
    Bloadftp = new QPushButton("Load...", this);
    buttons->addWidget(Bloadftp);
    buttons->addStretch();
    // BOk and BCancel are null until this call, so the connections below must come after it.
    PropOkCancel(this, buttons, BOk, BCancel, "&Ignore");
    main->addLayout(buttons);
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Bloadftp, &QPushButton::clicked, this, [this] { BloadftpClick(); });

    // The values stored so far (the password never was in the option store).
    const std::string key = FtpConfigKey(0);
    Eutente->setText(FromUtf8(ReadProgramString(key, "user")));
    Epass->setText(FromUtf8(ReadFtpPassword(0)));
    Eserver->setText(FromUtf8(ReadProgramString(key, "server")));
    const std::string base = ReadProgramString(key, "BaseDir");
    // An empty stored folder shows as the server root, and an empty WWW path as the bare scheme
    // for the user to complete.
    EBaseDir->setText(FromUtf8(base.empty() ? "/" : base));
    const std::string www = ReadProgramString(key, "www");
    Ewww->setText(FromUtf8(www.empty() ? "http://" : www));
    // atoi gives 0 for an empty or non-numeric text, which fails the range test and leaves the 21
    // set above; a stored "2121" replaces it.
    const int port = std::atoi(ReadProgramString(key, "port").c_str());
    if (port > 0 && port <= 65535) SEporta->setValue(port);
    // The wizard has no time-out field: the stored one is kept as it is.
    const std::string timeout = ReadProgramString(key, "timeout");
    if (!timeout.empty()) TimeoutText = timeout;
    std::string reason;
    if (!SecretStore().Available(&reason)) {
        LabelPassReason->setText(FromUtf8(
            "The password is not stored: it is asked for when publishing and kept while the program runs.\n" + reason));
    } else {
        LabelPassReason->hide();
    }
    CenterDialogWindow(this);
}

void TFwizCollF::BloadftpClick() {
    TRvOpenDialog open;
    open.Filter = "FTP settings (*.txt;*.ftpc)|*.txt;*.ftpc";
    open.Options = Opt(ofHideReadOnly) | Opt(ofFileMustExist);
    open.OwnerControl = this;
    if (open.Execute()) LoadSettingsFile(open.FileName);
}

void TFwizCollF::LoadSettingsFile(const std::string& path) {
    std::map<std::string, std::string> v;
    // A file that cannot be read leaves every field and TimeoutText as they were.
    if (!ReadFtpSettingsFile(path, v)) return;
    Eserver->setText(FromUtf8(SettingsValue(v, "ftpserver", "")));
    // Unlike the constructor, which keeps the current value when none is stored, this overwrites
    // the time-out along with the fields, so nothing of the earlier settings is mixed with those
    // of the file.
    TimeoutText = SettingsValue(v, "timeout", "60");
    const int port = std::atoi(SettingsValue(v, "port", "21").c_str());
    // The box may already hold another port, so a bad value sets 21 explicitly: "70000" gives 21,
    // where the spin box alone would clamp it to 65535.
    SEporta->setValue(port > 0 && port <= 65535 ? port : 21);
    EBaseDir->setText(FromUtf8(SettingsValue(v, "initial-remote-folder", "/")));
    Eutente->setText(FromUtf8(SettingsValue(v, "username", "")));
    Epass->setText(FromUtf8(SettingsValue(v, "password", "")));
    Ewww->setText(FromUtf8(SettingsValue(v, "www-url-label", DefaultWwwLabel)));
}

void TFwizCollF::BOkClick() {
    // Only the user and the server are required; an empty password, folder or WWW path passes. The
    // dialog stays open with its fields intact.
    if (Eutente->text().isEmpty() || Eserver->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    TWizardValues w;
    w.user = ToUtf8(Eutente->text());
    w.password = ToUtf8(Epass->text());
    w.server = ToUtf8(Eserver->text());
    w.baseDir = ToUtf8(EBaseDir->text());
    w.www = ToUtf8(Ewww->text());
    w.timeout = TimeoutText;
    // The spin box keeps the port within 1 to 65535, so it needs no check here.
    w.port = std::to_string(SEporta->value());
    WriteWizardConfiguration(w);
    accept();
}

}  // namespace tavora
