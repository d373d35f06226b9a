/*
 * Formats floats and doubles as fixed decimal text with the shortest digits that read back
 * exactly, and parses whole decimal integers with from_chars.
 */
#include "support/Text.h"

#include <charconv>
#include <cmath>

namespace fadewell {

namespace {

template <class F>
std::string formatShortest(F value) {
    // Large enough for the longest shortest fixed form of any double (about 330 characters).
    char buffer[512];
    // to_chars with a format but no precision gives the shortest round-trip form, so 1e-5 becomes
    // "0.00001".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return "nan";
    }
    std::string out(buffer, result.ptr);
    // Whole values gain ".0": 20.0 formats as "20", which becomes "20.0". Infinities, printed as
    // "inf", are left as they are.
    if (std::isfinite(value) && out.find('.') == std::string::npos) {
        out += ".0";
    }
    return out;
}

}  // namespace

std::string formatDouble(double value) {
    return formatShortest(value);
}

std::string formatFloat(float value) {
    return formatShortest(value);
}

bool parseDecimal(std::string_view text, long long& value) {
    if (text.empty()) {
        return false;
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value);
    // Both checks matter: "12x" parses 12 but stops before the end, and an out-of-range value sets
    // ec, so either case returns false.
    return result.ec == std::errc() && result.ptr == last;
}

}  // namespace fadewell
