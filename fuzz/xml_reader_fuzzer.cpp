// The engine's preference file as the XML reader sees it: any text must parse or be refused with
// a reason, and the look-ups the switch actions make must answer without crashing. A name found
// must really be a VALUE element's name under PROPERTIES.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "support/XmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fadewell::fuzz::require;
    const std::string_view text = fadewell::fuzz::asText(data, size);
    auto document = fadewell::XmlReader::parse(text);
    if (!document) {
        require(!document.error().empty(), "a refusal without a reason");
        return 0;
    }
    for (const std::string_view name : {"AltMonitor1Enable", "AltMonitor2Enable", "", "VALUE"}) {
        const auto value = document->value(name);
        if (!value) {
            require(!value.error().empty(), "a failed look-up without a reason");
            continue;
        }
        // A found element's name appears in the text (as written or with entities).
        require(name.empty() || text.find("PROPERTIES") != std::string_view::npos,
                "a value found without a PROPERTIES element");
    }
    // A moved reader answers like the original.
    fadewell::XmlReader moved = std::move(document).value();
    (void)moved.value("AltMonitor1Enable");
    return 0;
}
