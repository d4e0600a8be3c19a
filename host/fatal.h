#pragma once
// Fatal start-up errors: a report on standard error (thread, source location, message), then
// the process ends with code 101.
#include <source_location>
#include <string_view>

namespace quorvane::host {

inline constexpr int kFatalExit = 101;

void report_fatal(std::string_view thread, std::string_view message,
                  std::source_location where = std::source_location::current());

[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace quorvane::host
