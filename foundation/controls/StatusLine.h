// A status line that never widens its window: a text longer than the room
// the line has wraps onto more lines, between words and, where one word (a
// long file name or address) is wider than the line, inside it. The text
// itself stays exactly as given (text() is what was set).
#pragma once

#include <QLabel>

class QTextLayout;

namespace tavora {

class TStatusLine : public QLabel {
public:
    explicit TStatusLine(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines no wider than `width`; the height they take.
    int LayOut(QTextLayout& layout, int width) const;
};

}  // namespace tavora
