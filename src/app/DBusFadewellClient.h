#pragma once

#include "app/FadewellClient.h"

namespace fadewell {

// Calls the running Fadewell's scripting interface on the session bus.
class DBusFadewellClient final : public FadewellClient {
  public:
    Result<std::string> call(std::string_view method,
                             const std::vector<ClientArgument>& arguments) override;
};

}  // namespace fadewell
