#pragma once

#include <string>

#include "support/Result.h"

namespace fadewell {

// What a file operation that returns nothing gives back on success.
struct Done {};

// Renames `from` to `to` without ever replacing anything: fails when something already exists at
// `to`, and when the file system cannot rename without that risk.
Result<Done> moveItem(const std::string& from, const std::string& to);

// Removes the item at `path` and, for a folder, everything in it. Links are removed, never
// followed. Fails when nothing is there.
Result<Done> removeItem(const std::string& path);

// Creates the folder at `path` with any missing parents.
Result<Done> createFolder(const std::string& path);

}  // namespace fadewell
