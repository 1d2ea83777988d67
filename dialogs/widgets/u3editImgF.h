// "Image edit": every run of an external program on a picture or a link goes
// through this window. It writes a work file, starts the program (the user's
// image editor, or an image, text, object or link plug-in), waits while the
// user may give up or take the result early, and reads the work file back:
// a changed picture, a new image for the caret or the image chooser, or the
// text of a link plug-in's special link.
//
// Work files are made in the open hypertext's temporary folder and only such
// files are ever deleted. Giving up the wait (Cancel, Apply, the close box)
// detaches the end event first, so nothing is imported afterwards and no
// event reaches a window that is gone.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/u3RunApp.h"
#include "foundation/controls/KeptDialog.h"

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace tavora {

class TOKWoggetto;

class TFeditImg : public QDialog {
    Q_OBJECT
public:
    explicit TFeditImg(QWidget* parent = nullptr);
    ~TFeditImg() override;

    // ---- set by the opener ----
    // 0 edit an image, 1 image plug-in, 2 text plug-in making a picture,
    // 3 object plug-in inserting at the caret, 4 object plug-in handing the
    // image back, 6 link plug-in.
    std::uint8_t Kind = 0;
    TOKWoggetto* PageImage = nullptr;         // Kinds 0 and 1
    TOKWoggetto* Image = nullptr;             // Kinds 0 and 1: the image it shows
    std::string ProgramPath;                  // Kinds 1 to 6
    std::string Parameters;                   // the fixed parameters, split like a command line
    std::vector<std::string> ExtraArguments;  // one argument each (the graphic text parameters)
    std::string PluginName;                   // Kind 6
    // Kind 6: the link to edit; after OK the edited or new link. A new one
    // belongs to the window until TakeLinkObject.
    TOKWoggetto* LinkObject = nullptr;
    // Kinds 2 to 4, after OK: the image handed back (Kind 2 and 3 only when
    // nothing could take it at the caret, or when HandBackImage is set).
    TOKWoggetto* ResultObject = nullptr;
    // Kind 2: the image goes to the opener (a form button's picture), never
    // to the caret.
    bool HandBackImage = false;

    // The link this window made (Kind 6), handed to the caller.
    std::unique_ptr<TOKWoggetto> TakeLinkObject();

    // ---- state, for the windows that open this one and tests ----
    const std::string& WorkFile() const { return workFile_; }
    bool Idle() const { return idle_; }
    bool Cancelled() const { return cancelled_; }
    // The edit choice: 0 this appearance, 1 everywhere.
    int EditChoice() const;
    void SetEditChoice(int choice);
    // How many imports ran (a test counts them).
    int ImportCount() const { return imports_; }

    // ---- handlers ----
    void BokClick();
    void BannullaClick();
    void BApplicaClick();
    void BopzioniClick();
    void AutoStart();

    // The options dialog on its extensions tab, installed by the main window.
    static void SetOptionsOpener(std::function<void(QWidget* parent)> opener);
    // Converting a ".bmp" a plug-in left instead of the picture asked for:
    // true with the converted file's name (the image-from-clipboard window
    // in plug-in mode, unless another converter is installed).
    using TBitmapConverter = std::function<bool(const std::string& bitmap, std::string& converted, QWidget* parent)>;
    static void SetBitmapConverter(TBitmapConverter converter);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void SetIdleControls(bool idle);
    bool PrepareWorkFile();
    void ProgramEnded();
    void ImportResult();
    bool ImportLink();
    bool ImportImage();
    void ProgramNotStartedHint(const std::string& file);
    void WatchWorkFile();
    void StopWatching();

    std::string WorkFileStamp() const;

    QGroupBox* RGedit_ = nullptr;
    QRadioButton* RBthis_ = nullptr;
    QRadioButton* RBall_ = nullptr;
    QPushButton* Bok_ = nullptr;
    QPushButton* Bannulla_ = nullptr;
    QPushButton* Bopzioni_ = nullptr;
    QPushButton* BApplica_ = nullptr;
    QLabel* LStato_ = nullptr;
    QLabel* Preview_ = nullptr;
    TFrontCountdown countdown_;

    std::string workFile_;
    std::string runningCaption_;
    std::string writtenStamp_;  // the work file as written, to see whether the program saved it
    TProcessInfo process_;
    TProcDoneThread* waitThread_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    std::unique_ptr<TOKWoggetto> ownedLink_;
    bool idle_ = true;
    bool cancelled_ = false;
    bool shown_ = false;
    int imports_ = 0;
    // The plug-in's exit status, -1 while unknown (still running or stopped).
    int exitStatus_ = -1;
};

}  // namespace tavora
