#pragma once
// Host state kept by the shell, one value per type for the life of the process.
#include <map>
#include <memory>
#include <typeindex>

namespace quorvane::shell {

class StateStore {
 public:
  // False when a value of this type is already registered; the first one stays.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value, or nullptr. Values never go away, so the pointer stays valid.
  template <typename T>
  T* try_get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace quorvane::shell
