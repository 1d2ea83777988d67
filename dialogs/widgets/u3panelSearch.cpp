/*
 * Routes the panel's search button and the two unmodified function keys to one find window. An
 * event filter on the whole application catches the keys, Key decides between repeating the search
 * in the visible window and opening it, and Open makes the window once and reuses it afterwards.
 */
#include "dialogs/widgets/u3panelSearch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "dialogs/widgets/u3trovaF.h"
#include "dialogs/widgets/u3wrapper.h"
#include "foundation/u3Utils.h"

namespace tavora {

TPanelSearch::TPanelSearch(QWidget* owner, TWrapperPanel* panel, std::function<bool()> sheetShown)
    : QObject(owner), owner_(owner), panel_(panel), sheetShown_(std::move(sheetShown)) {
    panel_->SetOnSearchButton([this](QObject*) { Open(); });
    // Key presses go to whichever child has the focus, so a filter on the owner alone would miss
    // them.
    QCoreApplication::instance()->installEventFilter(this);
}

bool TPanelSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_F3 && key->key() != Qt::Key_F4) ||
        (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (static_cast<QWidget*>(watched)->window() != owner_) return false;
    return Key(key->key());
}

void TPanelSearch::Open() {
    if (LowResourcesStop(true)) return;
    if (BeforeOpen && !BeforeOpen()) return;
    if (!window_) {
        window_ = new TFcerca(owner_);
        window_->OwnerPanel = panel_;
    }
    // Set on each opening, so a handler the owner assigned after the window was made still takes
    // effect.
    window_->OnContinue = OnContinue;
    if (Prepare) Prepare(*window_);
    if (!window_->isVisible()) window_->show();
    window_->raise();
    window_->activateWindow();
}

bool TPanelSearch::Key(int key) {
    if (sheetShown_ && !sheetShown_()) return false;
    if (window_ && window_->isVisible()) {
        if (key == Qt::Key_F3)
            window_->KeyF3();
        else
            window_->KeyF4();
        return true;
    }
    Open();
    return true;
}

}  // namespace tavora
