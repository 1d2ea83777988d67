/*
 * Asks for the user's mail address and outgoing server and keeps both as program options. Showing
 * the dialog copies the stored options into the two fields, and Ok copies them back after a check
 * of the server. A server that fails the check leaves the dialog open with both options untouched.
 */
#include "shell/u3email.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/TextBytes.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Environment.h"
#include "publish/uRvThreads.h"

namespace tavora {

TFemail::TFemail(QWidget* parent) : TKeptDialog(parent, "Femail") {
    setWindowTitle("Email configuration");
    auto* layout = new QVBoxLayout(this);
    auto* serverLabel = new QLabel(
        "Outgoing mail server (SMTP) name, and its port after a colon when it is not 25 (for example "
        "smtp.example.com or smtp.example.com:587):",
        this);
    serverLabel->setWordWrap(true);
    Esmtp = new QLineEdit(this);
    Esmtp->setObjectName("Esmtp");
    auto* addressLabel = new QLabel("Your e-mail address (for example name@example.com):", this);
    Email = new QLineEdit(this);
    Email->setObjectName("Email");
    auto* setupNote = new QLabel(
        "This is a one-time setup you should do for sending emails. You can change this later in \"Tools >Email "
        "options\" or \"? >Email options\".",
        this);
    setupNote->setWordWrap(true);
    BOk = new QPushButton("&Ok", this);
    BOk->setObjectName("BOk");
    BOk->setDefault(true);
    for (QWidget* w :
         {static_cast<QWidget*>(serverLabel), static_cast<QWidget*>(Esmtp), static_cast<QWidget*>(addressLabel),
          static_cast<QWidget*>(Email), static_cast<QWidget*>(setupNote), static_cast<QWidget*>(BOk)})
        layout->addWidget(w);
    connect(BOk, &QPushButton::clicked, this, &TFemail::BOkClick);
    RestoreFormPlace(*this, ToUtf8(objectName()));
}

// Both fields are filled from the options here, not in the constructor, so text left over from a
// cancelled edit does not survive the next show.
void TFemail::Shown() {
    Email->setText(SettingText(ReadOptionString("email1")));
    Esmtp->setText(SettingText(ReadOptionString("smtp1")));
    Esmtp->setFocus();
}

void TFemail::BOkClick() {
    // A port that cannot be used is said now, not at the first mail.
    const std::string server = SettingBytes(Esmtp->text());
    // The split serves as a check only: host and port are dropped afterwards and the text is
    // stored as typed, so a later reader has to split it again. An empty server skips the check
    // and is stored empty.
    std::string host, error;
    std::uint16_t port = 25;
    if (!server.empty() && !SplitMailServer(server, host, port, error)) {
        ShowError(error);
        Esmtp->setFocus();
        return;
    }
    WriteOptionString("email1", SettingBytes(Email->text()));
    WriteOptionString("smtp1", SettingBytes(Esmtp->text()));
    accept();
}

}  // namespace tavora
