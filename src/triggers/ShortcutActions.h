#pragma once

#include <functional>
#include <string>
#include <vector>

#include "actions/SwitchActions.h"
#include "actions/SystemKeys.h"
#include "actions/VolumeControl.h"
#include "audio_devices/OutputRouting.h"
#include "engine/CommandSink.h"
#include "model/ContentViewModel.h"
#include "triggers/KeyRepeat.h"
#include "triggers/ShortcutRegistry.h"

namespace fadewell {

// What each shortcut name does on key-down and key-up. The handlers hold references to the
// actions, not to this object, so the table stays valid for as long as the actions live.
// Handlers run on the main thread; the repeating ones hand their steps to KeyRepeat's threads.
class ShortcutActions final {
  public:
    // One name's handlers; an empty function means the name does nothing on that event.
    struct Row {
        std::string name;
        std::function<void()> onKeyDown;
        std::function<void()> onKeyUp;
    };

    ShortcutActions(ContentViewModel& model, VolumeControl& volume, SwitchActions& switches,
                    KeyRepeat& repeat, KeyPoster& keys, OutputRouting& routing,
                    CommandSink& engine);

    // One row per name that takes handlers, in registration order (the three names of earlier
    // versions take none and have no row).
    std::vector<Row> rows() const;
    // The same rows keyed by name, for ShortcutRegistry::registerHandlers.
    ShortcutHandlerTable table() const;

    // The four held-key steps KeyRepeat is built with: a volume step of the selected increment
    // (read afresh each step, so a change while the key is held takes effect at once) and a
    // brightness press-and-release. They run on the repeat threads.
    static RepeatSteps repeatSteps(VolumeControl& volume, const ContentViewModel& model,
                                   KeyPoster& keys);

  private:
    ContentViewModel& model_;
    VolumeControl& volume_;
    SwitchActions& switches_;
    KeyRepeat& repeat_;
    KeyPoster& keys_;
    OutputRouting& routing_;
    CommandSink& engine_;
};

}  // namespace fadewell
