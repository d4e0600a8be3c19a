#pragma once
// A package the page asks the desktop to open: it must carry a minisign signature (the file's
// name + ".minisig" beside it) that verifies against the updater's compiled-in key. What opens
// is a copy of the verified bytes in a folder the page cannot write, so the file cannot be
// swapped between the check and the opening.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace quorvane::shell::services {

struct UpdatePackageGate {
  std::string pubkey;              // Base64 of the minisign public-key document
  std::filesystem::path verified;  // where verified copies go; only the newest is kept
};

// The verified copy of `package`, or why it does not verify.
platform::Result<std::filesystem::path> verified_package_copy(const std::filesystem::path& package,
                                                              const UpdatePackageGate& gate);

}  // namespace quorvane::shell::services
