/*
 * Maps each scan status to the text and colour of the status line and to its enumerator name, and
 * maps each colour to its name. Each switch lists every enumerator and has no default, so a
 * compiler warning on unhandled enumerators can flag a status added later. The return after each
 * switch is reached only for a value outside the enumeration.
 */
#include "plugins/PluginsScanStatus.h"

namespace fadewell {

std::string_view statusText(PluginsScanStatus status) {
    switch (status) {
        case PluginsScanStatus::scanning:
            return "Scanning Plugins...";
        case PluginsScanStatus::failed:
            return "Error:";
        case PluginsScanStatus::ready:
            return "Ready to Arrange Plugins.";
        case PluginsScanStatus::arrangingAAX:
            return "Arranging AAX Plugins...";
        case PluginsScanStatus::arrangingLogic:
            return "Arranging Logic Pro Plugins...";
        case PluginsScanStatus::completedAAX:
            return "Finished arranging AAX Plugins Successfully.";
        case PluginsScanStatus::completedLogic:
            return "Finished arranging Logic Pro Plugins Successfully.";
    }
    return {};
}

// Several statuses share a colour, so colourName(statusColour(s)) cannot tell them apart;
// statusText or caseName can.
StatusColour statusColour(PluginsScanStatus status) {
    switch (status) {
        case PluginsScanStatus::scanning:
        case PluginsScanStatus::failed:
            return StatusColour::red;
        case PluginsScanStatus::ready:
        case PluginsScanStatus::arrangingAAX:
        case PluginsScanStatus::arrangingLogic:
            return StatusColour::orange;
        case PluginsScanStatus::completedAAX:
        case PluginsScanStatus::completedLogic:
            return StatusColour::green;
    }
    // An out-of-range value falls back to red, the same colour as a failure.
    return StatusColour::red;
}

std::string_view colourName(StatusColour colour) {
    switch (colour) {
        case StatusColour::red:
            return "red";
        case StatusColour::orange:
            return "orange";
        case StatusColour::green:
            return "green";
    }
    return {};
}

std::string_view caseName(PluginsScanStatus status) {
    switch (status) {
        case PluginsScanStatus::scanning:
            return "scanning";
        case PluginsScanStatus::failed:
            return "failed";
        case PluginsScanStatus::ready:
            return "ready";
        case PluginsScanStatus::arrangingAAX:
            return "arrangingAAX";
        case PluginsScanStatus::arrangingLogic:
            return "arrangingLogic";
        case PluginsScanStatus::completedAAX:
            return "completedAAX";
        case PluginsScanStatus::completedLogic:
            return "completedLogic";
    }
    return {};
}

}  // namespace fadewell
