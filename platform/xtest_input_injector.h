#pragma once
// Input injection through the XTest extension on the X display named by $DISPLAY.
#include <memory>
#include <utility>
#include <vector>

#include "platform/input_injector.h"

struct _XDisplay;

namespace quorvane::platform {

// Opens its display connection on the first create() and keeps it. A character that no layout
// holds is typed on a spare key code, which keeps it until the code is needed again or the
// factory goes. Main thread only.
class XTestInjectorFactory : public InputInjectorFactory {
 public:
  XTestInjectorFactory() = default;
  ~XTestInjectorFactory() override;
  XTestInjectorFactory(const XTestInjectorFactory&) = delete;
  XTestInjectorFactory& operator=(const XTestInjectorFactory&) = delete;

  Result<std::unique_ptr<InputInjector>> create() override;

 private:
  _XDisplay* display_ = nullptr;
  std::vector<std::pair<unsigned char, unsigned long>> spares_;  // key code and keysym, oldest first
};

}  // namespace quorvane::platform
