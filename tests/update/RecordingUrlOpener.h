#pragma once

#include <string>
#include <vector>

#include "update/UrlOpener.h"

namespace fadewell::test {

// Records the addresses it is asked to open and answers with `launcherStarts`.
class RecordingUrlOpener final : public UrlOpener {
  public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return launcherStarts;
    }

    bool launcherStarts = true;
    std::vector<std::string> opened;
};

}  // namespace fadewell::test
