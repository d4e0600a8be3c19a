#pragma once
// Handles the page holds on host objects (open files, line readers, watches, updates), and the
// "resources" group whose `close` releases one.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/service.h"

namespace quorvane::shell::services {

class Resource {
 public:
  virtual ~Resource() = default;
};

// Ids are never reused within a run. Any thread.
class ResourceTable {
 public:
  std::int64_t add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    const std::int64_t rid = next_++;
    items_[rid] = std::move(resource);
    return rid;
  }
  template <typename T>
  std::shared_ptr<T> get(std::int64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  // Drops the table's hold; the object goes once no running command still uses it.
  bool close(std::int64_t rid) {
    std::shared_ptr<Resource> gone;
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    if (it == items_.end()) return false;
    gone = std::move(it->second);
    items_.erase(it);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::shared_ptr<Resource>> items_;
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
