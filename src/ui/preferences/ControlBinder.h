#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "ui/ControlsBridge.h"

namespace fadewell {

// Which announcements a bound control redraws on: one kind of change, and for settings and
// shortcuts one key (an empty key follows every key of that kind).
struct Topic {
    ControlsChange::What what = ControlsChange::What::setting;
    QString key;
};

inline Topic settingKey(const char* key) {
    return {ControlsChange::What::setting, key};
}

// Binds preference controls to Controls in one line each: the control shows what a getter
// reports, calls the setter when the user changes it, and redraws from the getter after the
// call (a refused change, such as the function keys while the keyboard sends media keys, snaps
// back) and whenever its topic is announced. Redraws never call the setter again.
class ControlBinder final : public QObject {
    Q_OBJECT
  public:
    explicit ControlBinder(ControlsBridge& bridge, QObject* parent = nullptr);

    Controls& controls() const { return bridge_.controls(); }
    ControlsBridge& bridge() const { return bridge_; }

    // A check box or switch.
    void toggle(QAbstractButton* button, bool (Controls::*get)() const, void (Controls::*set)(bool),
                Topic topic);

    // A picker whose entries carry the enumeration's values as item data.
    template <class Enum>
    void choice(QComboBox* box, Enum (Controls::*get)() const, void (Controls::*set)(Enum),
                Topic topic) {
        choiceImpl(
            box, [this, get] { return static_cast<int>((controls().*get)()); },
            [this, set](int value) { (controls().*set)(static_cast<Enum>(value)); },
            std::move(topic));
    }

    // Anything else: `redraw` runs now and after each announcement of `topic` while `context`
    // lives.
    void follow(Topic topic, QObject* context, std::function<void()> redraw);

    // Runs every redraw (after the window was hidden a while, nothing is stale).
    void redrawAll() const;

  private:
    void choiceImpl(QComboBox* box, std::function<int()> get, std::function<void(int)> set,
                    Topic topic);
    void changed(ControlsChange::What what, const QString& key) const;

    struct Follower {
        Topic topic;
        QPointer<QObject> context;
        std::function<void()> redraw;
    };

    ControlsBridge& bridge_;
    std::vector<Follower> followers_;
};

}  // namespace fadewell
