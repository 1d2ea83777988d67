// Tavora's entry point: the application object, the look, the command-line
// step, the main window, the message loop and the end-of-run step.
//
// The steps that belong to the main window's part of the program (reading
// the command line, the end of the run, the start windows, the main window
// itself) come in through ProgramSteps, filled from shell/.
#include <QApplication>
#include <QScreen>
#include <QString>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "convert/uPageSetup.h"
#include "convert/widgets/uPasteConverters.h"
#include "convert/widgets/uPrinterDialogs.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWundo.h"
#include "document/widgets/uUndoBox.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWframeLayout.h"
#include "editor/widgets/uOKWsfondo.h"
#include "editor/widgets/uOKWvisu.h"
#include "document/uOKWpicture.h"
#include "foundation/uMessageText.h"
#include "foundation/uAImage.h"
#include "foundation/controls/XPColorExtra.h"
#include "foundation/u3Const.h"
#include "foundation/u3Units.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/QtMessageResponder.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/PlainLabels.h"
#include "foundation/controls/ScreenFit.h"
#include "publish/uFtpConfig.h"
#include "publish/widgets/u3ftpF.h"
#include "publish/widgets/u3wizCollF.h"
#include "publish/widgets/u3reteF.h"
#include "publish/uRvThreads.h"
#include "shell/uFormSenders.h"
#include "shell/uMainForm.h"
#include "shell/uPublishSeams.h"
#include "shell/uStartup.h"

using namespace tavora;

