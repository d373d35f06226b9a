#pragma once

#include <string>
#include <utility>
#include <variant>

namespace fadewell {

// The outcome of an operation that can fail with a readable description (decoding, parsing,
// file work). Failures are values, not exceptions, so callers log and carry on.
struct Error {
    std::string description;
};

template <class T>
class Result {
  public:
    Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
    Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(state_); }
    T& value() & { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<Error>(state_).description; }

  private:
    std::variant<T, Error> state_;
};

}  // namespace fadewell
