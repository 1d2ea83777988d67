// "Delete objects from internal archives": shows where each given object is
// used (a worker searches while the window is up) and deletes either all of
// them with every reference to them, or only those that seem unused.
//
// OK stops and waits for the search before anything is deleted; Cancel and
// closing stop it too, so no report reaches a window that is gone.
#pragma once

#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/uCancella.h"
#include "foundation/controls/KeptDialog.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace tavora {

class TOKWoggetto;

class TFCancella : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFCancella(QWidget* parent = nullptr);
    ~TFCancella() override;

    // True: OK deletes only the objects found unused; false: all of them
    // and every reference to them.
    bool UnusedOnly = true;
    // The objects to examine (their ids and names are kept).
    void SetObjects(const std::vector<TOKWoggetto*>& objects);

    // What the window shows, for its openers and tests.
    const std::vector<std::int32_t>& ObjectIds() const { return ids_; }
    std::vector<std::int32_t> UnusedIds() const;
    std::string ReportText() const;
    std::vector<std::string> SelectedLines() const;
    std::string SelectedTitle() const;
    bool Searching() const { return searching_; }

    void BOkClick();
    void BAnnullaClick();

protected:
    void Shown() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Report(const std::vector<std::string>& lines);
    void WriteReportLines();
    void SearchDone();
    void StopSearch();

    QTabWidget* tabs_ = nullptr;
    QTextEdit* report_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QProgressBar* progress2_ = nullptr;
    QLabel* modeLabel_ = nullptr;
    QListWidget* selected_ = nullptr;
    QPushButton* bok_ = nullptr;
    QPushButton* bannulla_ = nullptr;

    std::vector<std::int32_t> ids_;
    std::vector<std::int32_t> unused_;
    // Lines reported and not yet written into the report, and whether a
    // write of them is already on its way.
    QStringList pendingLines_;
    bool writeQueued_ = false;
    std::unique_ptr<TRvSearchThread> worker_;
    bool searching_ = false;
    bool listIsUnused_ = false;
};

}  // namespace tavora
