/*
 * Flips one row's tick and writes it back into the savedAudioDevices dictionary. The dictionary is
 * read afresh on each toggle, so the entries of other rows are kept.
 */
#include "audio_devices/CheckView.h"

#include "audio_devices/SavedAudioDevices.h"
#include "settings/SettingsKeys.h"
#include "support/Text.h"

namespace fadewell {

void CheckView::toggleChecked() {
    isChecked_ = !isChecked_;
    std::optional<nlohmann::json> saved =
        defaults_.dictionary(settings_keys::savedAudioDevices.name);
    if (saved) {
        log_.line("Found saved audio devices");
    } else {
        log_.line("Couldn't find saved audio devices");
        // With no stored dictionary, an empty one is started, so the first toggle creates the
        // setting.
        saved = nlohmann::json::object();
    }
    (*saved)[uid_] = savedAudioDeviceValue(name_, isChecked_);
    defaults_.set(settings_keys::savedAudioDevices.name, std::move(*saved));
    log_.line(cat(isChecked_));
    log_.line(uid_);
}

}  // namespace fadewell
