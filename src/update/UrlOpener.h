#pragma once

#include <string>

namespace fadewell {

// Hands an address to the desktop's default handler (the browser for https).
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;

    // Opens `url`, which the caller has already validated; returns whether a launcher started.
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace fadewell
