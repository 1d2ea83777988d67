// The link-to-file window: what to do with a file a hypertext links to (open
// it, save a copy, run it with the program chosen for its extension), asked
// only when the link and the extension's setting leave it open.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "foundation/controls/ChildSignals.h"
#include "platform/Clock.h"

class QLabel;
class QPushButton;

namespace tavora {

class TOKWoggetto;

class TFFiles : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFFiles(QWidget* parent = nullptr);
    ~TFFiles() override;

    TOKWoggetto* LinkObject = nullptr;
    // Carries out the link's action; the window shows (modally) only when
    // the action is "ask".
    void Run();

    void BeseguiClick();
    void BsalvaClick();
    void BAnnullaClick();
    void BavanzateClick();

    // "A&dvanced...": the program options on their extensions tab.
    std::function<void()> OpenExtensionOptions;
    // Where the copy is saved; `fileName` holds the proposed name. The
    // default is the save dialog.
    std::function<bool(std::string& fileName)> ChooseSaveFile;

    QLabel* LabelFile = nullptr;
    QPushButton* Besegui = nullptr;
    QPushButton* Bsalva = nullptr;
    QPushButton* Bavanzate = nullptr;
    QPushButton* BCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::string ArchiveName() const;
    QString ArchiveText(const std::string& name) const;
    TClockTimerPtr front_;
};

}  // namespace tavora
