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

#include "foundation/controls/ChildSignals.h"
#include "dialogs/u3RunApp.h"
#include "foundation/controls/KeptDialog.h"

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace tavora {

class TOKWoggetto;

// What the window runs and where the result goes (5 is not used).
enum class TExternalRunKind : std::uint8_t {
    EditImage = 0,             // the program for the image's file type; the user presses OK
    ImagePlugin = 1,           // an image plug-in on the image; the user presses OK
    TextPlugin = 2,            // a text plug-in making a picture; starts by itself
    ObjectPlugin = 3,          // an object plug-in: its picture goes in at the caret
    ObjectPluginHandBack = 4,  // an object plug-in: its picture goes back to the image chooser
    LinkPlugin = 6,            // a link plug-in: edits or makes a special link
};

class TFeditImg : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFeditImg(QWidget* parent = nullptr);
    ~TFeditImg() override;

    // ---- set by the opener ----
    TExternalRunKind Kind = TExternalRunKind::EditImage;
    TOKWoggetto* PageImage = nullptr;         // EditImage and ImagePlugin
    TOKWoggetto* Image = nullptr;             // EditImage and ImagePlugin: the image it shows
    std::string ProgramPath;                  // the plug-ins
    std::string Parameters;                   // the fixed parameters, split like a command line
    std::vector<std::string> ExtraArguments;  // one argument each (the graphic text parameters)
    std::string PluginName;                   // LinkPlugin
    // LinkPlugin: the link to edit; after OK the edited or new link. A new one
    // belongs to the window until TakeLinkObject.
    TOKWoggetto* LinkObject = nullptr;
    // Text and object plug-ins, after OK: the image handed back (TextPlugin
    // and ObjectPlugin only when nothing could take it at the caret, or when
    // HandBackImage is set).
    TOKWoggetto* ResultObject = nullptr;
    // TextPlugin: the image goes to the opener (a form button's picture), never
    // to the caret.
    bool HandBackImage = false;

    // The link this window made (LinkPlugin), handed to the caller.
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
