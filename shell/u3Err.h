// The report window: a modal list of text lines (for instance the files of
// the component library that could not be deleted, and who uses them). The
// caller sets the caption and the heading, fills the lines, runs it and
// frees it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "foundation/controls/ChildSignals.h"
#include "shell/u3finestre.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace tavora {

class TFErr : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFErr(QWidget* parent = nullptr);
    ~TFErr() override;

    QLabel* LabelHeading = nullptr;        // the heading
    QPlainTextEdit* ReportMemo = nullptr;  // the report lines, read-only
    QTextEdit* MemoPr = nullptr;           // an empty area behind the lines
    QPushButton* BOk = nullptr;            // "&Ok": Accepted
    QPushButton* BAnnullaC = nullptr;      // Rejected
    TFrontCountdown Countdown;

    // Replaces the report lines (text in the user's code page).
    void SetLines(const std::vector<std::string>& lines);
    std::vector<std::string> Lines() const;
    void BOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tavora
