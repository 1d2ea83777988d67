#include "platform/widgets/WindowLoss.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <cstdint>
#include <utility>

namespace tavora {

namespace {

// The X11 protocol's DestroyNotify event as XCB delivers it. Only the two
// fields read here are laid out; the wire format is fixed by the protocol.
constexpr std::uint8_t XDestroyNotify = 17;
struct XDestroyEvent {
    std::uint8_t responseType;  // with the top bit set, sent by another client
    std::uint8_t pad;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};

class TWindowLossFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    TWindowLossFilter(QWidget& window, std::function<void()> lost)
        : QObject(&window), window_(&window), lost_(std::move(lost)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TWindowLossFilter() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (told_ || !window_) return false;
        const WId id = window_->internalWinId();
        if (id == 0 || !IsNativeWindowDestroyed(eventType, message, id)) return false;
        told_ = true;
        // Not from within the platform's event handling: the owner may open
        // windows (a save question) or end the loop.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (lost_) lost_();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> lost_;
    bool told_ = false;
};

}  // namespace

bool IsNativeWindowDestroyed(const QByteArray& eventType, const void* message, WId window) {
    if (!message || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const XDestroyEvent*>(message);
    // Only the server's own notice counts: another client may send a made-up
    // one, which must not close the window.
    return event->responseType == XDestroyNotify && event->window == std::uint32_t(window);
}

void WatchNativeWindowLoss(QWidget& window, std::function<void()> lost) {
    new TWindowLossFilter(window, std::move(lost));
}

}  // namespace tavora
