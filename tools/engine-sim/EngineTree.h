#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace fadewell::sim {

// Ordered, so that answers list properties and children in the fixture's order.
using Json = nlohmann::ordered_json;

// One node of the engine's tree (the root, a device, an output, an input, a send, a plug-in).
// Properties map a name to a property object ({"value": …} plus "values", "enabled", "min",
// "max", "type" where the fixture gives them); collections are numbered child lists.
struct EngineNode {
    Json properties = Json::object();
    std::vector<std::pair<std::string, std::vector<EngineNode>>> collections;

    std::vector<EngineNode>* collection(std::string_view name);
    const std::vector<EngineNode>* collection(std::string_view name) const;
};

// What a path names after resolution. Paths are canonical: empty pieces dropped, so
// "/devices/0/outputs/" and "/devices/0/outputs" name the same collection.
struct PathTarget {
    enum class Kind { Node, Collection, Property, Field };

    Kind kind = Kind::Node;
    EngineNode* node = nullptr;                   // the node, or the property's owner
    std::vector<EngineNode>* children = nullptr;  // Kind::Collection only
    std::string collectionName;                   // Kind::Collection only
    std::string property;                         // Kind::Property and Kind::Field
    std::string field;                            // Kind::Field only
    std::string path;                             // canonical text of the whole path
    std::string nodePath;                         // canonical text of `node` ("" for the root)

    // For a property or a field: the path of the field that a value message reports
    // (a bare property means its "value").
    std::string valuePath() const;
    std::string valueField() const { return kind == Kind::Field ? field : "value"; }
};

struct Resolution {
    std::optional<PathTarget> target;
    std::string error;  // why the path names nothing, when target is empty
};

// The path's pieces between "/", empty pieces dropped.
std::vector<std::string> splitPath(std::string_view path);

// Resolves an absolute path. Child numbers are list positions, except below "/devices" where
// a deeper path addresses the device by its MultiUnitOrder (as the engine does); the device
// node itself ("/devices/N") is addressed by list position.
Resolution resolvePath(EngineNode& root, std::string_view path);

}  // namespace fadewell::sim
