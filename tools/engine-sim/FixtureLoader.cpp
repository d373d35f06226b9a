/*
 * Turns fixture JSON into an EngineNode tree and checks it. buildRoot splits the top-level object
 * into the templates, a description string that is checked and then dropped, and the root node's
 * own members. NodeBuilder builds each node by first building the template it names with "use",
 * then laying the node's own properties and collections over it. After building, the properties
 * the engine code reads directly are checked on the root, on every device and on every plug-in,
 * and only then is each CRMonitorLevelTapered derived. parseFixture turns JSON errors and
 * FixtureError into LoadedFixture's error text, and loadFixtureFile adds file reading and the file
 * name.
 */
#include "FixtureLoader.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "MonitorTaper.h"

namespace fadewell::sim {

namespace {

// Separates problems in the fixture's content from other exceptions; parseFixture catches only
// this type and the JSON library's exceptions.
class FixtureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Counts only "use" hops, since children are built at their parent's depth; a template that uses
// itself reaches 17 and throws here instead of recursing without end.
constexpr int kMaxTemplateDepth = 16;

// A property given as a bare value stands for {"value": …}.
Json normalisedProperty(const Json& given, const std::string& where) {
    if (given.is_object()) {
        // An object is taken as a full property object, so it must carry "value"; a new property
        // given as {"min": 0} alone is rejected.
        if (!given.contains("value")) {
            throw FixtureError(where + ": property object without \"value\"");
        }
        return given;
    }
    // Example: "DeviceName": "Main" becomes {"value": "Main"}.
    return Json{{"value", given}};
}

class NodeBuilder {
  public:
    explicit NodeBuilder(const Json& templates) : templates_(templates) {}

    // Builds one node; `where` is the dotted location used in error messages, and `depth` counts
    // the templates entered so far.
    EngineNode build(const Json& description, const std::string& where, int depth = 0) {
        if (!description.is_object()) {
            throw FixtureError(where + ": a node must be a JSON object");
        }
        if (depth > kMaxTemplateDepth) {
            throw FixtureError(where + ": templates nest too deep (a cycle?)");
        }
        EngineNode node;
        // The template is built before the node's own members are read, wherever "use" stands
        // among them, so those members always override it.
        if (const auto use = description.find("use"); use != description.end()) {
            if (!use->is_string()) {
                throw FixtureError(where + ": \"use\" must name a template");
            }
            const auto name = use->get<std::string>();
            const auto found = templates_.find(name);
            if (found == templates_.end()) {
                throw FixtureError(where + ": unknown template \"" + name + "\"");
            }
            node = build(*found, where + " (template " + name + ")", depth + 1);
        }
        for (const auto& [key, value] : description.items()) {
            const std::string at = where + "." + key;
            // Keys are handled in fixture order; "comment" is allowed on any node and ignored.
            if (key == "use" || key == "comment") {
                continue;
            }
            if (key == "properties") {
                if (!value.is_object()) {
                    throw FixtureError(at + ": must be an object");
                }
                for (const auto& [name, given] : value.items()) {
                    // operator[] inserts null for a property the template did not give, which
                    // sends it to the last branch. A template object plus a given object merges
                    // field by field; a template object plus a bare value replaces only "value"
                    // and keeps min, max and the rest; a new property is normalised, so a new
                    // object must have "value".
                    auto& slot = node.properties[name];
                    if (slot.is_object() && given.is_object()) {
                        // Field by field, so a node can change one field of a template's
                        // property ({"enabled": false}) and keep the rest.
                        for (const auto& [field, fieldValue] : given.items()) {
                            slot[field] = fieldValue;
                        }
                    } else if (slot.is_object()) {
                        slot["value"] = given;
                    } else {
                        slot = normalisedProperty(given, at + "." + name);
                    }
                }
                continue;
            }
            // Every other member names a collection, whose children are built in the order given.
            if (!value.is_array()) {
                throw FixtureError(at + ": unknown member (collections are arrays)");
            }
            std::vector<EngineNode> children;
            children.reserve(value.size());
            for (std::size_t i = 0; i < value.size(); ++i) {
                // Children keep the parent's depth: only "use" counts towards kMaxTemplateDepth.
                children.push_back(build(value[i], at + "[" + std::to_string(i) + "]", depth));
            }
            // A collection the template already has is replaced whole, not merged by position, and
            // keeps the template's place in the order.
            if (auto* existing = node.collection(key)) {
                *existing = std::move(children);
            } else {
                node.collections.emplace_back(key, std::move(children));
            }
        }
        return node;
    }

