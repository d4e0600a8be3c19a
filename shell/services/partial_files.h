#pragma once
// Files being received are written beside their target under a fixed prefix and renamed over
// it when whole. A picked path admits that one sibling too; its folder is written down in a
// record outside the page's reach (read and written as a plain file only, never through a link),
// and at the next start every prefixed file in a recorded folder or the download folder that
// nobody holds (left by a killed run) is removed.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell::services {

inline constexpr std::string_view kPartialPrefix = ".quorvane-part-";

// The temporary beside `path`: same folder, the prefix before the file name.
std::string partial_sibling(std::string_view path);

class PartialFiles {
 public:
  // `record` lists folders, one a line; `always` are swept whether recorded or not.
  PartialFiles(std::filesystem::path record, std::vector<std::filesystem::path> always);
  // Notes the folder of a picked path before anything is written there.
  void remember(std::string_view picked);
  // Removes the leftovers of earlier runs and starts a fresh record; once, before the page runs.
  void sweep();

 private:
  std::filesystem::path record_;
  std::vector<std::filesystem::path> always_;
  std::mutex mutex_;
  std::set<std::string> noted_;
};

}  // namespace quorvane::shell::services
