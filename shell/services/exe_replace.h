#pragma once
// Puts a new program in the place of this one and starts it. The new bytes go to a temporary
// file beside the program, which is flushed, given the old file's mode and renamed over it, so
// the program's path always holds the old or the new program whole. The old program stays
// beside it under replaced_program_path until the new one has started.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace quorvane::shell::services {

// "<program>.old", in the program's own folder.
std::filesystem::path replaced_program_path(const std::filesystem::path& program);

// Replaces `target` with `bytes` once they are a program that starts here: an ELF program of the
// running program's machine, runnable in the target's folder (run bit, a mount that allows
// programs) and whose loader finds every library it needs. On any failure `target` stays.
platform::Status install_program(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Starts `target` in the place of this process, given `arguments` (the program name first),
// once every process this one started has ended (asked to, then made to after 5 s) and with
// none of its descriptors. When it cannot start, the replaced program is put back and started
// instead. Returns only when neither started, with the reason.
platform::Status restart_program(const std::filesystem::path& target, const std::vector<std::string>& arguments);

// Once the program at `target` has started: removes the program it replaced and what an
// install that was killed left half written beside it.
void forget_replaced_program(const std::filesystem::path& target);

}  // namespace quorvane::shell::services
