/*
 * Decodes each engine message on the reading thread, picks a route by how many components its path
 * has, and turns it into model changes that are posted to the main queue. The reading thread never
 * writes the model directly: it reads only the model's published snapshot, and every change goes
 * through post, so changes run on the main thread in arrival order. Some answers also send
 * follow-up requests to the engine straight from the reading thread, such as asking for each
 * device or collection child, or mirroring the monitor level and mute to the surround sends. Each
 * message's decoding, result and unexpected branches are written to the log.
 */
#include "model/MessageDispatcher.h"

#include <utility>

#include "engine/Commands.h"
#include "model/Records.h"
#include "model/UADevice.h"
#include "support/Text.h"

namespace fadewell {

namespace {

// Gives nothing when the path is too short as well as when the component does not parse as a
// number, so callers can use one check for both cases.
std::optional<long long> numberAt(const std::vector<std::string>& path, std::size_t at) {
    return path.size() > at ? parsePathNumber(path[at]) : std::nullopt;
}

}  // namespace

MessageDispatcher::MessageDispatcher(Log& log, MainQueue& mainQueue, CommandSink& engine,
                                     ContentViewModel& model, Hooks hooks)
    : log_(log), mainQueue_(mainQueue), engine_(engine), model_(model), hooks_(std::move(hooks)) {}

// The change runs later on the main thread, against the model held by reference. The dispatcher
// and the model must therefore outlive every queued change.
void MessageDispatcher::post(std::function<void(ContentViewModel&)> change) {
    mainQueue_.post([&model = model_, change = std::move(change)] { change(model); });
}

// Logs the decoding error followed by a dump of the path that failed, so the failing message can
// be found in the log.
void MessageDispatcher::parseError(const std::string& error, const std::string& pathText) {
    log_.emptyLine();
    log_.line(cat("Parse error: ", error, "."));
    log_.line(dump(PathModel{pathText}));
}

// Unwraps a decoded Result: on failure it logs the parse error and gives nothing; on success it
// logs the heading and a dump of the record, then moves the record out to the caller.
template <class Record>
std::optional<Record> MessageDispatcher::accept(Result<Record> record, const std::string& pathText,
                                                std::string_view heading) {
    if (!record) {
        parseError(record.error(), pathText);
        return std::nullopt;
    }
    log_.emptyLine();
    log_.line(heading);
    log_.line(dump(record.value()));
    return std::move(record).value();
}

void MessageDispatcher::defaultBranch(std::string_view which) {
    log_.emptyLine();
    log_.line(cat("Got to the default value in a switch for ", which));
}

// Invalid JSON and a message without a decodable path both end here after one log line. No model
// change is made and no command is sent.
void MessageDispatcher::handleMessage(std::string_view message) {
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(message);
    } catch (const nlohmann::json::exception& error) {
        log_.emptyLine();
        log_.line(cat("Parse error during Path Parse: ", error.what(), "."));
        return;
    }
    auto pathModel = PathModel::decode(parsed);
    if (!pathModel) {
        log_.emptyLine();
        log_.line(cat("Parse error during Path Parse: ", pathModel.error(), "."));
        return;
    }
    const std::string& pathText = pathModel->path;
    const std::vector<std::string> path = pathComponents(pathText);
    // Paths with 0, 5, 7 or more than 8 components have no route and only log the default branch.
    // For example, a path with the 6 components "a/b/c/d/CRMonitorLevel/x" goes to routeSix.
    switch (path.size()) {
        case 1:
            routeOne(path, parsed, pathText);
            break;
        case 2:
            routeTwo(path, parsed, pathText);
            break;
        case 3:
            routeThree(path, parsed, pathText);
            break;
        case 4:
            routeFour(path, parsed, pathText);
            break;
        case 6:
            routeSix(path, parsed, pathText);
            break;
        case 8:
            routeEight(path, parsed, pathText);
            break;
        default:
            defaultBranch(cat("jsonPath.count: ", path.size()));
            break;
    }
}

