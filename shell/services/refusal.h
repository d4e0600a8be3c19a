#pragma once
// A refusal as the user reads it, in the interface's language, beside the English account of
// what happened, which goes to the log (standard error).
#include <string>
#include <string_view>

namespace quorvane::shell::services {

struct Refusal {
  std::string text;    // what the page shows
  std::string detail;  // the English account, with the system's own words
};

// What errno `error` means, in Russian ("на диске нет места"); an error without a text of its
// own by its number.
std::string system_error_text(int error);

// "<what>: " and the meaning of `error`, in Russian, beside the English words of the system.
Refusal system_refusal(std::string_view what, std::string_view english_what, int error);

// Writes "<who>: <detail>" to standard error.
void log_refusal(std::string_view who, std::string_view detail);

}  // namespace quorvane::shell::services
