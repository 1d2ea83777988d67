// "Hypertext search - Link explorer": a modeless window over the open
// hypertext. The search tab lists every page that uses an object of a
// chosen kind; the explore tab lists, for the page the editor shows, the
// pages that refer to it and what it links to.
//
// The search tab works on the GUI thread in bounded steps (a few pages per
// turn of the event loop), so the window stays responsive and "&Stop" ends
// it; it ends as well when the document is replaced or the window closes.
//
// The explore tab's two lists are filled by two worker threads that read a
// copy of the hypertext taken on the GUI thread when the exploration starts,
// never the document the user edits. Each exploration has a generation:
// batches of an older one, or arriving after the window closed, are dropped,
// and the threads are joined before a new exploration starts and when the
// window closes. Results reach the window as queued calls carrying object
// ids; an id whose object was deleted meanwhile is left out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace tavora {

class TOKWListView;
class TOKWset;

class TFricerca : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFricerca(QWidget* parent = nullptr);
    // Stops the search and joins the workers.
    ~TFricerca() override;

    // The window closed: the main window frees it after the closing event
    // (it posts the request to itself). Without a handler nothing is freed.
    std::function<void(TFricerca* window)> OnDestroyRequest;

    // ---- state ----
    // A search of the search tab runs (the auto-save reminder waits).
    bool Busy() const { return busy_; }
    bool SearchOutOfDate() const { return outOfDate_[0]; }
    bool ExploreOutOfDate() const { return outOfDate_[1]; }
    // Explorations started so far; a batch carries the one it belongs to.
    std::uint64_t Generation() const { return generation_; }
    // Workers still running (not yet joined).
    bool WorkersRunning() const;

    // ---- controls ----
    QTabWidget* Tabs = nullptr;
    QWidget *TScerca = nullptr, *TSdiag = nullptr;
    QComboBox* CBtipoRic = nullptr;
    TOKWListView* OKWListViewOgg = nullptr;
    QPushButton *IniziaRicerca = nullptr, *BVaiAPag = nullptr, *BReload = nullptr, *Bcanc = nullptr;
    TOKWListView* OKWListViewTrov = nullptr;
    QPushButton *BInterrompi = nullptr, *BShow = nullptr;
    QProgressBar* Progress = nullptr;
    TOKWListView *OKWListViewDa = nullptr, *OKWListViewPer = nullptr;
    QLabel* Lcorrente = nullptr;
    QPushButton* BUpdate = nullptr;

    // ---- what the main window calls ----
    // After a document was loaded: both tabs are recomputed when next shown;
    // a search or exploration of the old document ends now.
    void MarkOutOfDate();
    void ShowSearchTab();
    void ShowExploreTab();

    // ---- commands ----
    // The update of the active tab (BReload, BUpdate).
    void UpdateActiveTab();
    void KindChosen(int index);
    void StartSearch();
    void StopSearch();
    // "Show page in editor" for the found list (or, with objects, the object list).
    void ShowFoundPage(TOKWListView* list);
    void DeleteSelection();
    void StartExplore();
    // Asks the workers to stop and joins them; what they sent so far still
    // arrives (and is dropped when a newer exploration started).
    void StopWorkers();
    // Waits for the workers to finish their walk (tests, benchmarks).
    void JoinWorkers();
    // Follows the selected entry of an explore list.
    void NavigateTo(TOKWListView* list);

    // Pages examined per step of the search tab.
    static constexpr int SearchStep = 25;

signals:
    // The search tab's run ended (finished or stopped).
    void SearchEnded();
    // A batch of the current exploration was added to a list.
    void BatchDelivered();

protected:
    void Shown() override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TOKWset* Set() const;
    void SearchTurn(std::uint64_t run);
    void FinishSearch();
    void DeliverReferring(std::uint64_t generation, const std::vector<std::int32_t>& ids);
    void DeliverOutgoing(std::uint64_t generation, const std::vector<std::int32_t>& ids);
    void TabChanged();

    bool busy_ = false;
    bool stop_ = true;
    bool closed_ = false;
    bool outOfDate_[2] = {true, true};
    std::int32_t searched_ = -1;
    std::int32_t nextPage_ = 0;
    std::uint64_t searchRun_ = 0;
    std::uint64_t generation_ = 0;
    std::int32_t exploredPage_ = -1;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::vector<std::thread> workers_;
    TFrontCountdown front_{this, 400};
};

// Closes every link explorer that is open (the object library does so when
// it comes up: it changes what the explorer lists).
void CloseLinkExplorers();

}  // namespace tavora
