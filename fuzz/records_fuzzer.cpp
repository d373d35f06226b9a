// Every decoder of engine records on one parsed message: the value records, the channel records,
// the device record and the path helpers. A decoder may refuse a message but must never crash,
// what it accepts must agree with the JSON it came from, and each record's log form is one line.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "model/Records.h"
#include "model/UADevice.h"

namespace {

using fadewell::fuzz::require;
using nlohmann::json;

// Every decoder result passes through here: an accepted record's dump must be a single line, and a
// refused one must carry a non-empty reason.
template <class Record>
void checkDump(const fadewell::Result<Record>& record) {
    if (record) {
        require(dump(record.value()).find('\n') == std::string::npos,
                "a record's log form spans lines");
    } else {
        require(!record.error().empty(), "a refusal without a reason");
    }
}

// Accepts at most one leading sign followed by one or more ASCII digits, so "+12" passes while
// "-", "" and "1.5" fail; the cast to unsigned char keeps std::isdigit defined for bytes above
// 0x7F.
bool isDecimal(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// Checks that splitting a path keeps components non-empty and slash-free, and that text parsed as
// a number is plain decimal.
void checkPath(std::string_view path) {
    const auto components = fadewell::pathComponents(path);
    std::size_t letters = 0;
    for (const auto& component : components) {
        require(!component.empty(), "an empty path component");
        require(component.find('/') == std::string::npos, "a path component holds a slash");
        letters += component.size();
        if (const auto number = fadewell::parsePathNumber(component)) {
            require(isDecimal(component), "a number read from something that is not decimal");
        }
    }
    // Each component needs at least one separator, except possibly the first: "/a/bc" gives 3
    // letters plus 2 components, 5 <= 6, and "a/b" gives 2 plus 2, 4 <= 4.
    require(letters + components.size() <= path.size() + 1, "path components longer than path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fadewell::fuzz::asText(data, size);
    // Runs on the raw bytes before any JSON parsing, so inputs that are not JSON still exercise
    // the path splitter.
    checkPath(text);
    // With no callback and exceptions off, bad JSON comes back as a discarded value instead of
    // throwing.
    const json message = json::parse(text, nullptr, false);
    if (message.is_discarded()) {
        return 0;
    }
    fadewell::Log log(fadewell::fuzz::checkingSink());

    const auto path = fadewell::PathModel::decode(message);
    checkDump(path);
    if (path) {
        // at() throws when the key is absent, which also ends the run as a finding, so an accepted
        // path must come from a real "path" member.
        require(message.at("path") == path->path, "the path differs from the message's");
        checkPath(path->path);
    }
    const auto boolean = fadewell::BoolJSON::decode(message);
    checkDump(boolean);
    if (boolean) {
        require(message.at("data").is_boolean() && message.at("data") == boolean->data,
                "a Boolean read from something else");
    }
    const auto integer = fadewell::IntJSON::decode(message);
    checkDump(integer);
    if (integer) {
        const json& value = message.at("data");
        require(value.is_number(), "an integer read from something that is not a number");
        // Compared as doubles, so data 3.0 read as 3 passes, but 3.5 read as 3 fails.
        require(static_cast<double>(integer->data) == value.get<double>(),
                "an integer that differs from the number");
    }
    const auto text_ = fadewell::StringJSON::decode(message);
    checkDump(text_);
    if (text_) {
        require(message.at("data") == text_->data, "a text that differs from the message's");
    }
    const auto taper = fadewell::volumeFloatJSON::decode(message);
    checkDump(taper);
    if (taper) {
        require(message.at("data").is_number(), "a taper read from something else");
    }
    const auto level = fadewell::volumeDoubleJSON::decode(message);
    checkDump(level);
    if (level) {
        require(message.at("data").is_number(), "a level read from something else");
    }
    checkDump(fadewell::VersionJSON::decode(message));
    const auto children = fadewell::childrenJSON::decode(message);
    checkDump(children);
    if (children) {
        // Also fails when the decoder drops an entry or adds one.
        require(children->data.children.size() == message.at("data").at("children").size(),
                "children lost or invented");
    }

    const auto input = fadewell::Input::decode(message);
    checkDump(input);
    const auto output = fadewell::Output::decode(message, log);
    checkDump(output);
    const auto device = fadewell::UADevice::decode(message);
    checkDump(device);
    if (device) {
        // The check expects the decoded device to start with no inputs or cues, and expects a
        // repeated input to be kept twice rather than merged.
        fadewell::UADevice copy = device.value();
        if (input) {
            copy.insertInput(input.value());
            copy.insertInput(input.value());
            require(copy.inputs.size() == 2, "an input lost on insertion");
        }
        if (output) {
            copy.insertCue(output.value());
            require(copy.cues.size() == 1, "a cue lost on insertion");
        }
        for (const auto& command : fadewell::unsubscriptionCommands(copy)) {
            // An rfind at position 0 tests for the prefix only.
            require(command.rfind("unsubscribe /", 0) == 0, "an unsubscription that is not one");
            require(command.find('\0') == std::string::npos, "a command holds a terminator");
        }
        require(dump(copy).find('\n') == std::string::npos, "a device's log form spans lines");
        // An alternate-monitor range may only appear when the message's properties held that key.
        if (copy.altMonSelection) {
            require(message.at("data").at("properties").contains("AltMonSelection"),
                    "an alternate-monitor range from nowhere");
        }
    }
    return 0;
}
