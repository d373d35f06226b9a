#include "ui/TrayIcon.h"

// The icons live in this static library's resources; a static library's resources must be
// registered by hand, once, before the first use.
static void registerIconResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(fadewell_icons);
        return true;
    }();
    (void)registered;
}

namespace fadewell {

QString trayIconName(TrayImage image) {
    switch (image) {
        case TrayImage::enabled:
            return QStringLiteral("fadewell-tray-enabled");
        case TrayImage::muted:
            return QStringLiteral("fadewell-tray-muted");
        case TrayImage::disabled:
            return QStringLiteral("fadewell-tray-disabled");
        case TrayImage::disconnected:
            return QStringLiteral("fadewell-tray-disconnected");
    }
    return QStringLiteral("fadewell-tray-disabled");
}

namespace {

QIcon themedOrBundled(const QString& name) {
    registerIconResources();
    QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull() && !themed.availableSizes().isEmpty())
        return themed;
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

}  // namespace

QIcon trayIcon(TrayImage image) {
    return themedOrBundled(trayIconName(image));
}

QIcon applicationIcon() {
    return themedOrBundled(QStringLiteral("org.fadewell.Fadewell"));
}

}  // namespace fadewell
