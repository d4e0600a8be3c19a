#pragma once
// The "dialog" group's save command:
//   save {options: {title, defaultPath, filters: [{name, extensions: [...]}]}} -> path | null
// A picked path joins the file-system service's run-time scope before the page hears of it,
// with its one partial sibling (partial_files.h), so a received file can be written beside it
// and renamed over it; the picked folder is noted for the next start's sweep. A cancelled
// dialog adds nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/fs_scope.h"
#include "shell/service.h"
#include "shell/services/partial_files.h"

namespace quorvane::shell::services {

struct SaveRequest {
  std::string title;
  std::string default_path;
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;
  };
  std::vector<Filter> filters;
};

// Shows the desktop's save dialog and reports the pick (nothing when cancelled). Main thread;
// may report later.
using SavePicker = std::function<void(const SaveRequest&, std::function<void(std::optional<std::string>)>)>;

class DialogService : public Service {
 public:
  DialogService(std::shared_ptr<RuntimeFileScope> runtime, SavePicker picker,
                std::shared_ptr<PartialFiles> partials = nullptr)
      : runtime_(std::move(runtime)), picker_(std::move(picker)), partials_(std::move(partials)) {}
  std::string_view group() const override { return "dialog"; }
  void invoke(std::string_view command, BridgeCall call) override;

 private:
  std::shared_ptr<RuntimeFileScope> runtime_;
  SavePicker picker_;
  std::shared_ptr<PartialFiles> partials_;
};

}  // namespace quorvane::shell::services