  private:
    const Json& templates_;
};

// Returns the property's "value"; every property object built above has one, since new ones are
// normalised and merged ones start from a normalised template property.
const Json& requireProperty(const EngineNode& node, const std::string& name,
                            const std::string& where) {
    const auto it = node.properties.find(name);
    if (it == node.properties.end()) {
        throw FixtureError(where + ": missing property " + name);
    }
    return (*it)["value"];
}

// These checks each throw with the location and name when the property is missing or its value has
// the wrong JSON type; a float such as 1.0 fails requireInteger.
void requireBool(const EngineNode& node, const std::string& name, const std::string& where) {
    if (!requireProperty(node, name, where).is_boolean()) {
        throw FixtureError(where + "." + name + ": value must be true or false");
    }
}

void requireString(const EngineNode& node, const std::string& name, const std::string& where) {
    if (!requireProperty(node, name, where).is_string()) {
        throw FixtureError(where + "." + name + ": value must be a string");
    }
}

void requireInteger(const EngineNode& node, const std::string& name, const std::string& where) {
    if (!requireProperty(node, name, where).is_number_integer()) {
        throw FixtureError(where + "." + name + ": value must be an integer");
    }
}

// The tapered level always follows the decibel level, so a fixture gives only the latter.
void deriveTaperedLevels(EngineNode& node, const std::string& where) {
    // Only nodes that give CRMonitorLevel get a tapered level; the loop below visits every node of
    // every collection.
    const auto level = node.properties.find("CRMonitorLevel");
    if (level != node.properties.end()) {
        const Json& decibels = (*level)["value"];
        if (!decibels.is_number()) {
            throw FixtureError(where + ".CRMonitorLevel: value must be a number");
        }
        auto& tapered = node.properties["CRMonitorLevelTapered"];
        // A tapered property the fixture already gives keeps its other fields, but its value is
        // always overwritten below.
        if (!tapered.is_object()) {
            tapered = Json{{"value", 0.0}, {"min", 0.0}, {"max", 1.0}};
        }
        // Rounded to float precision, as MixerEngine::applySet rounds it, so a later set of the
        // same decibel level compares equal and reports no sibling change. Example: -20 dB gives
        // 10^(-20/60), about 0.464.
        tapered["value"] =
            static_cast<double>(static_cast<float>(decibelsToTaper(decibels.get<double>())));
    }
    for (auto& [name, children] : node.collections) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            deriveTaperedLevels(children[i], where + "." + name + "[" + std::to_string(i) + "]");
        }
    }
}

// Every top-level key except "templates" and "description" becomes a member of the root node, so
// the root itself may also use a template.
EngineNode buildRoot(const Json& document) {
    if (!document.is_object()) {
        throw FixtureError("the fixture must be a JSON object");
    }
    Json templates = Json::object();
    Json rootDescription = Json::object();
    for (const auto& [key, value] : document.items()) {
        if (key == "templates") {
            if (!value.is_object()) {
                throw FixtureError("templates: must be an object of nodes");
            }
            templates = value;
        } else if (key == "description") {
            if (!value.is_string()) {
                throw FixtureError("description: must be a string");
            }
        } else {
            rootDescription[key] = value;
        }
    }
    // The builder holds a reference to `templates`, which lives until this function returns.
    NodeBuilder builder(templates);
    EngineNode root = builder.build(rootDescription, "fixture");

    // Checks follow the build, so a required property may come from a template.
    // MixerEngine::monitorLevelMessages reads MultiUnitOrder with get<long long>, which needs the
    // integer checked here.
    requireBool(root, "TalkbackMaster", "fixture");
    requireBool(root, "TalkbackOn", "fixture");
    const auto version = root.properties.find("Version");
    if (version == root.properties.end() || !(*version)["value"].is_string() ||
        !version->contains("type") || !(*version)["type"].is_string()) {
        throw FixtureError("fixture.Version: needs string members \"type\" and \"value\"");
    }
    const auto* devices = root.collection("devices");
    // An empty list passes; only a missing one fails.
    if (!devices) {
        throw FixtureError("fixture: missing the \"devices\" list (it may be empty)");
    }
    for (std::size_t i = 0; i < devices->size(); ++i) {
        const auto& device = (*devices)[i];
        const std::string where = "devices[" + std::to_string(i) + "]";
        requireInteger(device, "DeviceHwID", where);
        requireBool(device, "DeviceOnline", where);
        requireString(device, "DeviceName", where);
        requireInteger(device, "MultiUnitOrder", where);
        requireString(device, "DeviceTypeID", where);
    }
    const auto* plugins = root.collection("plugins");
    if (!plugins) {
        throw FixtureError("fixture: missing the \"plugins\" list (it may be empty)");
    }
    for (std::size_t i = 0; i < plugins->size(); ++i) {
        const auto& plugin = (*plugins)[i];
        const std::string where = "plugins[" + std::to_string(i) + "]";
        requireString(plugin, "Name", where);
        requireString(plugin, "Status", where);
        requireBool(plugin, "Authorized", where);
        requireBool(plugin, "Demoing", where);
    }
    // Runs after validation, so a missing required property is reported before a non-numeric
    // CRMonitorLevel.
    deriveTaperedLevels(root, "fixture");
    return root;
}

}  // namespace

// Parse errors and type errors from get arrive as Json::exception; both these and FixtureError
// become error text with an empty root, while any other exception propagates.
LoadedFixture parseFixture(std::string_view text) {
    try {
        const Json document = Json::parse(text);
        return {buildRoot(document), {}};
    } catch (const Json::exception& error) {
        return {std::nullopt, error.what()};
    } catch (const FixtureError& error) {
        return {std::nullopt, error.what()};
    }
}

LoadedFixture loadFixtureFile(const std::string& path) {
    // Binary mode hands the bytes to the parser unchanged.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {std::nullopt, "cannot open " + path};
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Only bad() marks a failed read; an empty file yields empty text, which then fails in the
    // parser.
    if (file.bad()) {
        return {std::nullopt, "cannot read " + path};
    }
    auto loaded = parseFixture(text.str());
    if (!loaded.root) {
        // Parse errors get the file name in front; the two errors above already name it.
        loaded.error = path + ": " + loaded.error;
    }
    return loaded;
}

}  // namespace fadewell::sim
