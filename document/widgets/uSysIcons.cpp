#include "document/widgets/uSysIcons.h"

#include <QHash>

#include "platform/Desktop.h"

namespace tavora {

QIcon SystemIcon(int index) {
    if (index < 0 || index >= IconCount()) return {};
    // Theme look-ups are slow enough to matter in long lists.
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end()) {
        const QString name = IconName(index);
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) icon = QIcon::fromTheme(IconFallbackName(index));
        it = cache.insert(index, icon);
    }
    return *it;
}

}  // namespace tavora
