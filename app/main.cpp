// Tavora's entry point. The main window is not built yet: for now the program
// shows a window that says which version this is and what it can do so far.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QString>

#include "foundation/CodePage.h"
#include "foundation/u3Const.h"
#include "foundation/u3Units.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/widgets/QtMessageResponder.h"

using namespace tavora;

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tavora");
    QApplication::setOrganizationName("KQ");

    Environment& env = CurrentEnvironment();
    env.pixelsPerInch = QApplication::primaryScreen() ? int(QApplication::primaryScreen()->logicalDotsPerInch()) : 96;
    ScreenPixelsPerInch = env.pixelsPerInch;
    QtMessageResponder boxes([cp = env.codePage](const std::string& bytes) { return ToUnicode(bytes, cp); });
    SetMessageResponder(&boxes);

    QLabel label(QStringLiteral("<h2>Tavora %1</h2><p>The editor's foundation is in place;"
                                " the main window comes next.</p>")
                     .arg(QString::fromLatin1(VersionText.data(), VersionText.size())));
    label.setMargin(24);
    label.setWindowTitle("Tavora");
    label.show();
    int rc = QApplication::exec();
    SetMessageResponder(nullptr);
    return rc;
}
