#pragma once
// Handles the page holds on host objects (open files, line readers, watches, updates), and the
// "resources" group whose `close` releases one.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/service.h"
#include "shell/services/page_channel.h"

namespace quorvane::shell::services {

class Resource {
 public:
  virtual ~Resource() = default;
};

// Ids are never reused within a run. Each handle belongs to the page (web view) that made it and
// goes when that page goes. Any thread.
class ResourceTable : public PageObserver {
 public:
  std::int64_t add(std::shared_ptr<Resource> resource, std::string owner = {}) {
    std::lock_guard lock(mutex_);
    const std::int64_t rid = next_++;
    items_[rid] = Item{std::move(resource), std::move(owner)};
    return rid;
  }
  template <typename T>
  std::shared_ptr<T> get(std::int64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second.resource);
  }
  // Drops the table's hold; the object goes once no running command still uses it.
  bool close(std::int64_t rid) {
    std::shared_ptr<Resource> gone;  // released after the lock
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    if (it == items_.end()) return false;
    gone = std::move(it->second.resource);
    items_.erase(it);
    return true;
  }
  void page_gone(const std::string& webview) override {
    std::vector<std::shared_ptr<Resource>> gone;  // released after the lock
    std::lock_guard lock(mutex_);
    for (auto it = items_.begin(); it != items_.end();) {
      if (it->second.owner != webview) {
        ++it;
        continue;
      }
      gone.push_back(std::move(it->second.resource));
      it = items_.erase(it);
    }
  }

 private:
  struct Item {
    std::shared_ptr<Resource> resource;
    std::string owner;
  };
  mutable std::mutex mutex_;
  std::map<std::int64_t, Item> items_;
  std::int64_t next_ = 1;
};

inline std::string invalid_resource(std::int64_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

class ResourcesService : public Service {
 public:
  explicit ResourcesService(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  std::string_view group() const override { return "resources"; }
  void invoke(std::string_view command, BridgeCall call) override;

 private:
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace quorvane::shell::services
