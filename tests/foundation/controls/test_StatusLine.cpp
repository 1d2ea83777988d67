#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/controls/StatusLine.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// A status line beside a button in a window of its own width: a long
// message, with words or with one long file name in it, leaves the window as
// wide as it was and takes more lines instead; the text stays as given.
TEST(StatusLine, ALongMessageWrapsInsteadOfWideningTheWindow) {
    const QString path = "/home/user/" + QString("very-long-folder-name/").repeated(12) + "file.txt";
    const QString texts[] = {
        "Error: Cannot write " + path + ": No space left on device",
        QString("The folder could not be entered again after the connection was lost ").repeated(6),
        path,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* line = new TStatusLine(&window);
        row->addWidget(line, 1);
        row->addWidget(new QPushButton("Close", &window));
        window.resize(400, 60);
        window.show();
        QApplication::processEvents();
        const int oneLine = line->heightForWidth(line->width());
        line->setText(text);
        QApplication::processEvents();
        EXPECT_EQ(window.width(), 400);
        EXPECT_LE(window.minimumSizeHint().width(), 400);
        EXPECT_EQ(line->text(), text);
        EXPECT_GT(line->heightForWidth(line->width()), 2 * oneLine);
        line->setText("Transfer OK");
        EXPECT_EQ(line->heightForWidth(line->width()), oneLine);
    }
}

}  // namespace
}  // namespace tavora
