/*
 * Builds named push buttons, check boxes and the closing OK/Cancel row for windows. The overloads
 * that take a parent call the plain ones and then attach the result, and the PropOkCancel that
 * makes a row hands it to the one that fills it, so names and captions are set in one place.
 */
#include "foundation/controls/uDialogControls.h"
#include "platform/TextBytes.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>

namespace tavora {

QPushButton* PropButton(const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(FromUtf8(caption));
    b->setObjectName(name);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter would then
    // press it while it has the focus.
    b->setAutoDefault(false);
    if (hint) b->setToolTip(FromUtf8(hint));
    return b;
}

QPushButton* PropButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    QPushButton* b = PropButton(name, caption, hint);
    b->setParent(parent);
    return b;
}

void PropOkCancel(QWidget* owner, QBoxLayout* row, QPushButton*& ok, QPushButton*& cancel, const char* cancelCaption,
                  const char* okName, const char* cancelName) {
    ok = new QPushButton(QStringLiteral("&Ok"), owner);
    ok->setObjectName(okName);
    ok->setDefault(true);
    // Unlike the other buttons of a window, Cancel keeps the dialog's usual
    // habit: Enter while it has the focus cancels instead of pressing OK.
    cancel = new QPushButton(FromUtf8(cancelCaption), owner);
    cancel->setObjectName(cancelName);
    row->addWidget(ok);
    row->addWidget(cancel);
}

QHBoxLayout* PropOkCancel(QWidget* owner, QPushButton*& ok, QPushButton*& cancel, const char* cancelCaption,
                          const char* okName, const char* cancelName) {
    // The row has no parent yet, so the caller owns it until a layout takes it. The stretch goes
    // in first and pushes both buttons to the far end.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    PropOkCancel(owner, row, ok, cancel, cancelCaption, okName, cancelName);
    return row;
}

QCheckBox* PropCheck(const char* name, const char* caption) {
    auto* c = new QCheckBox(FromUtf8(caption));
    c->setObjectName(name);
    return c;
}

QCheckBox* PropCheck(QWidget* parent, const char* name, const char* caption) {
    QCheckBox* c = PropCheck(name, caption);
    c->setParent(parent);
    return c;
}

}  // namespace tavora
