// Labels and tool tips show the text they are given as written: a title, a
// file's name or a server's answer that looks like markup is neither drawn
// as markup nor made to load a picture of the disk. A label the program
// fills with its own markup on purpose keeps it.
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/controls/PlainLabels.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

bool HasRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

class PlainLabels : public ::testing::Test {
protected:
    void SetUp() override {
        InstallPlainLabels();
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(picture));
    }
    void TearDown() override { RemovePlainLabels(); }

    QTemporaryDir dir;
    const QString picture = dir.path() + "/red.png";
    // A page's title as a page may have it.
    const QString title = "T1 a < b <b>bold</b> &amp; <img src=\"" + picture + "\">";
};

TEST_F(PlainLabels, LabelsShowTheirTextAsWritten) {
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setText(title);
    // Given before and after the label is shown.
    QLabel before;
    before.setText(title);
    before.show();
    QLabel after;
    after.show();
    after.setText(title);
    for (QLabel* label : {&before, &after}) {
        EXPECT_EQ(label->text(), title);
        EXPECT_EQ(label->sizeHint(), plain.sizeHint());
        EXPECT_FALSE(HasRed(label->grab().toImage()));
    }
    // The program's own markup, said to be markup, is drawn as such.
    QLabel rich;
    rich.setTextFormat(Qt::RichText);
    rich.setText(title);
    rich.show();
    EXPECT_TRUE(HasRed(rich.grab().toImage()));
    EXPECT_LT(rich.sizeHint().width(), plain.sizeHint().width());
}

TEST_F(PlainLabels, ToolTipsShowTheirTextAsWritten) {
    QWidget widget;
    widget.resize(100, 100);
    widget.setToolTip(title);
    widget.show();
    const QPoint at(10, 10);
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    QLabel* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("qtooltip_label")) tip = qobject_cast<QLabel*>(w);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), title);
    EXPECT_FALSE(HasRed(tip->grab().toImage()));
}

}  // namespace
}  // namespace tavora
