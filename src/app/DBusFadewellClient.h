#pragma once

#include <QDBusMessage>
#include <QObject>

#include "app/FadewellClient.h"

namespace fadewell {

// Hears the service's StateChanged signal for the client.
class StateChangeListener final : public QObject {
    Q_OBJECT
  public:
    bool changed = false;

  public slots:
    void stateChanged() { changed = true; }
};

// Calls the running Fadewell's scripting interface on the session bus.
class DBusFadewellClient final : public FadewellClient {
  public:
    Result<std::string> call(std::string_view method,
                             const std::vector<ClientArgument>& arguments) override;
    Result<bool> callForFlag(std::string_view method,
                             const std::vector<ClientArgument>& arguments) override;
    bool waitForStateChange(std::chrono::milliseconds timeout) override;

  private:
    // The reply's arguments, or why there is none.
    Result<QList<QVariant>> send(std::string_view method,
                                 const std::vector<ClientArgument>& arguments);

    StateChangeListener listener_;
    bool listening_ = false;
};

}  // namespace fadewell
