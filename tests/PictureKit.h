#pragma once
// Pictures of windows that tests keep for people to look at. They all go to
// the one artifacts folder of the build (tests/ArtifactFolder.h).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>

#include "tests/ArtifactFolder.h"
#include "tests/TestMain.h"

namespace tavora::testkit {

// Waits until the window shows: exposed and, on a real display (Xvfb with a
// window manager), framed and made active by the window manager.
inline void WaitUntilShown(QWidget& window) {
    const bool onScreen = QGuiApplication::platformName() == QStringLiteral("xcb");
    WaitUntil([&] {
        const QWindow* handle = window.windowHandle();
        if (!handle || !handle->isExposed()) return false;
        return !onScreen || (window.isActiveWindow() && window.frameGeometry() != window.geometry());
    });
}

// The window as the user sees it (on a real display the screen's picture,
// frame and all; else the widget's own rendering), saved as `name` in the
// artifacts folder. Answers the picture, null when it could not be saved.
inline QPixmap SavePicture(QWidget& window, const QString& name) {
    QPixmap shot;
    if (QGuiApplication::platformName() == QStringLiteral("xcb") && window.screen()) {
        const QRect frame = window.frameGeometry();
        shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        shot = window.grab();
    }
    if (!shot.save(ArtifactFolder() + QLatin1Char('/') + name)) return {};
    return shot;
}

}  // namespace tavora::testkit
