/*
 * Relays Controls announcements to the Qt signal changed, coalesced per event-loop turn: each
 * announcement adds its kind and key to a set, and the first one after a flush queues a single
 * flush that emits each distinct pair once.
 */
#include "ui/ControlsBridge.h"

#include <QMetaObject>

namespace fadewell {

ControlsBridge::ControlsBridge(Controls& controls, QObject* parent)
    : QObject(parent), controls_(controls) {
    qRegisterMetaType<fadewell::ControlsChange::What>();
    subscription_ = controls_.subscribe([this](const ControlsChange& change) {
        pending_.emplace(change.what, change.key);
        if (flushQueued_)
            return;
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &ControlsBridge::flush, Qt::QueuedConnection);
    });
}

void ControlsBridge::flush() {
    // Cleared and swapped out before emitting, so a change announced by a slot lands in a fresh
    // set and queues its own flush.
    flushQueued_ = false;
    auto pending = std::exchange(pending_, {});
    for (const auto& [what, key] : pending)
        emit changed(what, QString::fromStdString(key));
}

}  // namespace fadewell
