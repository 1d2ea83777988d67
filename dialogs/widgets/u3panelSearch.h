// The search of a window that owns a raw-HTML panel: the panel's search
// button, and F3 and F4 while the panel's sheet is shown, open the owner's
// own search window for that panel (made on first use, freed with the
// owner); while it is open F3 and F4 repeat its search instead.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "dialogs/widgets/u3trovaF.h"

class QWidget;

namespace tavora {

class TWrapperPanel;

class TPanelSearch : public QObject {
    Q_OBJECT
public:
    // sheetShown: whether the keys belong to the panel now (nullptr: always).
    TPanelSearch(QWidget* owner, TWrapperPanel* panel, std::function<bool()> sheetShown = nullptr);

    // The owner's next object, for a search that goes on through them.
    std::function<void(QObject* sender, bool& done)> OnContinue;
    // Asked before the window opens; false opens nothing (the album runs its
    // title search instead while nothing is selected).
    std::function<bool()> BeforeOpen;
    // Fills the window before it shows (the album hands its search text).
    std::function<void(TFcerca& window)> Prepare;

    // Opens the search window for the panel (unless resources are low).
    void Open();
    // F3 or F4 in the owner: true when the key was used.
    bool Key(int key);
    TFcerca* Window() const { return window_.data(); }

protected:
    // F3 and F4 (no Shift, Ctrl or Alt) typed anywhere in the owner while
    // the sheet is shown; other keys and other sheets pass on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* owner_;
    TWrapperPanel* panel_;
    std::function<bool()> sheetShown_;
    QPointer<TFcerca> window_;
};

}  // namespace tavora
