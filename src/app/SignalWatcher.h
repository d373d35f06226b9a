#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace fadewell {

// Turns SIGINT and SIGTERM into a Qt signal: the handler only writes to a pipe; the event loop
// reads it and emits `terminationRequested` on the main thread.
class SignalWatcher final : public QObject {
    Q_OBJECT
  public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

  signals:
    void terminationRequested(int signalNumber);

  private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace fadewell
