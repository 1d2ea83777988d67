// "Keywords": the hypertext's global keywords and those of the page being
// edited (up to 20 a page). A modeless tool window kept for the whole run:
// the main window hands it the working copy of the page whenever editing
// starts in a text box, and reloads it after a document is loaded.
//
// The page's keywords are edited straight in the working copy, which reaches
// the document when the editor commits the page; global keywords are the
// document's objects.
#pragma once

#include <cstdint>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace tavora {

class TOKWListView;
class TOKWset;
class TOKWtesto;

class TFKeywords : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFKeywords(QWidget* parent = nullptr);
    ~TFKeywords() override;

    // The working copy of the page being edited (nullptr: none).
    void SetPage(TOKWtesto* page);
    // After a load: every list again, no page, no filter keyword; the page
    // of the editor's active text box is shown.
    void Reload();
    TOKWtesto* Page() const;
    // The keyword index the pages list is filtered by (-2: none).
    std::int32_t FilterKeyword() const { return filter_; }

    // ---- handlers ----
    void ShowPageKeywords();
    void CancellaParolaChiaveClick();
    void OKWListViewKWClick();
    void CancellaKeyGlobClick();
    void AddKeyGloToPageClick();
    void NuovaParolaGlobaleClick();
    void CercaKeyClick();
    void CBListaPagClick();
    void OKWListViewPagClick();

    QListWidget* KeyList = nullptr;
    QPushButton *BCancellaParola = nullptr, *BNuova = nullptr, *BAggiungi = nullptr, *BCancellaGlob = nullptr,
                *BCerca = nullptr;
    TOKWListView* OKWListViewKW = nullptr;
    QCheckBox* CBListaPag = nullptr;
    TOKWListView* OKWListViewPag = nullptr;

protected:
    void Shown() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TOKWset* Set() const;
    void PageChanged();

    TOKWtesto* page_ = nullptr;
    // The page index the copy was handed for: a copy made later at the same
    // address for another page is not taken for it.
    std::int32_t pageIndex_ = -1;
    std::int32_t filter_ = -2;
};

}  // namespace tavora
