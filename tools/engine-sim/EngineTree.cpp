/*
 * Resolves slash-separated paths in the simulated engine's tree of EngineNode values into a
 * PathTarget of one of four kinds: a node, a named collection of child nodes, a JSON property, or
 * one field of an object property. Nodes keep their children in named collections. Resolution
 * alternates a collection name with a child number until it reaches a property or runs out of
 * pieces. A failure returns no target and a message naming the piece that did not match.
 */
#include "EngineTree.h"

#include <charconv>

namespace fadewell::sim {

namespace {

// Numbers in paths are plain decimal without sign or leading zeros.
std::optional<std::size_t> parseChildNumber(std::string_view text) {
    // Leading zeros are rejected so each child has one spelling: "07" fails, while "0" and "7"
    // parse.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::size_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars must consume the whole text, so "3a" fails; a number too large for size_t also
    // reports an error.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Skips devices whose MultiUnitOrder is missing, not an object, or lacks an integer "value"; the
// first device whose value equals order wins.
EngineNode* deviceByMultiUnitOrder(std::vector<EngineNode>& devices, std::size_t order) {
    for (auto& device : devices) {
        const auto it = device.properties.find("MultiUnitOrder");
        if (it == device.properties.end() || !it->is_object()) {
            continue;
        }
        const auto value = it->find("value");
        if (value != it->end() && value->is_number_integer() &&
            value->get<long long>() == static_cast<long long>(order)) {
            return &device;
        }
    }
    return nullptr;
}

}  // namespace

// Linear search over collections by name; the first collection with a matching name is returned,
// or null when none matches.
std::vector<EngineNode>* EngineNode::collection(std::string_view name) {
    for (auto& [collectionName, children] : collections) {
        if (collectionName == name) {
            return &children;
        }
    }
    return nullptr;
}

const std::vector<EngineNode>* EngineNode::collection(std::string_view name) const {
    for (const auto& [collectionName, children] : collections) {
        if (collectionName == name) {
            return &children;
        }
    }
    return nullptr;
}

// A Field target already names its field; other kinds read through an appended "value" field, so
// "/devices/0/Gain" becomes "/devices/0/Gain/value".
std::string PathTarget::valuePath() const {
    return kind == Kind::Field ? path : path + "/value";
}

// Empty pieces from leading, trailing or doubled slashes are dropped, so "/a//b/" gives {"a",
// "b"}.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            pieces.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return pieces;
}

Resolution resolvePath(EngineNode& root, std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return {std::nullopt, "path does not start with /"};
    }
    const auto pieces = splitPath(path);
    EngineNode* node = &root;
    std::string nodePath;
    std::size_t i = 0;
    while (i < pieces.size()) {
        const std::string& piece = pieces[i];
        // Collection names are tried before properties, so a collection hides a property of the
        // same name.
        if (auto* children = node->collection(piece)) {
            if (i + 1 == pieces.size()) {
                PathTarget target;
                target.kind = PathTarget::Kind::Collection;
                target.node = node;
                target.children = children;
                target.collectionName = piece;
                target.nodePath = nodePath;
                target.path = nodePath + "/" + piece;
                return {std::move(target), {}};
            }
            const std::string& key = pieces[i + 1];
            const auto number = parseChildNumber(key);
            if (!number) {
                return {std::nullopt, "not a child number: " + key};
            }
            EngineNode* child = nullptr;
            // Under the root's "devices", the number is matched against MultiUnitOrder, but only
            // when the path continues past the device. "/devices/2" alone selects the third entry
            // by position.
            const bool byUnitOrder = node == &root && piece == "devices" && i + 2 < pieces.size();
            if (byUnitOrder) {
                child = deviceByMultiUnitOrder(*children, *number);
                if (!child) {
                    return {std::nullopt, "no device with MultiUnitOrder " + key};
                }
            } else if (*number < children->size()) {
                child = &(*children)[*number];
            } else {
                return {std::nullopt, "no " + piece + " number " + key};
            }
            node = child;
            // The path records the key as written, so a device found by MultiUnitOrder keeps that
            // number in its path rather than its position.
            nodePath += "/" + piece + "/" + key;
            i += 2;
            continue;
        }
        const auto property = node->properties.find(piece);
        if (property == node->properties.end()) {
            return {std::nullopt, "nothing called " + piece + " under " +
                                      (nodePath.empty() ? std::string("/") : nodePath)};
        }
        PathTarget target;
        target.node = node;
        target.nodePath = nodePath;
        target.property = piece;
        target.path = nodePath + "/" + piece;
        if (i + 1 == pieces.size()) {
            target.kind = PathTarget::Kind::Property;
            return {std::move(target), {}};
        }
        // At most one field may follow a property; "/Gain/value/x" fails here, naming "value".
        if (i + 2 < pieces.size()) {
            return {std::nullopt, "path goes on below the field " + pieces[i + 1]};
        }
        const std::string& field = pieces[i + 1];
        // The field must exist inside an object-valued property.
        if (!property->is_object() || !property->contains(field)) {
            return {std::nullopt, piece + " has no field " + field};
        }
        target.kind = PathTarget::Kind::Field;
        target.field = field;
        target.path += "/" + field;
        return {std::move(target), {}};
    }
    // Running out of pieces right after a child number, or having no pieces at all as with "/",
    // names a node; the root's path is "/".
    PathTarget target;
    target.kind = PathTarget::Kind::Node;
    target.node = node;
    target.nodePath = nodePath;
    target.path = nodePath.empty() ? "/" : nodePath;
    return {std::move(target), {}};
}

}  // namespace fadewell::sim
