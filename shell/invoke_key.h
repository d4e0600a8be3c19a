#pragma once
// The per-run key that the page presents with every call.
#include <string>
#include <string_view>

namespace quorvane::shell {

// 256 random bits from the kernel, as 64 lower-case hex digits.
std::string make_invoke_key();

// Compares without an early exit, so timing does not tell how much of a guess was right.
bool invoke_key_matches(std::string_view expected, std::string_view given);

}  // namespace quorvane::shell