// One-component paths: the device list, the engine version and the plug-in list.
void MessageDispatcher::routeOne(const std::vector<std::string>& path,
                                 const nlohmann::json& message, const std::string& pathText) {
    if (path[0] == "devices") {
        auto record = accept(childrenJSON::decode(message), pathText, "Got a JSON:");
        if (!record) {
            return;
        }
        // An empty children list still posts a count of 0 and requests no device. For example, 3
        // children post a count of 3 and send getDevice(0), getDevice(1) and getDevice(2).
        const auto count = static_cast<long long>(record->data.children.size());
        // Device answers that follow belong to the pass that is current now.
        fanOutPass_ = model_.snapshot()->discoveryPass;
        // The count is posted before the requests are sent, so the main thread learns the expected
        // total before any device answer can be queued.
        post([count, pass = fanOutPass_](ContentViewModel& model) {
            model.setNumberOfDevices(count, pass);
        });
        for (long long n = 0; n < count; ++n) {
            log_.emptyLine();
            log_.line(cat("Asking for specific device number ", n, ":"));
            engine_.sendCommand(commands::getDevice(n));
        }
    } else if (path[0] == "Version") {
        auto record = accept(VersionJSON::decode(message), pathText, "Got a JSON:");
        if (!record) {
            return;
        }
        // The update check runs on the main thread after the model has stored the version. The
        // hook is captured into the posted task, so an empty hook is skipped there.
        post(
            [version = record->data.value, check = hooks_.checkForUpdate](ContentViewModel& model) {
                model.versionReceived(version);
                if (check) {
                    check(version);
                }
            });
    } else if (path[0] == "plugins") {
        log_.line("Recevied Plugins list");
        // Unlike model changes, the plug-in hooks run here on the reading thread. A returned error
        // is logged as a parse error.
        if (hooks_.pluginList) {
            if (auto error = hooks_.pluginList(message)) {
                parseError(*error, pathText);
            }
        }
    } else {
        defaultBranch("jsonPath[0]");
    }
}

void MessageDispatcher::routeTwo(const std::vector<std::string>& path,
                                 const nlohmann::json& message, const std::string& pathText) {
    if (path[0] == "TalkbackMaster") {
        // Any two-component TalkbackMaster message restarts discovery; the message body is not
        // decoded.
        post([](ContentViewModel& model) { model.refreshDevices(); });
    } else if (path[0] == "devices") {
        auto record = accept(UADevice::decode(message), pathText, "Got a Device JSON:");
        if (!record) {
            return;
        }
        // Tags the device with the pass recorded when the device list fanned out. This lets the
        // model tell answers from the current pass apart from older ones.
        post([device = std::move(record).value(), pass = fanOutPass_](ContentViewModel& model) {
            model.addDevice(device, pass);
        });
    } else if (path[0] == "TalkbackOn") {
        auto record = accept(BoolJSON::decode(message), pathText, "Got a JSON:");
        if (!record) {
            return;
        }
        post([on = record->data](ContentViewModel& model) { model.talkbackReceived(on); });
    } else if (path[0] == "plugins") {
        log_.line("Received a plugin");
        if (hooks_.pluginReply) {
            if (auto error = hooks_.pluginReply(message, path)) {
                parseError(*error, pathText);
            }
        }
    } else {
        defaultBranch("jsonPath[0]");
    }
}

// Every three-component path is treated as a collection listing, whatever its first component is.
// Each child is requested by the path's second and third components and its index. For example, 2
// children of "outputs" send two getCollectionChild requests, for index 0 and index 1.
void MessageDispatcher::routeThree(const std::vector<std::string>& path,
                                   const nlohmann::json& message, const std::string& pathText) {
    auto record = accept(childrenJSON::decode(message), pathText, "Got a JSON:");
    if (!record) {
        return;
    }
    const auto count = static_cast<long long>(record->data.children.size());
    log_.line(cat(count));
    for (long long n = 0; n < count; ++n) {
        log_.emptyLine();
        log_.line(cat("Asking for ", path[2], " number ", n, ":"));
        engine_.sendCommand(commands::getCollectionChild(path[1], path[2], n));
    }
}

