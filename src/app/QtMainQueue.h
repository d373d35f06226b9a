#pragma once

#include <QObject>

#include "support/MainQueue.h"

namespace fadewell {

// The main queue on Qt's event loop: work posted from any thread runs on the thread that owns
// this object (the main thread), in posting order.
class QtMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
    }

  private:
    QObject context_;
};

}  // namespace fadewell
