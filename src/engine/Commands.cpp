/*
 * Builds the engine's text commands from a few path helpers: each public function joins a verb
 * (get, set, subscribe, unsubscribe) with a path under /devices/{device} and, for set, a value
 * text. Because the private helpers fix the path shapes, commands for the same device, output or
 * input numbers all address the same place. The list builders return one step's commands in a
 * fixed order, and unsubscriptions undoes the subscriptions for whatever monitor output, inputs
 * and cues it is given. No function here sends anything or keeps state.
 */
#include "engine/Commands.h"

#include "support/Text.h"

namespace fadewell::commands {

namespace {

// Device 2 gives "/devices/2"; the output and input helpers repeat this same prefix.
std::string devicePath(long long device) {
    return cat("/devices/", device);
}

// Device 0, output 3 gives "/devices/0/outputs/3".
std::string outputPath(long long device, long long output) {
    return cat("/devices/", device, "/outputs/", output);
}

std::string inputPath(long long device, long long input) {
    return cat("/devices/", device, "/inputs/", input);
}

// Same shape as inputPath, but the input comes as text from the preset table and is copied as
// given.
std::string presetInputPath(long long device, std::string_view input) {
    return cat("/devices/", device, "/inputs/", input);
}

std::string presetOutputPath(long long device, std::string_view output) {
    return cat("/devices/", device, "/outputs/", output);
}

// Most device value changes end their path in "/value/" before the space.
std::string setValueSlash(const std::string& path, std::string_view value) {
    return cat("set ", path, "/value/ ", value);
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string subscribeTalkbackMaster() {
    return "subscribe /TalkbackMaster";
}

std::string getVersion() {
    return "get /Version";
}

std::string getDevices() {
    return "get /devices";
}

std::string subscribeTalkbackOn() {
    return "subscribe /TalkbackOn";
}

std::string unsubscribeTalkbackOn() {
    return "unsubscribe /TalkbackOn";
}

// Unlike the device setters built with setValueSlash, this ends in "/value" with no trailing
// slash.
std::string setTalkbackOn(bool on) {
    return cat("set /TalkbackOn/value ", boolText(on));
}

std::string getPlugins() {
    return "get /plugins";
}

std::string getPlugin(long long position) {
    return cat("get /plugins/", position);
}

std::string getDevice(long long position) {
    return cat("get ", devicePath(position));
}

// Device and collection are joined unparsed, so "0", "outputs" and position 5 give "get
// /devices/0/outputs/5".
std::string getCollectionChild(std::string_view device, std::string_view collection,
                               long long position) {
    return cat("get /devices/", device, "/", collection, "/", position);
}

std::string getOutputs(long long device) {
    return cat("get ", devicePath(device), "/outputs/");
}

std::string getInputs(long long device) {
    return cat("get ", devicePath(device), "/inputs/");
}

// Only preamp 0 is queried; analogInputSubscriptions reuses this exact text as its third command.
std::string getPhantomEnabled(long long device, long long input) {
    return cat("get ", inputPath(device, input), "/preamps/0/48V/enabled");
}

// The device-wide set: alt monitor selection and the mutes of auxs 0 and 1; unsubscriptions ends
// with these same three paths.
std::vector<std::string> deviceSelectedSubscriptions(long long device) {
    const std::string d = devicePath(device);
    return {
        cat("subscribe ", d, "/AltMonSelection/value"),
        cat("subscribe ", d, "/auxs/0/Mute/value"),
        cat("subscribe ", d, "/auxs/1/Mute/value"),
    };
}

// Both the decibel level and the tapered level of the monitor output are subscribed, alongside
// mono and mute.
std::vector<std::string> monitorOutputSubscriptions(long long device, long long output) {
    const std::string o = outputPath(device, output);
    return {
        cat("subscribe ", o, "/CRMonitorLevel/value"),
        cat("subscribe ", o, "/CRMonitorLevelTapered/value"),
        cat("subscribe ", o, "/MixToMono/value"),
        cat("subscribe ", o, "/Mute/value"),
    };
}

std::vector<std::string> cueSubscriptions(long long device, long long cue) {
    return {cat("subscribe ", outputPath(device, cue), "/MixInSource/value")};
}

std::vector<std::string> virtualInputSubscriptions(long long device, long long input) {
    return {cat("subscribe ", inputPath(device, input), "/Mute/value")};
}

// Sending order: type value, type availability, the phantom availability get, phantom value, then
// mute.
std::vector<std::string> analogInputSubscriptions(long long device, long long input) {
    const std::string i = inputPath(device, input);
    return {
        cat("subscribe ", i, "/IOType/value"), cat("subscribe ", i, "/IOType/enabled"),
        getPhantomEnabled(device, input),      cat("subscribe ", i, "/preamps/0/48V/value"),
        cat("subscribe ", i, "/Mute/value"),
    };
}

std::vector<std::string> unsubscriptions(long long device, std::optional<long long> monitorOutput,
                                         std::span<const SubscribedInput> inputs,
                                         std::span<const long long> cues) {
    std::vector<std::string> out;
    // Without a known monitor output its four unsubscribes are left out; the rest of the list
    // still follows.
    if (monitorOutput) {
        const std::string o = outputPath(device, *monitorOutput);
        out.push_back(cat("unsubscribe ", o, "/CRMonitorLevel/value"));
        out.push_back(cat("unsubscribe ", o, "/CRMonitorLevelTapered/value"));
        out.push_back(cat("unsubscribe ", o, "/MixToMono/value"));
        out.push_back(cat("unsubscribe ", o, "/Mute/value"));
    }
    // Every input gets Mute and 48V unsubscribes; the IOType one only when the input has a type
    // list.
    for (const SubscribedInput& input : inputs) {
        const std::string i = inputPath(device, input.number);
        out.push_back(cat("unsubscribe ", i, "/Mute/value"));
        out.push_back(cat("unsubscribe ", i, "/preamps/0/48V/value"));
        if (input.hasTypeList) {
            out.push_back(cat("unsubscribe ", i, "/IOType/value"));
        }
    }
    for (const long long cue : cues) {
        out.push_back(cat("unsubscribe ", outputPath(device, cue), "/MixInSource/value"));
    }
    // The device-wide three always come last, so with no monitor output, inputs or cues the list
    // still holds three commands.
    const std::string d = devicePath(device);
    out.push_back(cat("unsubscribe ", d, "/AltMonSelection/value"));
    out.push_back(cat("unsubscribe ", d, "/auxs/0/Mute/value"));
    out.push_back(cat("unsubscribe ", d, "/auxs/1/Mute/value"));
    return out;
}

// Device 0, output 2 gives "set /devices/0/outputs/2/CRMonitorLevel/value/ " followed by the
// decibels as formatDouble renders them.
std::string setMonitorLevel(long long device, long long output, double decibels) {
    return setValueSlash(cat(outputPath(device, output), "/CRMonitorLevel"),
                         formatDouble(decibels));
}

// Unlike setMonitorLevel, the tapered level ends in "/value" with no trailing slash and its float
// goes through formatFloat.
std::string setMonitorLevelTapered(long long device, long long output, float taper) {
    return cat("set ", outputPath(device, output), "/CRMonitorLevelTapered/value ",
               formatFloat(taper));
}

std::string setMonitorMute(long long device, long long output, bool mute) {
    return setValueSlash(cat(outputPath(device, output), "/Mute"), boolText(mute));
}

std::string setMonitorMono(long long device, long long output, bool mono) {
    return setValueSlash(cat(outputPath(device, output), "/MixToMono"), boolText(mono));
}

// The selection number becomes text through cat: device 0, selection 1 gives "set
// /devices/0/AltMonSelection/value/ 1".
std::string setAltMonSelection(long long device, long long selection) {
    return setValueSlash(cat(devicePath(device), "/AltMonSelection"), cat(selection));
}

std::string setInputMute(long long device, long long input, bool mute) {
    return setValueSlash(cat(inputPath(device, input), "/Mute"), boolText(mute));
}

std::string setInputType(long long device, long long input, std::string_view type) {
    return setValueSlash(cat(inputPath(device, input), "/IOType"), type);
}

std::string setPhantomPower(long long device, long long input, bool on) {
    return setValueSlash(cat(inputPath(device, input), "/preamps/0/48V"), boolText(on));
}

std::string setCueSource(long long device, long long cue, std::string_view source) {
    return setValueSlash(cat(outputPath(device, cue), "/MixInSource"), source);
}

// The aux number sits inside the path: aux 1 on device 0 with mute gives "set
// /devices/0/auxs/1/Mute/value/ true".
std::string setAuxMute(long long device, long long aux, bool mute) {
    return setValueSlash(cat(devicePath(device), "/auxs/", aux, "/Mute"), boolText(mute));
}

// Ends in "/value" with no trailing slash; the spans text is copied as given.
std::string setMaxSpans(long long device, std::string_view spans) {
    return cat("set ", devicePath(device), "/MaxSpans/value ", spans);
}

// This and the next four preset setters carry fixed values and no "/value" segment: Mute true,
// Stereo true, FaderLevel 0, Pan -1.0 and Pan2 1.0.
std::string setSurroundVirtualMute(long long device, std::string_view virtualInput) {
    return cat("set ", presetInputPath(device, virtualInput), "/Mute true");
}

std::string setSurroundVirtualStereo(long long device, std::string_view virtualInput) {
    return cat("set ", presetInputPath(device, virtualInput), "/Stereo true");
}

std::string setSurroundVirtualFaderLevel(long long device, std::string_view virtualInput) {
    return cat("set ", presetInputPath(device, virtualInput), "/FaderLevel 0");
}

std::string setSurroundVirtualPan(long long device, std::string_view virtualInput) {
    return cat("set ", presetInputPath(device, virtualInput), "/Pan -1.0");
}

std::string setSurroundVirtualPan2(long long device, std::string_view virtualInput) {
    return cat("set ", presetInputPath(device, virtualInput), "/Pan2 1.0");
}

std::string setSurroundCueSource(long long device, std::string_view cue, std::string_view source) {
    return cat("set ", presetOutputPath(device, cue), "/MixInSource/value ", source);
}

std::string setSurroundCueOutputDestination(long long device, std::string_view cue,
                                            std::string_view destination) {
    return cat("set ", presetOutputPath(device, cue), "/OutputDestination/value ", destination);
}

// The talkback pair uses the preset's send on the talkback input: this one bypasses it with 1, the
// next sets its tapered gain to 0.
std::string setSurroundTalkbackBypass(long long device, std::string_view talkbackInput,
                                      std::string_view send) {
    return cat("set ", presetInputPath(device, talkbackInput), "/sends/", send, "/Bypass/value 1");
}

std::string setSurroundTalkbackGainTapered(long long device, std::string_view talkbackInput,
                                           std::string_view send) {
    return cat("set ", presetInputPath(device, talkbackInput), "/sends/", send,
               "/GainTapered/value 0");
}

// At least six commands always; a preset with both optional texts gives nine: the six, the
// destination, then bypass and tapered gain.
std::vector<std::string> surroundPresetCommands(long long device,
                                                const SurroundPresetTexts& preset) {
    std::vector<std::string> out = {
        setSurroundVirtualMute(device, preset.virtualInput),
        setSurroundVirtualStereo(device, preset.virtualInput),
        setSurroundVirtualFaderLevel(device, preset.virtualInput),
        setSurroundVirtualPan(device, preset.virtualInput),
        setSurroundVirtualPan2(device, preset.virtualInput),
        setSurroundCueSource(device, preset.cue, preset.cueValue),
    };
    if (preset.cueOutputDestination) {
        out.push_back(
            setSurroundCueOutputDestination(device, preset.cue, *preset.cueOutputDestination));
    }
    // Bypass goes before the tapered gain, matching the order the header states for this step.
    if (preset.talkbackInput) {
        out.push_back(setSurroundTalkbackBypass(device, *preset.talkbackInput, preset.send));
        out.push_back(setSurroundTalkbackGainTapered(device, *preset.talkbackInput, preset.send));
    }
    return out;
}

// Formats decibels with formatDouble like setMonitorLevel, but the path ends in "/value" and a
// single space.
std::string setSurroundSendGain(long long device, std::string_view virtualInput,
                                std::string_view send, double decibels) {
    return cat("set ", presetInputPath(device, virtualInput), "/sends/", send, "/Gain/value ",
               formatDouble(decibels));
}

// The bypass value is "true" or "false", unlike the fixed "1" of setSurroundTalkbackBypass.
std::string setSurroundSendBypass(long long device, std::string_view virtualInput,
                                  std::string_view send, bool bypass) {
    return cat("set ", presetInputPath(device, virtualInput), "/sends/", send, "/Bypass/value ",
               boolText(bypass));
}

// Same output path as the monitor subscriptions, read once with get instead of followed.
std::string getMonitorLevel(long long device, long long output) {
    return cat("get ", outputPath(device, output), "/CRMonitorLevel/value");
}

std::string getMonitorMute(long long device, long long output) {
    return cat("get ", outputPath(device, output), "/Mute/value");
}

}  // namespace fadewell::commands
