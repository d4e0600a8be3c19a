#pragma once
// The fs group's watch: changes below some paths, followed with inotify on a thread of its own
// and sent to the page's channel as {"type": "create" | "modify" | "remove" | "rename",
// "paths": [path]}. A resource of the page; closing it ends the thread.
#include <sys/inotify.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/services/page_channel.h"
#include "shell/services/resources.h"

namespace quorvane::shell::services {

class FileWatch : public Resource {
 public:
  // Throws FsError when inotify is not to be had.
  FileWatch(std::shared_ptr<PageChannel> channel, ChannelRef target);
  ~FileWatch() override;
  // Watches the path, and with `recursive` every folder below it (and each one made later).
  void add(const std::string& path, bool recursive);
  void start();

 private:
  void add_one(const std::string& path);
  void loop();
  void report(const struct inotify_event& event);

  std::shared_ptr<PageChannel> channel_;
  ChannelRef target_;
  int fd_ = -1, wake_ = -1;
  bool recursive_ = false;
  std::mutex mutex_;
  std::map<int, std::string> dirs_;
  std::thread thread_;
};

}  // namespace quorvane::shell::services
