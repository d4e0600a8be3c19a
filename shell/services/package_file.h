#pragma once
// A downloaded update as it arrives: a file beside the program it is to replace, named
// ".<program>.update-XXXXXX" so that the next start clears what a killed run left. The file
// goes with this object unless it was put in the program's place.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "shell/services/refusal.h"

namespace quorvane::shell::services {

// ".<program's name>.update-": the name every package file of `program` begins with.
std::string package_file_prefix(const std::filesystem::path& program);

class PackageFile {
 public:
  // A new empty file beside `program`, or why there is none.
  static std::variant<std::unique_ptr<PackageFile>, Refusal> create(const std::filesystem::path& program);
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Adds `bytes` at the end; the refusal when the disk takes them not.
  std::optional<Refusal> append(std::span<const std::uint8_t> bytes);
  // The body is whole: flushed, and from now on only read (a file still open for writing
  // cannot be started).
  std::optional<Refusal> complete();
  bool completed() const { return completed_; }
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }  // for writing until complete, then for reading
  std::uint64_t size() const { return size_; }
  // The file now stands in the program's place under the program's name: nothing to remove.
  void placed() { placed_ = true; }

 private:
  PackageFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_;
  std::uint64_t size_ = 0;
  bool completed_ = false;
  bool placed_ = false;
};

}  // namespace quorvane::shell::services