// Four-component paths are chosen by their third component, which names the collection or the
// property.
void MessageDispatcher::routeFour(const std::vector<std::string>& path,
                                  const nlohmann::json& message, const std::string& pathText) {
    if (path[2] == "AltMonSelection") {
        auto record = accept(IntJSON::decode(message), pathText, "Got an AltMonSelection JSON:");
        if (!record) {
            return;
        }
        post([value = record->data](ContentViewModel& model) {
            model.altMonSelectionReceived(value);
        });
    } else if (path[2] == "MaxSpans") {
        // The MaxSpans answer is not decoded: its arrival alone continues the surround set-up, on
        // the reading thread.
        log_.line("continuing to set up surround");
        if (hooks_.continueSurroundSetup) {
            hooks_.continueSurroundSetup();
        }
    } else if (path[2] == "outputs") {
        auto record = accept(Output::decode(message, log_), pathText, "Got an Output JSON:");
        if (!record) {
            return;
        }
        if (record->IOType == "Monitor") {
            log_.line(cat("FOUND A MONITOR. Output ", path[3]));
            // The monitor output is identified by its path, which is copied into the task, rather
            // than by the decoded record.
            post([path](ContentViewModel& model) { model.monitorOutputFound(path); });
        } else if (record->IOType == "Cue") {
            log_.line(cat("FOUND A CUE. Output ", path[3]));
            post([output = std::move(record).value()](ContentViewModel& model) {
                model.cueFound(output);
            });
        } else {
            log_.emptyLine();
            log_.line("Just an output I don't care for");
        }
    } else if (path[2] == "inputs") {
        auto record = accept(Input::decode(message), pathText, "Got an Input JSON:");
        if (!record) {
            return;
        }
        const auto& type = record->IOTypeValue;
        // An input without an IOType value, or with any type other than Line, Mic or Virtual, is
        // only logged.
        if (type && (*type == "Line" || *type == "Mic")) {
            log_.line(cat("Found an analog input. Input ", path[3]));
            post([input = std::move(record).value()](ContentViewModel& model) {
                model.analogInputFound(input);
            });
        } else if (type && *type == "Virtual") {
            log_.line(cat("Found a Virtual Track. Number ", path[3]));
            post([input = std::move(record).value()](ContentViewModel& model) {
                model.virtualTrackFound(input);
            });
        } else {
            log_.emptyLine();
            log_.line("Just an input I don't care for");
        }
    } else {
        defaultBranch("jsonPath[2]");
    }
}

// Six-component paths are chosen by their fifth component, the property name.
void MessageDispatcher::routeSix(const std::vector<std::string>& path,
                                 const nlohmann::json& message, const std::string& pathText) {
    const std::string& value = path[4];
    if (value == "CRMonitorLevelTapered") {
        auto record = accept(volumeFloatJSON::decode(message), pathText, "Got a JSON:");
        if (!record) {
            return;
        }
        post(
            [level = record->data](ContentViewModel& model) { model.taperedLevelReceived(level); });
    } else if (value == "CRMonitorLevel") {
        auto record = accept(volumeDoubleJSON::decode(message), pathText, "Got a JSON:");
        if (!record) {
            return;
        }
        post(
            [level = record->data](ContentViewModel& model) { model.monitorLevelReceived(level); });
        // The level is mirrored to the surround sends right away from the reading thread, using
        // the snapshot that is current now rather than the posted change.
        mirrorToSurroundSends(true, record->data, false);
    } else if (value == "MixToMono") {
        auto record = accept(BoolJSON::decode(message), pathText, "Got a MixToMono JSON:");
        if (!record) {
            return;
        }
        post([mono = record->data](ContentViewModel& model) { model.monoReceived(mono); });
    } else if (value == "Mute") {
        muteReport(path, message, pathText);
    } else if (value == "MixInSource") {
        if (path[5] != "value") {
            return defaultBranch("jsonPath[5]");
        }
        auto record = accept(StringJSON::decode(message), pathText, "Got a MixInSourceValue JSON:");
        if (!record) {
            return;
        }
        // A cue is matched by comparing its OutputPath with the path's fourth component. Every
        // matching cue is updated, while input mutes stop at the first match.
        const auto number = numberAt(path, 3);
        // The snapshot holds only what the main thread has already published; devices and cues
        // still waiting in the queue are not in it, so early reports for them are dropped.
        const auto snapshot = model_.snapshot();
        if (!number || !snapshot->uaDevice) {
            return;
        }
        const auto& cues = snapshot->uaDevice->cues;
        for (std::size_t i = 0; i < cues.size(); ++i) {
            if (cues[i].OutputPath == number) {
                post([i, source = record->data](ContentViewModel& model) {
                    model.cueSourceReceived(i, source);
                });
            }
        }
    } else if (value == "IOType") {
        using Property = ContentViewModel::InputProperty;
        // IOType reports go to the model by input number, not by position, unlike mutes and cue
        // sources, which are resolved here.
        const auto number = numberAt(path, 3);
        if (path[5] == "enabled") {
            auto record = accept(BoolJSON::decode(message), pathText, "Got a IOType enabled JSON:");
            if (!record) {
                return;
            }
            if (number) {
                post([n = *number, flag = record->data](ContentViewModel& model) {
                    model.inputPropertyReceived(n, Property::ioTypeEnabled, flag);
                });
            }
        } else if (path[5] == "value") {
            auto record =
                accept(StringJSON::decode(message), pathText, "Got an IOType Value JSON:");
            if (!record) {
                return;
            }
            if (number) {
                post([n = *number, text = record->data](ContentViewModel& model) {
                    // A text report passes false as the unused flag.
                    model.inputPropertyReceived(n, Property::ioTypeValue, false, text);
                });
            }
        } else {
            defaultBranch("jsonPath[5]");
        }
    } else {
        defaultBranch("jsonPath[4]");
    }
}

