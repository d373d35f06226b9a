#pragma once

#include <QObject>
#include <QString>
#include <set>
#include <utility>

#include "app/Controls.h"

namespace fadewell {

// Turns the core's change announcements into Qt signals for the widgets. A burst of changes of
// one kind (a flood of level reports) reaches the widgets as one signal per event-loop turn, so
// drawing never falls behind the engine.
class ControlsBridge final : public QObject {
    Q_OBJECT
  public:
    explicit ControlsBridge(Controls& controls, QObject* parent = nullptr);

    Controls& controls() const { return controls_; }

  signals:
    // One per kind of change since the last turn; `key` is the settings key or shortcut name
    // for `setting` and `shortcut` changes (one signal per key), empty otherwise.
    void changed(fadewell::ControlsChange::What what, const QString& key);

  private:
    void flush();

    Controls& controls_;
    Subscription subscription_;
    std::set<std::pair<ControlsChange::What, std::string>> pending_;
    bool flushQueued_ = false;
};

}  // namespace fadewell

Q_DECLARE_METATYPE(fadewell::ControlsChange::What)
