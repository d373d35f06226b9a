#pragma once

#include <optional>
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

// An operation that either happens or is refused with a reason.
template <>
class Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const std::string& error() const { return error_->description; }

  private:
    std::optional<Error> error_;
};

}  // namespace fadewell
