#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace fadewell {

// The object behind the D-Bus interface (dbus/org.fadewell.Fadewell1.xml). Its slots only
// forward to the core through the functions it is given.
class DBusService final : public QObject {
    Q_OBJECT
  public:
    struct Handlers {
        std::function<std::string()> status;
    };

    static constexpr const char* serviceName = "org.fadewell.Fadewell1";
    static constexpr const char* objectPath = "/org/fadewell/Fadewell1";
    static constexpr const char* interfaceName = "org.fadewell.Fadewell1";

    explicit DBusService(Handlers handlers, QObject* parent = nullptr);

  public slots:
    QString GetStatus() const;

  signals:
    void StateChanged();

  private:
    Handlers handlers_;
};

}  // namespace fadewell
