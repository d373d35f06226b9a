#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "EngineTree.h"

namespace fadewell::sim {

struct LoadedFixture {
    std::optional<EngineNode> root;
    std::string error;  // what is wrong with the file, when root is empty
};

// Reads a fixture (format in README.md): the root node with "properties", "devices" and
// "plugins", optional "templates" that nodes pull in with "use", and property shorthands.
// Checks the values every client relies on and derives each CRMonitorLevelTapered from its
// CRMonitorLevel.
LoadedFixture loadFixtureFile(const std::string& path);
LoadedFixture parseFixture(std::string_view text);

}  // namespace fadewell::sim
