#include "foundation/controls/PlainLabels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace tavora {

namespace {

class TPlainLabels : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every label is polished once before it is shown or measured; a
        // tool tip's label too, before its first text.
        if (event->type() != QEvent::Polish) return false;
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
        return false;
    }
};

QPointer<TPlainLabels>& Policy() {
    static QPointer<TPlainLabels> policy;
    return policy;
}

}  // namespace

void InstallPlainLabels() {
    if (Policy() || !qApp) return;
    Policy() = new TPlainLabels(qApp);
    qApp->installEventFilter(Policy());
}

void RemovePlainLabels() { delete Policy().data(); }

}  // namespace tavora
