#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace fadewell {

// Shortest decimal text that reads back to the same value, always with a fractional part
// ("-20.0", "0.537037"). Used for engine value texts and for log lines alike.
std::string formatDouble(double value);
std::string formatFloat(float value);

namespace text_detail {
template <class T>
void append(std::string& out, const T& part) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        out += part ? "true" : "false";
    } else if constexpr (std::is_same_v<D, char>) {
        out += part;
    } else if constexpr (std::is_integral_v<D>) {
        out += std::to_string(part);
    } else if constexpr (std::is_same_v<D, double>) {
        out += formatDouble(part);
    } else if constexpr (std::is_same_v<D, float>) {
        out += formatFloat(part);
    } else {
        out += std::string_view(part);
    }
}
}  // namespace text_detail

// Joins texts, numbers and Booleans into one string: cat("Total devices is ", 3).
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string out;
    (text_detail::append(out, parts), ...);
    return out;
}

// Reads a whole decimal integer ("12", "-3"; no spaces, no "+", nothing after the digits).
bool parseDecimal(std::string_view text, long long& value);

}  // namespace fadewell
