#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "triggers/HotKeyService.h"

namespace fadewell {

// Where the desktop offers no global shortcuts: every registration is refused as unavailable,
// with the reason given (the registry keeps the stored binding for a later run), and no key
// ever arrives.
class NullHotKeyService final : public HotKeyService {
  public:
    explicit NullHotKeyService(std::string reason) : reason_(std::move(reason)) {}

    void setEventHandler(std::function<void(const HotKeyEvent&)>) override {}
    std::optional<HotKeyRefusal> registerHotKey(std::uint32_t, std::uint32_t,
                                                std::uint32_t) override {
        return HotKeyRefusal{HotKeyRefusal::Kind::unavailable, reason_};
    }
    void unregisterHotKey(std::uint32_t) override {}

  private:
    std::string reason_;
};

}  // namespace fadewell
