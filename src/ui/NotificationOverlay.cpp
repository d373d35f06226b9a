/*
 * Turns each overlay request into an asynchronous Notify call to the session's notification
 * service. The level goes in as a percentage value hint, along with stacking hints. The id the
 * server returns is kept in lastId_ and sent as the replaces id of the next call, so successive
 * requests update one bubble instead of stacking new ones.
 */
#include "ui/NotificationOverlay.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <algorithm>

namespace fadewell {

NotificationOverlay::NotificationOverlay(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void NotificationOverlay::showImage(const OverlayRequest& request) {
    const bool muted = request.image == OverlayRequest::mutedSpeakerImage;
    // A zero total becomes 1 to avoid dividing by zero, and filled is capped at total, so percent
    // stays within 0..100; 7 of 20 segments gives 7*100/20 = 35.
    const std::uint32_t total = std::max<std::uint32_t>(request.totalSegments, 1);
    const int percent =
        static_cast<int>(std::min<std::uint32_t>(request.filledSegments, total) * 100 / total);

    QVariantMap hints;
    hints.insert(QStringLiteral("value"), QVariant::fromValue<qint32>(percent));
    hints.insert(QStringLiteral("x-canonical-private-synchronous"), QStringLiteral("fadewell"));
    hints.insert(QStringLiteral("x-dunst-stack-tag"), QStringLiteral("fadewell-volume"));
    hints.insert(QStringLiteral("transient"), true);

    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Argument order follows Notify: app name, replaces id, icon, summary, body, actions, hints,
    // expiry in milliseconds.
    notify << QStringLiteral("Fadewell") << lastId_
           << (muted ? QStringLiteral("audio-volume-muted") : QStringLiteral("audio-volume-high"))
           << (muted ? QStringLiteral("Muted") : QStringLiteral("Volume"))
           << (muted ? QStringLiteral("Muted") : QStringLiteral("%1%").arg(percent))
           << QStringList() << hints << static_cast<qint32>(request.msecUntilFade);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<quint32> reply = *finished;
                // A failed or invalid reply leaves lastId_ as it was.
                if (reply.isValid())
                    lastId_ = reply.value();
            });
}

}  // namespace fadewell
