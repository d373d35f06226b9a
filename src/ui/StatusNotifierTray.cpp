/*
 * Publishes the tray icon as a StatusNotifierItem object on a D-Bus connection and turns the
 * panel's calls into TrayIcon signals. StatusNotifierTray owns a StatusNotifierItemObject child:
 * the panel reads that object's properties and calls its scriptable slots. The tray's setImage and
 * setToolTip forward to the object, which emits NewIcon or NewToolTip so the panel reads the
 * properties again. show() exports the object, claims a bus name for this process and asks the
 * watcher to register it. A QDBusServiceWatcher repeats that request whenever the watcher service
 * registers anew.
 */
#include "ui/StatusNotifierTray.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>

namespace fadewell {

namespace {

// The path where show() exports the item and where the destructor removes it.
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* watcherPath = "/StatusNotifierWatcher";

// One image of the icon: width, height and ARGB32 pixels in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using IconPixmapList = QList<IconPixmap>;

// Goes over the wire as a structure of icon name, pixmap list, title and text, in the order used
// by its operators below.
struct ToolTip {
    QString iconName;
    IconPixmapList pixmaps;
    QString title;
    QString text;
};

}  // namespace
}  // namespace fadewell

// Q_DECLARE_METATYPE must be used outside any namespace, which is why both namespaces are closed
// here and reopened after.
Q_DECLARE_METATYPE(fadewell::IconPixmap)
Q_DECLARE_METATYPE(fadewell::ToolTip)

namespace fadewell {
namespace {

// Writes a (width, height, bytes) structure. The reading operator below must take the fields in
// the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

// Renders the icon at five sizes and skips any that come out null, so the list can hold fewer than
// five entries or none at all.
IconPixmapList pixmapsOf(const QIcon& icon) {
    IconPixmapList list;
    for (int size : {16, 22, 24, 32, 48}) {
        QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        IconPixmap pixmap{image.width(), image.height(), {}};
        // An ARGB32 row has no padding, so sizeInBytes equals width × height × 4 (1024 for 16 by
        // 16), which is exactly what the loop writes.
        pixmap.bytes.resize(static_cast<qsizetype>(image.sizeInBytes()));
        // ARGB32 in memory is host-endian; the protocol wants each pixel big-endian.
        auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                qToBigEndian<quint32>(line[x], out);
                out += 4;
            }
        }
        list.push_back(std::move(pixmap));
    }
    return list;
}

}  // namespace

