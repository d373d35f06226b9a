/*
 * Answers client commands from the EngineNode tree and keeps track of who listens to which value.
 * handleCommand splits a frame into verb, path and, for set, a value text. Paths go through
 * resolvePath: get answers a node's properties, a collection's child names or a value, and
 * subscribe records the client under the target's value path in subscribers_. Every change goes
 * through applySet, which coerces the text to the field's current JSON type, keeps CRMonitorLevel
 * and CRMonitorLevelTapered in step and collects Change records, and then through report, which
 * makes one Delivery per subscriber. The control entry points reuse these two steps, so
 * front-panel changes and client sets reach subscribers alike.
 */
#include "MixerEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "MonitorTaper.h"

namespace fadewell::sim {

namespace {

constexpr std::string_view kLevel = "CRMonitorLevel";
constexpr std::string_view kTaperedLevel = "CRMonitorLevelTapered";

// Indent -1 gives compact single-line text; line breaks inside strings are escaped, so a message
// never spans lines.
std::string dump(const Json& json) {
    // Replace, not throw: a client may send bytes that are not UTF-8 and see them echoed.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A get on a node answers only its properties; its collections are listed by getting their own
// paths.
Json nodeMessage(const std::string& path, const EngineNode& node) {
    return Json{{"path", path}, {"data", Json{{"properties", node.properties}}}};
}

// A child's entry in a list: its name, when it has one (entries hold only strings).
Json childSummary(const EngineNode& child) {
    Json summary = Json::object();
    // Plug-ins carry Name and devices carry DeviceName; a child with neither, or with a non-string
    // one, is listed as {}.
    for (const char* key : {"Name", "DeviceName"}) {
        const auto it = child.properties.find(key);
        if (it != child.properties.end() && (*it)["value"].is_string()) {
            summary[key] = (*it)["value"];
        }
    }
    return summary;
}

Json childrenMessage(const std::string& path, const std::vector<EngineNode>& children) {
    Json list = Json::object();
    // Keys are list positions as text, {"0": …, "1": …}, also under /devices, where deeper paths
    // use MultiUnitOrder instead.
    for (std::size_t i = 0; i < children.size(); ++i) {
        list[std::to_string(i)] = childSummary(children[i]);
    }
    return Json{{"path", path}, {"data", Json{{"children", std::move(list)}}}};
}

// Serves get, and subscribe on a node or collection. A property answers its whole property object
// (value, min, max and so on), while a field answers just that field, both under the path as
// resolved.
std::string getAnswer(const PathTarget& target) {
    switch (target.kind) {
        case PathTarget::Kind::Node:
            return dump(nodeMessage(target.path, *target.node));
        case PathTarget::Kind::Collection:
            return dump(childrenMessage(target.path, *target.children));
        case PathTarget::Kind::Property:
            return valueMessage(target.path, target.node->properties[target.property]);
        case PathTarget::Kind::Field:
            return valueMessage(target.path,
                                target.node->properties[target.property][target.field]);
    }
    return {};
}

// Integers and floats both become double; Booleans are not numbers here, so true gives no number.
std::optional<double> numberOf(const Json& json) {
    if (json.is_number()) {
        return json.get<double>();
    }
    return std::nullopt;
}

// A missing or non-numeric bound is skipped. min is applied before max, so with min 0 and max 1 a
// given 1.7 becomes 1 and -3 becomes 0.
double clampToProperty(double value, const Json& property) {
    if (const auto low = property.find("min"); low != property.end()) {
        if (const auto bound = numberOf(*low)) {
            value = std::max(value, *bound);
        }
    }
    if (const auto high = property.find("max"); high != property.end()) {
        if (const auto bound = numberOf(*high)) {
            value = std::min(value, *bound);
        }
    }
    return value;
}

// The new value for a field, keeping the field's JSON type: Booleans stay Booleans (1 and 0
// are accepted, as the engine takes "Bypass 1"), integers stay integers, numbers are clamped
// to the property's min and max, texts stay texts and must be one of "values" when the
// property lists them. An empty optional comes with the reason in `error`.
std::optional<Json> coerce(const Json& current, const Json& property, std::string_view text,
                           std::string& error) {
    // A non-throwing parse: invalid JSON, such as a bare word, is marked discarded instead.
    const Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    const bool isJson = !parsed.is_discarded();
    if (current.is_boolean()) {
        if (isJson && parsed.is_boolean()) {
            return parsed;
        }
        // 1.0 also counts, since JSON numbers compare by value; 2 is refused.
        if (isJson && parsed.is_number() && (parsed == 0 || parsed == 1)) {
            return Json(parsed == 1);
        }
        error = "expects true or false, got " + std::string(text);
        return std::nullopt;
    }
    if (current.is_number_integer()) {
        const auto number = isJson ? numberOf(parsed) : std::nullopt;
        // Rejects fractions such as 2.5 and magnitudes above 2147483647 before the cast, then
        // clamps: "7" with max 4 stores 4.
        if (!number || std::trunc(*number) != *number ||
            std::fabs(*number) > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            error = "expects an integer, got " + std::string(text);
            return std::nullopt;
        }
        return Json(static_cast<long long>(clampToProperty(*number, property)));
    }
    if (current.is_number()) {
        const auto number = isJson ? numberOf(parsed) : std::nullopt;
        if (!number) {
            error = "expects a number, got " + std::string(text);
            return std::nullopt;
        }
        // The result is a float JSON number even for integral text, so "3" stores 3.0.
        return Json(clampToProperty(*number, property));
    }
    if (current.is_string()) {
        // A JSON string is unquoted and anything else is taken as raw text, so "Hi", Hi and 5
        // become the strings Hi, Hi and 5.
        const std::string value =
            isJson && parsed.is_string() ? parsed.get<std::string>() : std::string(text);
        // The "values" list is checked only when it is an array, by exact JSON equality with the
        // string.
        if (const auto values = property.find("values");
            values != property.end() && values->is_array() &&
            std::find(values->begin(), values->end(), Json(value)) == values->end()) {
            error = "\"" + value + "\" is not one of " + dump(*values);
            return std::nullopt;
        }
        return Json(value);
    }
    // Any other current type (null, object, array) takes the parsed JSON, or the raw text as a
    // string.
    return isJson ? parsed : Json(std::string(text));
}

}  // namespace

std::string valueMessage(const std::string& path, const Json& data) {
    return dump(Json{{"path", path}, {"data", data}});
}

MixerEngine::MixerEngine(EngineNode root, Reporter report)
    : root_(std::move(root)), report_(std::move(report)) {}

// The reason goes to the reporter as "reject <client> <reason> (<command>)" and, as an /error
// message, only to the sender.
std::vector<Delivery> MixerEngine::rejected(ClientId client, std::string_view command,
                                            const std::string& reason) {
    report_("reject " + std::to_string(client) + " " + reason + " (" + std::string(command) + ")");
    const Json error{{"path", "/error"},
                     {"data", Json{{"command", std::string(command)}, {"error", reason}}}};
    return {Delivery{client, dump(error)}};
}

// The verb ends at the first space and everything after it is the rest, so "get" and "get " both
// fail as a missing path.
std::vector<Delivery> MixerEngine::handleCommand(ClientId client, std::string_view frame) {
    const auto space = frame.find(' ');
    const std::string_view verb = frame.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : frame.substr(space + 1);
    if (verb != "get" && verb != "subscribe" && verb != "unsubscribe" && verb != "set") {
        // A frame with no space is all verb, which lets an empty frame be told apart from an
        // unknown word.
        return rejected(client, frame, frame.empty() ? "empty frame" : "unknown command");
    }
    if (rest.empty()) {
        return rejected(client, frame, "missing path");
    }

    if (verb == "set") {
        // The path ends at the next space and the value is everything after it, spaces included,
        // so a string value may contain spaces.
        const auto valueStart = rest.find(' ');
        // A trailing space with nothing after it counts as no value.
        if (valueStart == std::string_view::npos || valueStart + 1 == rest.size()) {
            return rejected(client, frame, "missing value");
        }
        const std::string_view path = rest.substr(0, valueStart);
        const auto resolution = resolvePath(root_, path);
        if (!resolution.target) {
            return rejected(client, frame, resolution.error);
        }
        std::vector<Change> changes;
        const auto error = applySet(*resolution.target, rest.substr(valueStart + 1), changes);
        if (!error.empty()) {
            return rejected(client, frame, error);
        }
        std::vector<Delivery> out;
        // Subscribers hear the changes first, the setter among them when subscribed.
        report(changes, out);
        // The span count is answered to whoever set it, changed or not.
        const auto& target = *resolution.target;
        // Covers both ".../MaxSpans" and ".../MaxSpans/value". The setter gets exactly one
        // MaxSpans message: from report when it is subscribed and the value changed, otherwise
        // from this extra answer, for example when it sets the value already held.
        if (target.property == "MaxSpans" && target.valueField() == "value") {
            const auto spansPath = target.valuePath();
            const bool reported = isSubscribed(client, spansPath) &&
                                  std::any_of(changes.begin(), changes.end(),
                                              [&](const Change& c) { return c.path == spansPath; });
            if (!reported) {
                out.push_back({client, valueMessage(spansPath,
                                                    target.node->properties["MaxSpans"]["value"])});
            }
        }
        return out;
    }

    // For get, subscribe and unsubscribe the whole rest is the path, spaces and all.
    const auto resolution = resolvePath(root_, rest);
    if (verb == "unsubscribe") {
        // An unresolvable path is looked up as typed; a miss is only noted to the reporter, never
        // rejected, and unsubscribe answers nothing.
        const std::string path =
            resolution.target ? resolution.target->valuePath() : std::string(rest);
        auto it = subscribers_.find(path);
        if (it == subscribers_.end() || it->second.erase(client) == 0) {
            report_("note " + std::to_string(client) + " was not subscribed (" +
                    std::string(frame) + ")");
        } else if (it->second.empty()) {
            // Empty client sets are removed, so subscribers_ holds only watched paths.
            subscribers_.erase(it);
        }
        return {};
    }
    if (!resolution.target) {
        return rejected(client, frame, resolution.error);
    }
    const auto& target = *resolution.target;
    const bool isValue =
        target.kind == PathTarget::Kind::Property || target.kind == PathTarget::Kind::Field;
    if (verb == "subscribe" && isValue) {
        // Keyed by value path, so subscribing to a property and to its "value" field is one
        // subscription; a repeat is a no-op, and the current value is sent at once.
        const auto path = target.valuePath();
        subscribers_[path].insert(client);
        return {{client, valueMessage(
                             path, target.node->properties[target.property][target.valueField()])}};
    }
    // Nodes and collections are not recorded: the client gets one get-style answer and a note goes
    // to the reporter.
    if (verb == "subscribe") {
        report_("note " + std::to_string(client) + " subscribed to a node, answered once (" +
                std::string(frame) + ")");
    }
    return {{client, getAnswer(target)}};
}

std::string MixerEngine::applySet(const PathTarget& target, std::string_view valueText,
                                  std::vector<Change>& changes) {
    if (target.kind == PathTarget::Kind::Node || target.kind == PathTarget::Kind::Collection) {
        return target.path + " is not a value";
    }
    const std::string field = target.valueField();
    Json& property = target.node->properties[target.property];
    Json& slot = property[field];
    std::string error;
    // The field's current JSON type decides how the text is read.
    auto value = coerce(slot, property, valueText, error);
    if (!value) {
        return error;
    }
    const bool isLevel = target.property == kLevel;
    const bool isTapered = target.property == kTaperedLevel;
    // Setting the value of either level also sets the other when the node has it. Decibels go
    // through decibelsToTaper and float rounding, as in the fixture loader; a tapered position
    // goes through taperToDecibels unrounded. Example: tapered 0.1 sets CRMonitorLevel to -60.
    if (field == "value" && (isLevel || isTapered) && value->is_number()) {
        const char* siblingName = isLevel ? kTaperedLevel.data() : kLevel.data();
        auto sibling = target.node->properties.find(siblingName);
        if (sibling != target.node->properties.end()) {
            const double given = value->get<double>();
            Json siblingValue =
                isLevel ? Json(static_cast<double>(static_cast<float>(decibelsToTaper(given))))
                        : Json(taperToDecibels(given));
            Json& siblingSlot = (*sibling)["value"];
            // The sibling is reported only when its value actually changes.
            if (siblingSlot != siblingValue) {
                siblingSlot = siblingValue;
                // nodePath is "" for the root, which gives "/CRMonitorLevel/value".
                changes.push_back({target.nodePath + "/" + siblingName + "/value", siblingValue});
            }
        }
    }
    // An unchanged value is not reported, but a sibling that changed still is.
    if (slot != *value) {
        slot = *value;
        // The set value first, then what follows from it.
        changes.insert(changes.begin(), Change{target.valuePath(), *value});
    }
    return {};
}

void MixerEngine::report(const std::vector<Change>& changes, std::vector<Delivery>& out) const {
    // Changes go out in order, and each one to its subscribers in ascending ClientId, as std::set
    // keeps them; the message text is built once per change.
    for (const auto& change : changes) {
        const auto it = subscribers_.find(change.path);
        if (it == subscribers_.end()) {
            continue;
        }
        const auto message = valueMessage(change.path, change.value);
        for (const ClientId client : it->second) {
            out.push_back({client, message});
        }
    }
}

bool MixerEngine::isSubscribed(ClientId client, const std::string& path) const {
    const auto it = subscribers_.find(path);
    return it != subscribers_.end() && it->second.count(client) > 0;
}

// Works like a client set, but a failure goes back as text to the caller and no client gets an
// error message.
std::string MixerEngine::applyControlSet(std::string_view path, std::string_view valueText,
                                         std::vector<Delivery>& out) {
    const auto resolution = resolvePath(root_, path);
    if (!resolution.target) {
        return resolution.error;
    }
    std::vector<Change> changes;
    auto error = applySet(*resolution.target, valueText, changes);
    if (error.empty()) {
        report(changes, out);
    }
    return error;
}

// Bypasses applySet: the value is flipped directly and reported to subscribers of
// "/TalkbackMaster/value"; the fixture loader already requires a Boolean here.
std::string MixerEngine::toggleTalkbackMaster(std::vector<Delivery>& out) {
    Json& value = root_.properties["TalkbackMaster"]["value"];
    if (!value.is_boolean()) {
        return "TalkbackMaster is not a Boolean";
    }
    value = !value.get<bool>();
    report({Change{"/TalkbackMaster/value", value}}, out);
    return {};
}

// Picks the first device that is online with MultiUnitOrder 0, otherwise the first device in the
// list.
std::vector<std::string> MixerEngine::monitorLevelMessages() {
    auto* devices = root_.collection("devices");
    if (!devices || devices->empty()) {
        return {};
    }
    const EngineNode* chosen = &devices->front();
    for (const auto& device : *devices) {
        const auto& properties = device.properties;
        if (properties["DeviceOnline"]["value"] == true &&
            properties["MultiUnitOrder"]["value"] == 0) {
            chosen = &device;
            break;
        }
    }
    const auto* outputs = chosen->collection("outputs");
    if (!outputs) {
        return {};
    }
    // Paths address the device by MultiUnitOrder, as resolvePath reads deeper /devices paths, but
    // the output by list position: unit 0 at list position 1 with the monitor as third output
    // gives "/devices/0/outputs/2/...".
    const auto unit = chosen->properties["MultiUnitOrder"]["value"].get<long long>();
    // Only the first output with IOType "Monitor" and both level properties is used.
    for (std::size_t i = 0; i < outputs->size(); ++i) {
        const auto& properties = (*outputs)[i].properties;
        const auto ioType = properties.find("IOType");
        if (ioType == properties.end() || (*ioType)["value"] != "Monitor" ||
            !properties.contains(kLevel) || !properties.contains(kTaperedLevel)) {
            continue;
        }
        const auto base = "/devices/" + std::to_string(unit) + "/outputs/" + std::to_string(i);
        return {
            valueMessage(base + "/CRMonitorLevelTapered/value", properties[kTaperedLevel]["value"]),
            valueMessage(base + "/CRMonitorLevel/value", properties[kLevel]["value"])};
    }
    return {};
}

// Removes the client from every path and drops the paths left with no one.
void MixerEngine::forgetClient(ClientId client) {
    for (auto it = subscribers_.begin(); it != subscribers_.end();) {
        it->second.erase(client);
        it = it->second.empty() ? subscribers_.erase(it) : std::next(it);
    }
}

// Clears every subscription of every client; the tree keeps its values.
void MixerEngine::forgetAllClients() {
    subscribers_.clear();
}

}  // namespace fadewell::sim
