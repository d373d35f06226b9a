/*
 * Fills the script-runner role where AppleScript cannot run: load accepts any source, and every
 * run of the result fails with briefMessage.
 */
#include "platform/linux/UnavailableScriptRunner.h"

#include "support/Text.h"

namespace fadewell {
namespace {

class UnavailableScript final : public Script {
  public:
    ScriptOutcome execute() override {
        ScriptError error;
        error.briefMessage = UnavailableScriptRunner::briefMessage;
        // The description repeats the brief message in an NSAppleScriptErrorBriefMessage
        // dictionary text.
        error.description = cat("{NSAppleScriptErrorBriefMessage = \"",
                                UnavailableScriptRunner::briefMessage, "\";}");
        return ScriptOutcome{std::nullopt, std::move(error)};
    }
};

}  // namespace

std::unique_ptr<Script> UnavailableScriptRunner::load(const std::string&) {
    return std::make_unique<UnavailableScript>();
}

}  // namespace fadewell
