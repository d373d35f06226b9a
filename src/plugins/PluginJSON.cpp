/*
 * Turns the engine's JSON replies into PluginsJSON and PluginJSON records. Decoding stops at the
 * first problem and returns it as an Error naming the dotted location, such as
 * data.properties.Name.value. member() is the shared lookup: it checks that a node is an object
 * and has the key. propertyValue() applies it twice for the property-then-value shape and checks
 * the JSON type before reading. decodePluginJSON() adds the bundle checks on top of
 * decodePluginProperties().
 */
#include "plugins/PluginJSON.h"

#include <nlohmann/json.hpp>

#include "support/Text.h"

namespace fadewell {
namespace {

using json = nlohmann::json;

Error missingKey(const std::string& key, const std::string& where) {
    return Error{cat("No value associated with key \"", key, "\" at ", where)};
}

Error wrongType(const std::string& expected, const json& found, const std::string& where) {
    return Error{cat("Expected ", expected, " at ", where, " but found ", found.type_name())};
}

// The member `key` of `parent`, which must itself be an object; nullptr with `error` set if not.
const json* member(const json& parent, const char* key, const std::string& where, Error& error) {
    // An empty location means the root message and is reported as "top level". The returned
    // pointer points into `parent`, so it is valid only while `parent` is.
    if (!parent.is_object()) {
        error = wrongType("an object", parent, where.empty() ? std::string("top level") : where);
        return nullptr;
    }
    const auto found = parent.find(key);
    if (found == parent.end()) {
        error = missingKey(key, where.empty() ? std::string("top level") : where);
        return nullptr;
    }
    return &*found;
}

std::string joinPath(const std::string& where, const char* key) {
    // Example: "data.properties" and "Name" give "data.properties.Name"; an empty start gives just
    // the key.
    return where.empty() ? std::string(key) : cat(where, ".", key);
}

// Reads properties.<key>.value, which must hold the JSON type `isType` checks.
template <class T, class Check>
Result<T> propertyValue(const json& properties, const char* key, const char* expected,
                        Check isType) {
    const std::string where = "data.properties";
    Error error;
    const json* property = member(properties, key, where, error);
    if (property == nullptr) {
        return error;
    }
    const std::string propertyWhere = joinPath(where, key);
    const json* value = member(*property, PluginJSONKeys::ValueKey::value, propertyWhere, error);
    if (value == nullptr) {
        return error;
    }
    // The type is checked before get<T>() because nlohmann's get throws on a mismatched type. A
    // wrong type instead becomes an Error such as Expected a Boolean at
    // data.properties.Demoing.value but found string.
    if (!isType(*value)) {
        return wrongType(expected, *value, joinPath(propertyWhere, "value"));
    }
    return value->get<T>();
}

}  // namespace

Result<PluginsJSON> decodePluginsJSON(const json& message) {
    Error error;
    const json* path = member(message, "path", "", error);
    if (path == nullptr) {
        return error;
    }
    if (!path->is_string()) {
        return wrongType("a string", *path, "path");
    }
    const json* data = member(message, "data", "", error);
    if (data == nullptr) {
        return error;
    }
    const json* children = member(*data, "children", "data", error);
    if (children == nullptr) {
        return error;
    }
    if (!children->is_object()) {
        return wrongType("an object", *children, "data.children");
    }
    PluginsJSON decoded;
    decoded.path = path->get<std::string>();
    // Each child is added when its name is met and then filled field by field. At any non-object
    // child or non-string field, the partly built record is dropped and only the error is
    // returned. An empty children object decodes to no children.
    for (const auto& [childName, child] : children->items()) {
        const std::string where = cat("data.children.", childName);
        if (!child.is_object()) {
            return wrongType("an object", child, where);
        }
        auto& fields = decoded.data.children[childName];
        for (const auto& [fieldName, field] : child.items()) {
            if (!field.is_string()) {
                return wrongType("a string", field, cat(where, ".", fieldName));
            }
            fields[fieldName] = field.get<std::string>();
        }
    }
    return decoded;
}

Result<PluginJSON> decodePluginProperties(const json& message) {
    using Keys = PluginJSONKeys;
    Error error;
    const json* data = member(message, Keys::OuterKey::data, "", error);
    if (data == nullptr) {
        return error;
    }
    const json* properties = member(*data, Keys::DataKey::properties, "data", error);
    if (properties == nullptr) {
        return error;
    }
    const auto isString = [](const json& value) { return value.is_string(); };
    const auto isBoolean = [](const json& value) { return value.is_boolean(); };

    // Properties are read in the order Name, Status, Authorized, Demoing, and the first one that
    // fails is the one reported.
    auto name =
        propertyValue<std::string>(*properties, Keys::PropertiesKeys::name, "a string", isString);
    if (!name) {
        return Error{name.error()};
    }
    auto status =
        propertyValue<std::string>(*properties, Keys::PropertiesKeys::status, "a string", isString);
    if (!status) {
        return Error{status.error()};
    }
    const auto authorized =
        propertyValue<bool>(*properties, Keys::PropertiesKeys::authorized, "a Boolean", isBoolean);
    if (!authorized) {
        return Error{authorized.error()};
    }
    const auto demoing =
        propertyValue<bool>(*properties, Keys::PropertiesKeys::demoing, "a Boolean", isBoolean);
    if (!demoing) {
        return Error{demoing.error()};
    }
    // in_used and in_unused keep their false defaults here.
    PluginJSON plugin;
    plugin.name = std::move(name).value();
    plugin.status = std::move(status).value();
    plugin.authorized = authorized.value();
    plugin.demoing = demoing.value();
    return plugin;
}

Result<PluginJSON> decodePluginJSON(const json& message, const AaxFolders& folders,
                                    const Log& log) {
    auto decoded = decodePluginProperties(message);
    if (!decoded) {
        return decoded;
    }
    PluginJSON plugin = std::move(decoded).value();
    const auto usedPath = bundlePath(folders.used, plugin.name);
    const auto unusedPath = bundlePath(folders.unused, plugin.name);
    // If either folder path cannot be built, the record is still returned as a success with both
    // folder flags false. countPlugins then puts it under missing files.
    if (!usedPath || !unusedPath) {
        log.line(cat("Plugin name \"", printableName(plugin.name),
                     "\" is not a plain file name; not looking for its AAX bundle"));
        return plugin;
    }
    plugin.in_used = itemExists(*usedPath);
    plugin.in_unused = itemExists(*unusedPath);
    return plugin;
}

}  // namespace fadewell