// Eight-component paths carry phantom power: the seventh component must be "48V" and the eighth
// must be either "enabled" or "value".
void MessageDispatcher::routeEight(const std::vector<std::string>& path,
                                   const nlohmann::json& message, const std::string& pathText) {
    if (path[6] != "48V") {
        return defaultBranch("jsonPath[6]");
    }
    using Property = ContentViewModel::InputProperty;
    const bool enabled = path[7] == "enabled";
    if (!enabled && path[7] != "value") {
        return defaultBranch("jsonPath[7]");
    }
    auto record = accept(BoolJSON::decode(message), pathText,
                         enabled ? "Got a 48V enabled JSON:" : "Got a 48V value JSON:");
    if (!record) {
        return;
    }
    if (const auto number = numberAt(path, 3)) {
        post([n = *number, flag = record->data,
              property = enabled ? Property::phantomEnabled : Property::phantomValue](
                 ContentViewModel& model) { model.inputPropertyReceived(n, property, flag); });
    }
}

// Mute reports are decoded here without accept, so the heading is chosen after the collection is
// known. A decoding failure is logged as a parse error before any heading.
void MessageDispatcher::muteReport(const std::vector<std::string>& path,
                                   const nlohmann::json& message, const std::string& pathText) {
    const std::string& collection = path[2];
    if (collection != "inputs" && collection != "outputs" && collection != "auxs") {
        return defaultBranch("jsonPath[2]");
    }
    auto record = BoolJSON::decode(message);
    if (!record) {
        return parseError(record.error(), pathText);
    }
    const bool mute = record->data;
    log_.emptyLine();
    if (collection == "inputs") {
        log_.line("Got an input mute JSON:");
        log_.line(dump(*record));
        const auto number = numberAt(path, 3);
        const auto snapshot = model_.snapshot();
        if (!number || !snapshot->uaDevice) {
            return;
        }
        const auto& inputs = snapshot->uaDevice->inputs;
        // Only the first input with a matching number is updated. If no input matches, the report
        // is dropped without a log line.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].InputPath == number) {
                post([i, mute](ContentViewModel& model) { model.inputMuteReceived(i, mute); });
                return;
            }
        }
    } else if (collection == "outputs") {
        log_.line("Got an output mute JSON:");
        log_.line(dump(*record));
        post([mute](ContentViewModel& model) { model.outputMuteReceived(mute); });
        // The level argument is unused on the mute path, so 0.0 is passed.
        mirrorToSurroundSends(false, 0.0, mute);
    } else {
        log_.line("Got an aux mute JSON:");
        log_.line(dump(*record));
        if (const auto number = numberAt(path, 3)) {
            post([aux = *number, mute](ContentViewModel& model) {
                model.auxMuteReceived(aux, mute);
            });
        }
    }
}

// Sends one command per surround option, addressed by the device's multiUnitOrder together with
// the option's virtual input and send. A level report sets the gain and a mute report sets the
// bypass. Nothing is sent when the snapshot is not surround-active, has no device, or has no
// surround options or an empty list of them.
void MessageDispatcher::mirrorToSurroundSends(bool isLevel, double level, bool mute) {
    const auto snapshot = model_.snapshot();
    if (!snapshot->surroundActive() || !snapshot->uaDevice ||
        !snapshot->uaDevice->surroundOptions || snapshot->uaDevice->surroundOptions->empty()) {
        return;
    }
    const auto device = snapshot->uaDevice->multiUnitOrder;
    for (const auto& option : *snapshot->uaDevice->surroundOptions) {
        engine_.sendCommand(
            isLevel
                ? commands::setSurroundSendGain(device, option.virtualInput, option.send, level)
                : commands::setSurroundSendBypass(device, option.virtualInput, option.send, mute));
    }
}

}  // namespace fadewell
