// The publishing commands of the main window that only open the FTP window,
// and the import of FTP settings files.
#include <QAction>
#include <cstdio>

#include "document/uOKWset.h"
#include "foundation/uMsgDir.h"
#include "shell/uMainForm.h"
#include "shell/uPublishSeams.h"

namespace tavora {

namespace {
constexpr const char* fFtpDialog = "ftpdialog";
}  // namespace

TPublishSeams& PublishSeams() {
    static TPublishSeams seams;
    return seams;
}

void TMainForm::ConnectPublishCommands() {
    const struct {
        const char* name;
        int mode;
        bool generic;
    } commands[] = {{"PublishGenericFtp", 2, true}, {"PublishSetup", 3, false}};
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", QString::fromLatin1(fFtpDialog));
        const int mode = c.mode;
        const bool generic = c.generic;
        connect(action, &QAction::triggered, this, [this, mode, generic] {
            RunCommand([this, mode, generic] {
                if (PublishSeams().RunFtpDialog) PublishSeams().RunFtpDialog(mode, generic, this);
            });
        });
    }
    SetFeatureBuilt(fFtpDialog);
}

void TMainForm::ImportFtpConfiguration(const std::string& fileName, const std::string& extension) {
    if (extension != ".ftpc" || !PublishSeams().ImportFtpSettings) return;
    const bool readyBefore = Ready;
    Ready = false;
    std::string label;
    if (!PublishSeams().ImportFtpSettings(fileName, label)) {
        ShowError("Cannot read the FTP settings file " + fileName);
    } else {
        ShowInfo("FTP configuration \"" + label + "\" added");
        // The file holds the password in clear: offer to remove it, never
        // remove it unasked.
        if (AskYesNo("Delete the FTP settings file " + fileName + " now?") == idYes &&
            std::remove(fileName.c_str()) != 0)
            ShowError("Cannot delete " + fileName);
    }
    Ready = readyBefore;
    if (mainOKWset_->OKWFileName.empty() && FileName == "Untitled") ChooseStartDocument();
}

}  // namespace tavora