// The object the panel talks to. Properties and methods keep the protocol's names.
class StatusNotifierItemObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(fadewell::IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(fadewell::IconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(fadewell::IconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(fadewell::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

  public:
    // Parented to the tray, so Qt deletes it along with the tray; `tray_` is used to emit the
    // tray's signals.
    explicit StatusNotifierItemObject(StatusNotifierTray& tray) : QObject(&tray), tray_(tray) {}

    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return QStringLiteral("fadewell"); }
    QString title() const { return QStringLiteral("Fadewell"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return {}; }
    // The theme name only when the desktop's theme has the icon; the pixmaps always.
    QString iconName() const { return themed_ ? trayIconName(image_) : QString(); }
    IconPixmapList iconPixmap() const { return pixmaps_; }
    QString emptyName() const { return {}; }
    IconPixmapList noPixmaps() const { return {}; }
    ToolTip toolTip() const { return ToolTip{iconName(), {}, title(), toolTipText_}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

    // The name check and the pixmaps are updated before the signals are emitted, so a panel that
    // rereads on NewIcon sees the new values.
    void setImage(TrayImage image) {
        image_ = image;
        themed_ = QIcon::hasThemeIcon(trayIconName(image));
        pixmaps_ = pixmapsOf(trayIcon(image));
        emit NewIcon();
        emit NewToolTip();
    }
    void setToolTipText(const QString& text) {
        // Identical text emits nothing, so repeated updates do not make the panel reread the
        // tooltip.
        if (text == toolTipText_)
            return;
        toolTipText_ = text;
        emit NewToolTip();
    }

  public slots:
    Q_SCRIPTABLE void Activate(int x, int y) {
        // A position of (0, 0) is reported as unknown. The modifiers are queried from the system
        // at the moment of the call.
        emit tray_.clicked(QPoint(x, y), x != 0 || y != 0,
                           QGuiApplication::queryKeyboardModifiers());
    }
    Q_SCRIPTABLE void SecondaryActivate(int, int) { emit tray_.middleClicked(); }
    // A right click does nothing: there is no menu.
    Q_SCRIPTABLE void ContextMenu(int, int) {}
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation) {
        // Only "horizontal", in any letter case, counts as horizontal; any other string, including
        // an empty one, is treated as vertical.
        emit tray_.scrolled(
            delta, orientation.compare(QStringLiteral("horizontal"), Qt::CaseInsensitive) == 0
                       ? Qt::Horizontal
                       : Qt::Vertical);
    }

  signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);

  private:
    StatusNotifierTray& tray_;
    // Starts as the disabled image; the tray's constructor calls setImage with the same value to
    // fill the pixmaps.
    TrayImage image_ = TrayImage::disabled;
    bool themed_ = false;
    IconPixmapList pixmaps_;
    QString toolTipText_;
};

// Returns false at the first failed step: no bus, no watcher name on it, or a failed or false
// property read.
bool StatusNotifierTray::hostAvailable(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(watcherService)).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(watcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    // Events keep flowing while waiting: the watcher may live in this very process (tests).
    QDBusReply<QVariant> reply = bus.call(get, QDBus::BlockWithGui, 2000);
    return reply.isValid() && reply.value().toBool();
}

// For process 4242 the service name is "org.kde.StatusNotifierItem-4242-1". watcher_ is declared
// after bus_, so bus_ is already initialised when watcher_ is built.
StatusNotifierTray::StatusNotifierTray(QDBusConnection bus, QObject* parent)
    : TrayIcon(parent),
      bus_(std::move(bus)),
      serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                       .arg(QCoreApplication::applicationPid())),
      watcher_(QString::fromLatin1(watcherService), bus_,
               QDBusServiceWatcher::WatchForRegistration) {
    // These types must be registered before the item is created and exported, so that its
    // IconPixmap and ToolTip properties can be marshalled.
    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<IconPixmapList>();
    qDBusRegisterMetaType<ToolTip>();
    item_ = new StatusNotifierItemObject(*this);
    item_->setImage(TrayImage::disabled);
    // A restarted panel forgets its items: register again with the new watcher.
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // Before show() nothing is exported, so a watcher that appears earlier is ignored; show()
        // registers itself.
        if (shown_)
            registerWithWatcher();
    });
}

StatusNotifierTray::~StatusNotifierTray() {
    // Only undoes what show() did; a tray that was never shown exported nothing.
    if (shown_) {
        bus_.unregisterObject(QString::fromLatin1(itemPath));
        bus_.unregisterService(serviceName_);
    }
}

void StatusNotifierTray::setImage(TrayImage image) {
    item_->setImage(image);
}

void StatusNotifierTray::setToolTip(const QString& text) {
    item_->setToolTipText(text);
}

void StatusNotifierTray::show() {
    // Repeat calls do nothing. Below, the object is exported and the name claimed before the
    // watcher is asked, so the item is reachable under serviceName_ by then.
    if (shown_)
        return;
    shown_ = true;
    bus_.registerObject(QString::fromLatin1(itemPath), item_,
                        QDBusConnection::ExportScriptableSlots |
                            QDBusConnection::ExportScriptableSignals |
                            QDBusConnection::ExportAllProperties);
    bus_.registerService(serviceName_);
    registerWithWatcher();
}

void StatusNotifierTray::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QString::fromLatin1(watcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    // The call is asynchronous, so show() does not wait for the panel. The pending watcher is
    // parented to the tray and deletes itself once finished.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const bool ok = !finished->isError();
                // The signal fires only on a change. A second success after a watcher restart
                // stays silent, while a failure after a success reports false.
                if (ok != registered_) {
                    registered_ = ok;
                    emit registeredChanged(ok);
                }
            });
}

}  // namespace fadewell

#include "StatusNotifierTray.moc"
