/*
 * Keeps a list of followers, each a topic, a guarded context object and a redraw callback, and
 * runs the matching redraws whenever the bridge announces a change. toggle and choiceImpl are thin
 * layers over follow: they pass the user's action to the setter and then redraw from the getter,
 * with the control's signals blocked so a redraw never reaches the setter.
 */
#include "ui/preferences/ControlBinder.h"

#include <QSignalBlocker>

namespace fadewell {

ControlBinder::ControlBinder(ControlsBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {
    connect(&bridge_, &ControlsBridge::changed, this, &ControlBinder::changed);
}

void ControlBinder::toggle(QAbstractButton* button, bool (Controls::*get)() const,
                           void (Controls::*set)(bool), Topic topic) {
    button->setCheckable(true);
    auto redraw = [this, button, get] {
        const QSignalBlocker quiet(button);
        button->setChecked((controls().*get)());
    };
    connect(button, &QAbstractButton::toggled, this, [this, set, redraw](bool on) {
        (controls().*set)(on);
        redraw();
    });
    follow(std::move(topic), button, redraw);
}

void ControlBinder::choiceImpl(QComboBox* box, std::function<int()> get,
                               std::function<void(int)> set, Topic topic) {
    auto redraw = [box, get] {
        const QSignalBlocker quiet(box);
        // findData gives -1 when the getter reports a value that no entry carries, which leaves
        // the picker with no current entry.
        box->setCurrentIndex(box->findData(get()));
    };
    // activated fires only for user choices, not for setCurrentIndex, so a redraw cannot call set
    // again.
    connect(box, &QComboBox::activated, this, [box, set, redraw](int index) {
        set(box->itemData(index).toInt());
        redraw();
    });
    follow(std::move(topic), box, redraw);
}

void ControlBinder::follow(Topic topic, QObject* context, std::function<void()> redraw) {
    redraw();
    followers_.push_back({std::move(topic), context, std::move(redraw)});
    // Each follow call adds its own destroyed connection; the first one to run removes every
    // follower of that context.
    connect(context, &QObject::destroyed, this, [this](QObject* gone) {
        // The guard may already read null while `destroyed` runs.
        std::erase_if(followers_, [gone](const Follower& f) {
            return f.context.isNull() || f.context == gone;
        });
    });
}

void ControlBinder::redrawAll() const {
    for (const Follower& follower : followers_)
        if (!follower.context.isNull())
            follower.redraw();
}

void ControlBinder::changed(ControlsChange::What what, const QString& key) const {
    // A redraw may add or remove followers (a page rebuilding its rows): walk a copy.
    const auto followers = followers_;
    for (const Follower& follower : followers) {
        if (follower.context.isNull())
            continue;
        // An outcome announcement redraws followers of every kind. An empty key on either side
        // then matches, so a follower on setting "VolumeIncrement" redraws for key
        // "VolumeIncrement" or "" but not for "onScreenVolumeDisplay".
        const bool sameKind = follower.topic.what == what || what == ControlsChange::What::outcome;
        if (sameKind &&
            (follower.topic.key.isEmpty() || key.isEmpty() || key == follower.topic.key))
            follower.redraw();
    }
}

}  // namespace fadewell
