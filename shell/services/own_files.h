#pragma once
// What the services leave beside the files they write (temporaries renamed into place, packages
// that wait), found again by their names' prefixes.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::shell::services {

// The length of mkostemp's random part ("XXXXXX").
inline constexpr std::size_t kTemporaryRandom = 6;

// Every temporary of ours is made by one of these two and held while its descriptor stays open.
// Creates the file at `path`, which must not exist yet (so no link is ever followed), opened
// with `flags` besides, and holds it. Answers the descriptor (close-on-exec), or -1 with errno.
int create_own_file(const std::string& path, int flags, unsigned mode);
// The same at a fresh name: `name` ends in kTemporaryRandom 'X's, which it replaces.
int create_own_temporary(std::string& name);

// Marks the file open as `fd` as in use, for as long as a descriptor of that opening stays
// open: remove_own_files leaves it (another running instance may write or read it).
void hold_own_file(int fd);

// Removes the regular files in `folder` whose names begin with `prefix`, followed by exactly
// `random` letters and digits when it is not 0 (mkostemp's part), that nobody holds: never a
// link (nor what it points to), never a folder.
void remove_own_files(const std::filesystem::path& folder, std::string_view prefix, std::size_t random = 0);

}  // namespace quorvane::shell::services
