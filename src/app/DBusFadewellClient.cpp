#include "app/DBusFadewellClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariant>

#include "app/DBusService.h"

namespace fadewell {

namespace {

QVariant toVariant(const ClientArgument& argument) {
    return std::visit(
        [](const auto& value) -> QVariant {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return QString::fromStdString(value);
            } else {
                return QVariant::fromValue(value);
            }
        },
        argument);
}

}  // namespace

Result<std::string> DBusFadewellClient::call(std::string_view method,
                                             const std::vector<ClientArgument>& arguments) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Error{"no D-Bus session bus (is DBUS_SESSION_BUS_ADDRESS set?): " +
                     bus.lastError().message().toStdString()};
    }
    const auto registered = bus.interface()->isServiceRegistered(DBusService::serviceName);
    if (!registered.isValid() || !registered.value()) {
        return Error{"Fadewell is not running (nobody owns " +
                     std::string(DBusService::serviceName) + " on the session bus)"};
    }
    auto message = QDBusMessage::createMethodCall(
        DBusService::serviceName, DBusService::objectPath, DBusService::interfaceName,
        QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())));
    QList<QVariant> values;
    for (const auto& argument : arguments) {
        values.push_back(toVariant(argument));
    }
    message.setArguments(values);
    const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return Error{reply.errorMessage().toStdString()};
    }
    if (reply.arguments().isEmpty()) {
        return std::string();
    }
    return reply.arguments().front().toString().toStdString();
}

}  // namespace fadewell
