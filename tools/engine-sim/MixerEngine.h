#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "EngineTree.h"

namespace fadewell::sim {

using ClientId = std::uint64_t;

// One message for one client, without the terminator.
struct Delivery {
    ClientId client = 0;
    std::string message;
};

// The simulated engine's behaviour, apart from sockets: answers the get, subscribe,
// unsubscribe and set commands of its clients from the device tree, keeps the subscriptions
// and reports every change to the subscribers of the changed value. Single-threaded.
class MixerEngine final {
  public:
    // Receives one line per rejected or odd command (no terminator).
    using Reporter = std::function<void(std::string_view line)>;

    MixerEngine(EngineNode root, Reporter report);

    // One complete frame from a client; returns the messages to send, in order.
    std::vector<Delivery> handleCommand(ClientId client, std::string_view frame);

    // A change made at the device itself: `valueText` as JSON, or as plain text when it is not
    // JSON. Returns the reason on failure (nothing changes then), or "" with `out` holding the
    // reports for the subscribers.
    std::string applyControlSet(std::string_view path, std::string_view valueText,
                                std::vector<Delivery>& out);

    // Flips the talkback master and reports it; "" or the reason it could not.
    std::string toggleTalkbackMaster(std::vector<Delivery>& out);

    // The monitor output's two level messages (tapered, then decibels) of the unit a client
    // would control; empty when the fixture has no monitor output.
    std::vector<std::string> monitorLevelMessages();

    void forgetClient(ClientId client);
    void forgetAllClients();

  private:
    struct Change {
        std::string path;  // value path reported to subscribers
        Json value;
    };

    std::vector<Delivery> rejected(ClientId client, std::string_view command,
                                   const std::string& reason);
    // Applies a set to a resolved target; "" or the reason.
    std::string applySet(const PathTarget& target, std::string_view valueText,
                         std::vector<Change>& changes);
    void report(const std::vector<Change>& changes, std::vector<Delivery>& out) const;
    bool isSubscribed(ClientId client, const std::string& path) const;

    EngineNode root_;
    Reporter report_;
    std::map<std::string, std::set<ClientId>> subscribers_;
};

// A value message: {"path": …, "data": …}.
std::string valueMessage(const std::string& path, const Json& data);

}  // namespace fadewell::sim
