#pragma once
// Puts a new program in the place of this one and starts it. The new program is a package file
// beside the program (the download wrote it there), which is given the old file's mode, flushed
// and renamed over it, so the program's path always holds the old or the new program whole. The
// old program stays beside it under replaced_program_path until the new one has started.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "shell/services/package_file.h"
#include "shell/services/program_checks.h"

namespace quorvane::shell::services {

// "<program>.old", in the program's own folder.
std::filesystem::path replaced_program_path(const std::filesystem::path& program);

// What the new program must answer in its check mode: the release's version, within `limit`.
// Once `stop` is stopped, the checks end at once and nothing is installed.
struct ReleaseCheck {
  std::string version;
  std::chrono::milliseconds limit = kVersionCheckLimit;
  const TrialStop* stop = nullptr;
};

// An install's refusal; `of_package` when the new program itself does not start here, so its
// package is of no use any more, not when only its place could not be taken.
struct InstallRefusal : Refusal {
  bool of_package = false;
};

// Puts `package` in the place of `target` once it is a program that starts here: an ELF
// executable of the running program's machine with the running program's own loader, runnable in
// the target's folder (run bit, a mount that allows programs), whose loader finds every library
// it needs and which, started once with "--version", answers the release's version. On any
// refusal `target` and `package` stay as they were.
std::optional<InstallRefusal> install_program(const std::filesystem::path& target, PackageFile& package,
                                              const ReleaseCheck& release);

// Starts `target` in the place of this process, given `arguments` (the program name first),
// once every process this one started has ended (asked to, then made to after 5 s) and with
// none of its descriptors. When it cannot start, the replaced program is put back and started
// instead. Returns only when neither started, with the reason.
platform::Status restart_program(const std::filesystem::path& target, const std::vector<std::string>& arguments);

// Once the program at `target` has started: removes the program it replaced and what an
// install that was killed left half written beside it.
void forget_replaced_program(const std::filesystem::path& target);

}  // namespace quorvane::shell::services
