#include "app/DBusService.h"

namespace fadewell {

DBusService::DBusService(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

QString DBusService::GetStatus() const {
    return QString::fromStdString(handlers_.status());
}

void DBusService::ScanPlugins() {
    handlers_.scanPlugins();
}

void DBusService::ArrangeAAXPlugins(bool arrange) {
    handlers_.arrangeAAXPlugins(arrange);
}

void DBusService::ArrangeLogicPlugins(bool arrange) {
    handlers_.arrangeLogicPlugins(arrange);
}

void DBusService::CheckForUpdate() {
    handlers_.checkForUpdate();
}

bool DBusService::OpenUpdateDownload() {
    return handlers_.openUpdateDownload();
}

}  // namespace fadewell
