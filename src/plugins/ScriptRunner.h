#pragma once

#include <memory>
#include <optional>
#include <string>

namespace fadewell {

// What the platform reports when a script fails: the whole error information as one line of
// text, and its brief message when it has one.
struct ScriptError {
    std::string description;
    std::optional<std::string> briefMessage;
};

// How a script run ended: the text it returned, if any, and the error information, if any.
struct ScriptOutcome {
    std::optional<std::string> stringValue;
    std::optional<ScriptError> error;
};

// A script ready to run.
class Script {
  public:
    virtual ~Script() = default;
    // Runs to the end (possibly minutes); may be called on any thread, once.
    virtual ScriptOutcome execute() = 0;
};

// Turns AppleScript source into something runnable.
class ScriptRunner {
  public:
    virtual ~ScriptRunner() = default;
    // The script for `source`, or nullptr when no script object can be made from it.
    virtual std::unique_ptr<Script> load(const std::string& source) = 0;
};

}  // namespace fadewell
