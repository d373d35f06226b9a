#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every command text Fadewell sends to the mixer engine. Each function returns one command
// without its terminator (sendCommand adds it); the list functions return the commands of one
// step in the order they must be sent. Device numbers are the device's multiUnitOrder.
//
// Value texts: Booleans "true"/"false"; integers plain decimal; decibel levels (double) and taper
// positions (float) as the shortest decimal that reads back to the same value, always with a
// fractional part; texts exactly as given, without quotes.
namespace fadewell::commands {

// Engine-wide.
std::string subscribeTalkbackMaster();      // "subscribe /TalkbackMaster"
std::string getVersion();                   // "get /Version"
std::string getDevices();                   // "get /devices"
std::string subscribeTalkbackOn();          // "subscribe /TalkbackOn"
std::string unsubscribeTalkbackOn();        // "unsubscribe /TalkbackOn"
std::string setTalkbackOn(bool on);         // "set /TalkbackOn/value true"
std::string getPlugins();                   // "get /plugins"
std::string getPlugin(long long position);  // "get /plugins/3"

// Discovery.
std::string getDevice(long long position);  // "get /devices/1"
// "get /devices/{D}/{K}/{N}" with D and K copied as received from the engine's path.
std::string getCollectionChild(std::string_view device, std::string_view collection,
                               long long position);
std::string getOutputs(long long device);  // "get /devices/0/outputs/" (trailing "/")
std::string getInputs(long long device);   // "get /devices/0/inputs/" (trailing "/")
std::string getPhantomEnabled(long long device, long long input);

// Subscriptions, one list per discovery step, in sending order.
std::vector<std::string> deviceSelectedSubscriptions(long long device);
std::vector<std::string> monitorOutputSubscriptions(long long device, long long output);
std::vector<std::string> cueSubscriptions(long long device, long long cue);
std::vector<std::string> virtualInputSubscriptions(long long device, long long input);
// Includes the one "get" of the phantom power availability, in its place.
std::vector<std::string> analogInputSubscriptions(long long device, long long input);

// An input as far as unsubscribing goes: its number and whether it has a list of possible types
// (only those were subscribed to their type).
struct SubscribedInput {
    long long number = 0;
    bool hasTypeList = false;
};

// Everything the discovery steps subscribed for one device, in unsubscribing order: monitor
// output values (when known), then each input, then each cue, then the device-wide values.
std::vector<std::string> unsubscriptions(long long device, std::optional<long long> monitorOutput,
                                         std::span<const SubscribedInput> inputs,
                                         std::span<const long long> cues);

// Value changes.
std::string setMonitorLevel(long long device, long long output, double decibels);
std::string setMonitorLevelTapered(long long device, long long output, float taper);
std::string setMonitorMute(long long device, long long output, bool mute);
std::string setMonitorMono(long long device, long long output, bool mono);
std::string setAltMonSelection(long long device, long long selection);
std::string setInputMute(long long device, long long input, bool mute);
std::string setInputType(long long device, long long input, std::string_view type);
std::string setPhantomPower(long long device, long long input, bool on);
std::string setCueSource(long long device, long long cue, std::string_view source);
std::string setAuxMute(long long device, long long aux, bool mute);

// Surround set-up. Preset numbers (virtual input, send, cue, talkback input) are texts as the
// preset table holds them.
std::string setMaxSpans(long long device, std::string_view spans);
std::string setSurroundVirtualMute(long long device, std::string_view virtualInput);
std::string setSurroundVirtualStereo(long long device, std::string_view virtualInput);
std::string setSurroundVirtualFaderLevel(long long device, std::string_view virtualInput);
std::string setSurroundVirtualPan(long long device, std::string_view virtualInput);
std::string setSurroundVirtualPan2(long long device, std::string_view virtualInput);
// Unlike setCueSource: "/value" and one space.
std::string setSurroundCueSource(long long device, std::string_view cue, std::string_view source);
std::string setSurroundCueOutputDestination(long long device, std::string_view cue,
                                            std::string_view destination);
std::string setSurroundTalkbackBypass(long long device, std::string_view talkbackInput,
                                      std::string_view send);
std::string setSurroundTalkbackGainTapered(long long device, std::string_view talkbackInput,
                                           std::string_view send);

// One surround preset's texts, as they go into the set-up commands.
struct SurroundPresetTexts {
    std::string_view virtualInput;
    std::string_view send;
    std::string_view cue;
    std::string_view cueValue;
    std::optional<std::string_view> cueOutputDestination;
    std::optional<std::string_view> talkbackInput;
};

// The set-up of one preset in sending order: the five channel commands, the cue source, the
// output destination (only with one) and the talkback send pair (only with a talkback input).
std::vector<std::string> surroundPresetCommands(long long device,
                                                const SurroundPresetTexts& preset);

// Surround follow-up: the preset's send mirrors the monitor level and mute.
std::string setSurroundSendGain(long long device, std::string_view virtualInput,
                                std::string_view send, double decibels);
std::string setSurroundSendBypass(long long device, std::string_view virtualInput,
                                  std::string_view send, bool bypass);
// The level and mute refresh after the set-up: level first, then mute.
std::string getMonitorLevel(long long device, long long output);
std::string getMonitorMute(long long device, long long output);

}  // namespace fadewell::commands
