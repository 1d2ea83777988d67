// Tavora's entry point. The main window is not built yet: for now the program
// shows a window that says which version this is and what it can do so far.
#include <QApplication>
#include <QLabel>
#include <QString>

#include "foundation/u3Const.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tavora");
    QApplication::setOrganizationName("KQ");
    QLabel label(QStringLiteral("<h2>Tavora %1</h2><p>The editor's foundation is in place;"
                                " the main window comes next.</p>")
                     .arg(QString::fromLatin1(tavora::VersionText.data(), tavora::VersionText.size())));
    label.setMargin(24);
    label.setWindowTitle("Tavora");
    label.show();
    return QApplication::exec();
}
