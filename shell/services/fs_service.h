#pragma once
// The "fs" group on real files. Every path argument is checked for a ".." component while the
// arguments are read, then against the file-system scope (the granted patterns and the files
// picked in the save dialog); only then does anything touch the disk.
//
// Paths are absolute, or relative to the base directory numbered options.baseDir (16 is the
// application cache). Bytes come as binary values or JSON arrays of numbers 0..255 and go back as
// binary values (the bridge carries both as Base64). One answer carries at most 64 MiB: a
// longer read answers fewer bytes, a larger read_file or read_text_file is refused. Commands:
//   mkdir {path, options: {baseDir, recursive, mode}}         create {path, options} -> rid
//   open {path, options: {baseDir, read, write, append, truncate, create, createNew, mode}} -> rid
//   read {rid, len} -> bytes (empty at the end)    write {rid, data} -> count
//   seek {rid, offset, whence: 0 start | 1 current | 2 end} -> position
//   fstat {rid} / stat {path, options} / lstat {path, options} -> file info
//   ftruncate {rid, len?}   truncate {path, len?, options}   exists {path, options} -> bool
//   read_dir {path, options} -> [{name, isDirectory, isFile, isSymlink}]
//   read_file {path, options} -> bytes      read_text_file {path, options} -> text
//   read_text_file_lines {path, options} -> rid    read_text_file_lines_next {rid} -> text | null
//   write_file {path, data: bytes, options: {baseDir, append, create, createNew, mode}}
//   write_text_file {path, data: text, options}
//     Without append both replace the target whole: a temporary file beside it, flushed, then
//     renamed over it, so an interrupted write leaves the old file.
//   remove {path, options: {baseDir, recursive}}
//   rename {oldPath, newPath, options: {oldPathBaseDir, newPathBaseDir}}: the source is flushed
//     first, so a file written through a handle and renamed into place is whole after a crash
//   copy_file {fromPath, toPath, options: {fromPathBaseDir, toPathBaseDir}}
//   watch {paths, options: {baseDir, recursive}, onEvent: channel} -> rid; each change goes to
//     the channel as {"type": "create" | "modify" | "remove" | "rename", "paths": [path]}
//   unwatch {rid}
#include <memory>

#include "context/fs_scope.h"
#include "shell/service.h"
#include "shell/services/base_dirs.h"
#include "shell/services/page_channel.h"
#include "shell/services/resources.h"

namespace quorvane::shell::services {

class FsService : public Service {
 public:
  FsService(PathRules rules, std::shared_ptr<RuntimeFileScope> runtime, DirEnvironment env,
            std::shared_ptr<ResourceTable> resources, std::shared_ptr<PageChannel> channel);
  std::string_view group() const override { return "fs"; }
  void invoke(std::string_view command, BridgeCall call) override;

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvane::shell::services
