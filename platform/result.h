#pragma once
// Outcomes of platform and host operations: success, or the operation's own error text.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quorvane::platform {

// Success, or an error text that is passed on to the page unchanged.
class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string text) { return Status(std::move(text)); }
  bool ok() const { return !error_.has_value(); }
  const std::string& error() const { return *error_; }

 private:
  Status() = default;
  explicit Status(std::string text) : error_(std::move(text)) {}
  std::optional<std::string> error_;
};

// A value, or an error text.
template <typename T>
class Result {
 public:
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result failure(std::string text) { return Result(std::in_place_index<1>, std::move(text)); }
  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, typename V>
  Result(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, std::string> state_;
};

}  // namespace quorvane::platform
