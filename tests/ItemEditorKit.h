#pragma once
// Reaching the editor an item view has open, for tests that type a caption.

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include "tests/TestMain.h"

namespace tavora::testkit {

// The line editor open in `view` now, or nullptr. An editor the view closed
// is hidden at once but deleted only later, and on a busy machine it may
// still hold the focus when the next one opens: neither the focus nor the
// first child tells the open one.
inline QLineEdit* OpenItemEditor(const QAbstractItemView& view) {
    QLineEdit* open = nullptr;
    for (QLineEdit* editor : view.findChildren<QLineEdit*>()) {
        if (editor->isHidden()) continue;
        if (open) return nullptr;  // two open: not the state a test expects
        open = editor;
    }
    return open;
}

// Types `text` into the open editor and confirms it with Return; whether an
// editor was open and was closed (the delegate commits through a queued
// call).
inline bool TypeIntoOpenEditor(QAbstractItemView& view, const QString& text) {
    QLineEdit* editor = OpenItemEditor(view);
    if (!editor) return false;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    WaitUntil([&] { return OpenItemEditor(view) == nullptr; });
    return OpenItemEditor(view) == nullptr;
}

}  // namespace tavora::testkit
