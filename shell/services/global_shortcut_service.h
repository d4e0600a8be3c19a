#pragma once
// The "global-shortcut" group:
//   register {shortcuts: [accelerator], handler: channel}: watches each combination; every press
//     and release goes to the channel as {"shortcut", "id", "state": "Pressed" | "Released"}.
//   unregister {shortcuts: [accelerator]}
// Calls are handled in the order they arrive, so an unregister followed by a new register of the
// same combination works. A refused registration answers in the page's language; the English
// reason goes to the log.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/global_keys.h"
#include "shell/service.h"
#include "shell/services/page_channel.h"

namespace quorvane::shell::services {

// Why `shortcut` cannot be registered, in Russian, from the English `reason` of the parser, the
// keys or the service ("другая программа уже заняла F8").
std::string shortcut_refusal_text(const std::string& shortcut, const std::string& reason);

class GlobalShortcutService : public Service, public PageObserver {
 public:
  using KeysFactory =
      std::function<platform::Result<std::unique_ptr<platform::GlobalKeys>>(platform::GlobalKeys::Handler)>;

  // The grabs start on the first registration, so a host that never registers needs no display.
  GlobalShortcutService(KeysFactory factory, std::shared_ptr<PageChannel> channel);
  ~GlobalShortcutService() override;
  std::string_view group() const override { return "global-shortcut"; }
  void invoke(std::string_view command, BridgeCall call) override;
  // The page's combinations are released with it. Main thread.
  void page_gone(const std::string& webview) override;

 private:
  struct Registration {
    std::string text;
    platform::Accelerator accelerator;
    ChannelRef channel;
  };
  void pressed(std::int64_t id, platform::KeyState state);
  std::int64_t find(const platform::Accelerator& accelerator) const;  // under mutex_, 0 when none

  KeysFactory factory_;
  std::shared_ptr<PageChannel> channel_;
  std::unique_ptr<platform::GlobalKeys> keys_;  // main thread
  std::mutex mutex_;
  std::map<std::int64_t, Registration> registrations_;
  std::int64_t next_id_ = 1;
};

}  // namespace quorvane::shell::services
