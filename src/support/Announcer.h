#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace fadewell {

// Ends a listener's subscription when destroyed (or on reset()). Safe to outlive the announcer.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (cancel_)
            std::exchange(cancel_, {})();
    }
    bool active() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

// Tells any number of listeners about changes of type Event, in subscription order. Main thread
// only. A listener may subscribe or unsubscribe (itself or others) while being told: removed
// listeners are not called again, added ones hear from the next announcement on.
template <class Event>
class Announcer {
  public:
    using Listener = std::function<void(const Event&)>;

    Announcer() : listeners_(std::make_shared<Listeners>()) {}
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    [[nodiscard]] Subscription subscribe(Listener listener) {
        const std::uint64_t id = nextId_++;
        listeners_->emplace(id, std::make_shared<Listener>(std::move(listener)));
        std::weak_ptr<Listeners> weak = listeners_;
        return Subscription([weak, id] {
            if (auto listeners = weak.lock())
                listeners->erase(id);
        });
    }

    void announce(const Event& event) const {
        // Copy the ids first: listeners may change the set while they run.
        std::vector<std::uint64_t> ids;
        ids.reserve(listeners_->size());
        for (const auto& entry : *listeners_)
            ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            auto found = listeners_->find(id);
            if (found == listeners_->end())
                continue;
            std::shared_ptr<Listener> listener = found->second;  // survives its own removal
            (*listener)(event);
        }
    }

    std::size_t listenerCount() const { return listeners_->size(); }

  private:
    using Listeners = std::map<std::uint64_t, std::shared_ptr<Listener>>;
    std::shared_ptr<Listeners> listeners_;
    std::uint64_t nextId_ = 1;
};

}  // namespace fadewell
