#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/CommandSink.h"
#include "model/ContentViewModel.h"
#include "support/Log.h"
#include "support/MainQueue.h"
#include "support/Result.h"

namespace fadewell {

// Steps that other rooms provide; each may be empty.
struct DispatcherHooks {
    // Main thread, after the engine reported its version.
    std::function<void(const std::string& version)> checkForUpdate{};
    // Reading thread: the plug-in list ("/plugins") and one plug-in ("/plugins/N"). Each returns
    // the decoding error when the message does not decode.
    std::function<std::optional<std::string>(const nlohmann::json& message)> pluginList{};
    std::function<std::optional<std::string>(const nlohmann::json& message,
                                             const std::vector<std::string>& path)>
        pluginReply{};
    // Reading thread, after the MaxSpans answer.
    std::function<void()> continueSurroundSetup{};
};

// Routes every engine message by the shape of its path into the model. Runs on the engine's
// reading thread; every model change is posted to the main queue in arrival order.
class MessageDispatcher {
  public:
    using Hooks = DispatcherHooks;

    MessageDispatcher(Log& log, MainQueue& mainQueue, CommandSink& engine, ContentViewModel& model,
                      Hooks hooks = {});

    // One complete message text without its terminator. Reading thread only.
    void handleMessage(std::string_view message);

  private:
    void routeOne(const std::vector<std::string>& path, const nlohmann::json& message,
                  const std::string& pathText);
    void routeTwo(const std::vector<std::string>& path, const nlohmann::json& message,
                  const std::string& pathText);
    void routeThree(const std::vector<std::string>& path, const nlohmann::json& message,
                    const std::string& pathText);
    void routeFour(const std::vector<std::string>& path, const nlohmann::json& message,
                   const std::string& pathText);
    void routeSix(const std::vector<std::string>& path, const nlohmann::json& message,
                  const std::string& pathText);
    void routeEight(const std::vector<std::string>& path, const nlohmann::json& message,
                    const std::string& pathText);
    void muteReport(const std::vector<std::string>& path, const nlohmann::json& message,
                    const std::string& pathText);
    void mirrorToSurroundSends(bool isLevel, double level, bool mute);

    void parseError(const std::string& error, const std::string& pathText);
    // The decoded record after logging `heading` and its dump, or nothing after logging the
    // parse error.
    template <class Record>
    std::optional<Record> accept(Result<Record> record, const std::string& pathText,
                                 std::string_view heading);
    void defaultBranch(std::string_view which);
    void post(std::function<void(ContentViewModel&)> change);

    Log& log_;
    MainQueue& mainQueue_;
    CommandSink& engine_;
    ContentViewModel& model_;
    Hooks hooks_;
    // The discovery pass whose device list fanned out last; device answers belong to it.
    std::uint64_t fanOutPass_ = 0;
};

}  // namespace fadewell
