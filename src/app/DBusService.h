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
        std::function<void()> scanPlugins;
        std::function<void(bool arrange)> arrangeAAXPlugins;
        std::function<void(bool arrange)> arrangeLogicPlugins;
        std::function<void()> checkForUpdate;
        std::function<bool()> openUpdateDownload;
    };

    static constexpr const char* serviceName = "org.fadewell.Fadewell1";
    static constexpr const char* objectPath = "/org/fadewell/Fadewell1";
    static constexpr const char* interfaceName = "org.fadewell.Fadewell1";

    explicit DBusService(Handlers handlers, QObject* parent = nullptr);

  public slots:
    QString GetStatus() const;
    void ScanPlugins();
    void ArrangeAAXPlugins(bool arrange);
    void ArrangeLogicPlugins(bool arrange);
    void CheckForUpdate();
    bool OpenUpdateDownload();

  signals:
    void StateChanged();

  private:
    Handlers handlers_;
};

}  // namespace fadewell
