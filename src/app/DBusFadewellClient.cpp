/*
 * Implements the Fadewell client over the Qt D-Bus session bus. send does the shared work: it
 * checks that the bus is connected and that Fadewell's service name is owned, builds a method call
 * to DBusService's object and interface, converts each argument, and blocks for the reply. call
 * turns the reply into text, and callForFlag requires exactly one boolean. waitForStateChange
 * connects once to the StateChanged signal, then runs Qt's event loop until the signal sets the
 * listener's flag or the timeout passes.
 */
#include "app/DBusFadewellClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QVariant>

#include "app/DBusService.h"

namespace fadewell {

namespace {

QVariant toVariant(const ClientArgument& argument) {
    return std::visit(
        [](const auto& value) -> QVariant {
            using T = std::decay_t<decltype(value)>;
            // Strings become QString so they travel as D-Bus strings, since QtDBus has no
            // marshalling for std::string. Other alternatives, such as bool or double, are wrapped
            // directly.
            if constexpr (std::is_same_v<T, std::string>) {
                return QString::fromStdString(value);
            } else {
                return QVariant::fromValue(value);
            }
        },
        argument);
}

}  // namespace

Result<QList<QVariant>> DBusFadewellClient::send(std::string_view method,
                                                 const std::vector<ClientArgument>& arguments) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Error{"no D-Bus session bus (is DBUS_SESSION_BUS_ADDRESS set?): " +
                     bus.lastError().message().toStdString()};
    }
    // Checking ownership first gives a clear "not running" message. A failed query is treated the
    // same as an unowned name.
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
    // Blocks for up to 10000 ms. A timeout or a remote failure arrives as an error message and is
    // returned as an Error.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return Error{reply.errorMessage().toStdString()};
    }
    return reply.arguments();
}

Result<std::string> DBusFadewellClient::call(std::string_view method,
                                             const std::vector<ClientArgument>& arguments) {
    auto reply = send(method, arguments);
    if (!reply) {
        return Error{reply.error()};
    }
    // An empty reply becomes an empty string. Otherwise only the first reply argument's string
    // form is used.
    if (reply.value().isEmpty()) {
        return std::string();
    }
    return reply.value().front().toString().toStdString();
}

Result<bool> DBusFadewellClient::callForFlag(std::string_view method,
                                             const std::vector<ClientArgument>& arguments) {
    auto reply = send(method, arguments);
    if (!reply) {
        return Error{reply.error()};
    }
    // Exactly one argument of type Bool is accepted. Anything else, including a string "true", is
    // an error.
    if (reply.value().size() != 1 || reply.value().front().typeId() != QMetaType::Bool) {
        return Error{"Fadewell answered " + std::string(method) +
                     " with something other than "
                     "true or false"};
    }
    return reply.value().front().toBool();
}

bool DBusFadewellClient::waitForStateChange(std::chrono::milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A failed connect leaves listening_ false, so the connection is tried again on the next call.
    if (!listening_) {
        listening_ = bus.connect(DBusService::serviceName, DBusService::objectPath,
                                 DBusService::interfaceName, QStringLiteral("StateChanged"),
                                 &listener_, SLOT(stateChanged()));
    }
    QDeadlineTimer deadline(timeout);
    while (!listener_.changed && !deadline.hasExpired()) {
        // WaitForMoreEvents sleeps until an event arrives or the remaining milliseconds run out,
        // so the loop does not busy-wait.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(deadline.remainingTime()));
    }
    const bool changed = listener_.changed;
    // The flag is cleared only here. A signal that arrived between two waits is still reported by
    // the next one, and each later wait needs a new signal.
    listener_.changed = false;
    return changed;
}

}  // namespace fadewell
