#pragma once

#include <string_view>

namespace fadewell {

// Where the plug-in scan and the arrangers stand; shown as one status line on the Plugins page.
enum class PluginsScanStatus {
    scanning,
    failed,
    ready,
    arrangingAAX,
    arrangingLogic,
    completedAAX,
    completedLogic,
};

enum class StatusColour { red, orange, green };

// The status line's text ("Error:" for failed; the page shows the error detail below it).
std::string_view statusText(PluginsScanStatus status);
StatusColour statusColour(PluginsScanStatus status);
std::string_view colourName(StatusColour colour);     // "red", "orange", "green"
std::string_view caseName(PluginsScanStatus status);  // "scanning", "arrangingAAX", ...

}  // namespace fadewell