namespace {

// What a run asks of the main window's part of the program.
struct ProgramSteps {
    // Reads the first argument, sets the run-mode flags and runs the install
    // or uninstall step; false ends the run before any window.
    std::function<bool()> parseCommandLine = [] { return true; };
    // The last step of every run that got past the command line.
    std::function<void()> endOfRun = [] {};
    // Forgets the about and tips windows and the lazily made dialog windows
    // that the main window and the dialogs share, before the main window is made.
    std::function<void()> clearWindowReferences = [] {};
    // Shows the tips or the about window as splash before the main window.
    std::function<void()> showStartScreen = [] {};
    // The about window while it is shown as splash, else nullptr.
    std::function<QWidget*()> aboutWindow = [] { return nullptr; };
    // Frees the about and tips windows when they still exist.
    std::function<void()> freeStartWindows = [] {};
    // Makes the application's main window.
    std::function<std::unique_ptr<QWidget>()> createMainWindow;
    // Runs the message loop until the main window has closed, whatever
    // other windows are still open; a close it refuses (the save question
    // answered Cancel) leaves the run going.
    std::function<int(QWidget&)> runMainWindow = [](QWidget&) { return QApplication::exec(); };
    // Whether an exception that reached the entry point says that no
    // printer is installed.
    std::function<bool(const std::exception&)> isPrinterError = [](const std::exception&) { return false; };
};

int RunProgram(const ProgramSteps& steps) {
    if (!steps.parseCommandLine()) return 0;
    if (UninstallRun) {
        steps.endOfRun();
        return 0;
    }
    steps.clearWindowReferences();
    steps.showStartScreen();

    auto repaintSplash = [&steps] {
        if (QWidget* about = steps.aboutWindow()) about->repaint();
    };
    repaintSplash();
    std::unique_ptr<QWidget> mainWindow = steps.createMainWindow();
    repaintSplash();

    int rc = 0;
    if (mainWindow) {
        mainWindow->show();
        rc = steps.runMainWindow(*mainWindow);
    }
    steps.freeStartWindows();
    steps.endOfRun();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    // An exception that leaves an event handler is reported there, and the
    // run goes on with the open document.
    TGuardedApplication app(argc, argv);
    QApplication::setApplicationName("Tavora");
    QApplication::setOrganizationName("KQ");
    QApplication::setQuitOnLastWindowClosed(false);  // the main window decides

    Environment& env = CurrentEnvironment();
    env.pixelsPerInch = QApplication::primaryScreen() ? int(QApplication::primaryScreen()->logicalDotsPerInch()) : 96;
    ScreenPixelsPerInch = env.pixelsPerInch;
    DetectPaletteDisplay();
    // Messages quote the open document (page names, words, form data): its
    // bytes read in its code page, asked at each message.
    QtMessageResponder boxes([](const std::string& bytes) { return MessageText(bytes); });
    SetMessageResponder(&boxes);

    XPLookOn = true;
    // The undo drop-down clears the selection of the text box each step
    // returned before the next step runs.
    InstallUndoDropDown([](void* control) {
        if (auto* box = dynamic_cast<TOKWbox*>(static_cast<TObjectControl*>(control))) box->ClearSelection();
    });
    // A saved document carries the frameset HTML of its frame maps.
    InstallFrameMapHtmlWriter();
    // Page objects (images, form fields, buttons, media, floating frames)
    // show on pages as their own controls; forms in preview go to the desktop.
    InstallPageObjectFactory();
    // Posted and mailed forms go through the program's own senders.
    InstallFormSenders();
    // Copy and paste in text boxes go through the RTF and text converters.
    InstallPasteConverters();
    // The desktop's printers and the printer windows.
    InstallPrinterDialogs();
    // Every window keeps to its screen, also after it grows.
    InstallScreenFit();
    // Labels and tool tips show titles, names and answers as written, never
    // as markup.
    InstallPlainLabels();
    // Page backgrounds show the decoded pictures of their image objects.
    TOKWsfondo::SetPictureSource([](TOKWoggetto& image, QImage& picture, bool& opaque) {
        TOKWpicture* decoded = image.GetPicture();
        if (!decoded || decoded->Empty()) return false;
        const TGifImage* gif = decoded->Gif();
        picture = gif ? gif->FirstImage() : decoded->Image();
        opaque = decoded->IsOpaque();
        return !picture.isNull();
    });

    // The main window opens the publishing windows through these.
    PublishSeams().RunFtpDialog = [](TFtpMode mode, bool generic, QWidget* parent) {
        TFftp dialog(parent);
        dialog.Mode = mode;
        if (generic) dialog.SetGenericCaption();
        RunModal(dialog);
    };
    PublishSeams().RunOndixDialog = [](TOndixMode mode, int page, QWidget* parent) {
        TFrete dialog(parent);
        dialog.Mode = mode;
        dialog.SetActivePage(static_cast<TFrete::Page>(page));
        RunModal(dialog);
    };
    PublishSeams().ImportFtpSettings = [](const std::string& file, std::string& label) {
        return ImportFtpSettings(file, label);
    };
    PublishSeams().RunFtpPublishing = [](TFtpMode mode, const std::vector<TOKWoggetto*>& files,
                                         const std::vector<TOKWoggetto*>& written, QWidget* parent) {
        TFftp dialog(parent);
        dialog.Mode = mode;
        dialog.SetExportLists(files, written);
        RunModal(dialog);
    };
    PublishSeams().RunFtpWizard = [](QWidget*) {
        // The wizard belongs to the application, not to the main window.
        TFwizCollF wizard;
        return RunModal(wizard) == QDialog::Accepted;
    };

    ProgramSteps steps;
    steps.parseCommandLine = [] { return ParseCommandLine(); };
    steps.endOfRun = [] { EndOfRun(); };
    steps.showStartScreen = [] { ShowStartScreen(); };
    steps.aboutWindow = [] { return AboutWindow(); };
    steps.freeStartWindows = [] { FreeStartWindows(); };
    steps.createMainWindow = [] { return std::unique_ptr<QWidget>(new TMainForm); };
    steps.runMainWindow = [](QWidget& window) { return static_cast<TMainForm&>(window).RunUntilClosed(); };
#ifdef TAVORA_EXIT_WHEN_SHOWN
    // The start-up benchmark's build of this program: the process ends as
    // the main window is painted for the first time.
    steps.runMainWindow = [](QWidget& window) {
        struct FirstPaint : QObject {
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) std::_Exit(0);
                return false;
            }
        } firstPaint;
        window.installEventFilter(&firstPaint);
        return QApplication::exec();
    };
#endif

    int rc = 0;
    try {
        rc = RunProgram(steps);
    } catch (const std::exception& error) {
        if (steps.isPrinterError(error))
            ShowError(std::string(NoPrinterMessage) + " (" + error.what() + ")");
        else
            ShowError(error.what());
        rc = 1;
    }
    // Senders still waiting on the network end before the program does.
    StopSenderThreads();
    RemovePasteConverters();
    TOKWundoList::SetDropDownHandler({});
    SetMessageResponder(nullptr);
    return rc;
}
