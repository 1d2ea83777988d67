/*
 * Hands submitted forms to the program's own senders. Both routes create a sender, keep its id and
 * pass that id to the progress display over the active window. Mail first needs a sender address
 * and a server from the options, and stops with a message if either is empty.
 */
#include "shell/uFormSenders.h"

#include <QApplication>
#include <QDialog>
#include <memory>

#include "foundation/controls/DialogsNew.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Streams.h"
#include "publish/uRvThreads.h"
#include "publish/widgets/uSendProgress.h"
#include "shell/u3email.h"

namespace tavora {

void TSenderFormSubmitter::Post(const std::string& url, const std::string& body) {
    // Without a completion the sender tells the address and the answer.
    const TSenderId sender = TRvWebThread::Create(url, std::make_unique<TMemoryStream>(body));
    ShowSendProgress(QApplication::activeWindow(), "Sending the form to " + url + "...", sender);
}

void TSenderFormSubmitter::SendMail(const std::string& to, const std::string& subject, const std::string& body,
                                    int codePage) {
    if (ReadOptionString("email1").empty()) {
        TFemail dialog(nullptr);
        RunModal(dialog);
    }
    // Read again because the dialog may have just stored it; a dialog closed without an address
    // ends at the message below. A missing server alone doesn't open the dialog.
    const std::string from = ReadOptionString("email1");
    const std::string server = ReadOptionString("smtp1");
    if (from.empty() || server.empty()) {
        ShowError(
            "The form was not sent: your e-mail address and the outgoing mail server are needed "
            "(Tools >Email options).");
        return;
    }
    // A mail that did not go says so, so the reader's data is not lost unseen.
    const TSenderId sender =
        TRvMailThread::Create(from, to, server, subject, body, codePage, nullptr, [to](const TSendOutcome& outcome) {
            // An empty error means success and shows nothing. The lambda holds its own copy of the
            // recipient, so it can outlive this call.
            if (!outcome.error.empty())
                ShowError((outcome.mayHaveArrived ? "The form may or may not have been sent by e-mail to "
                                                  : "The form could not be sent by e-mail to ") +
                          to + " [" + outcome.error + "]");
        });
    ShowSendProgress(QApplication::activeWindow(), "Sending the form by e-mail to " + to + "...", sender);
}

void InstallFormSenders() {
    // Static because SetFormSubmitter receives a bare pointer, which must stay valid after this
    // function returns.
    static TSenderFormSubmitter submitter;
    SetFormSubmitter(&submitter);
}

}  // namespace tavora
