#include "app/DBusService.h"

namespace fadewell {

DBusService::DBusService(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

QString DBusService::GetStatus() const {
    return QString::fromStdString(handlers_.status());
}

}  // namespace fadewell
