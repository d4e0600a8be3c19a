#pragma once
// The fs group's work on files through POSIX calls: whole reads within what one answer
// carries, complete writes, the atomic replace of a whole file, file information and folder
// listings.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::shell::services {

// A failure, passed to the page as its text; an OS failure reads in Russian there, and its
// English (`detail`) goes to the log.
struct FsError {
  std::string text;
  std::string detail = {};
};

// Throws FsError for errno (or `error`): in Russian the step, the path (when `name` is one; a
// handle is not named) and the error's meaning, in English `what`, `name` and errno's text.
[[noreturn]] void os_fail(const std::string& what, const std::string& name);
[[noreturn]] void os_fail(const std::string& what, const std::string& name, int error);

// The most one answer carries to the page: Chromium 102 behind Qt 6.4's channel takes a 64 MiB
// read (about 90 MB of Base64) and never delivers an answer of 80 MiB. Larger files are read in
// parts through a handle.
inline constexpr std::size_t kMaxAnswerBytes = 64u << 20;

// The page's file information: kinds, size, times in milliseconds and the raw stat fields.
nlohmann::json file_info(const struct stat& st);

// The folder's entries but "." and "..": name, and whether each is a folder or file (through
// links) and a link.
nlohmann::json directory_entries(const std::string& path);

// The whole file; refused when it is, or grows while read to, more than kMaxAnswerBytes.
std::vector<std::uint8_t> read_all(const std::string& path);

// Writes every byte, going on after short writes and interruptions; `path` names the target in
// the error.
void write_all(int fd, const std::uint8_t* data, std::size_t size, const std::string& path);

// Puts what was written to a file on the disk, so a rename that follows never exposes a file
// whose bytes a crash could still lose; a file that cannot be opened is left to the rename.
void flush_file(const std::string& path);

// Writes a whole file so that a reader, or the disk after a crash, sees the old contents or the
// new ones and never a part: the bytes go to a temporary file in the same folder, are flushed,
// and the temporary is renamed over the target (a link for createNew, which must not replace
// one). An existing target keeps its mode; a symbolic link is written through, as open() would.
void replace_file(const std::string& path, const std::vector<std::uint8_t>& data, bool create, bool create_new,
                  unsigned mode);

}  // namespace quorvane::shell::services
