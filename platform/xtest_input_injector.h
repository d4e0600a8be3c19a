#pragma once
// Input injection through the XTest extension on the X display named by $DISPLAY.
#include <memory>

#include "platform/input_injector.h"

struct _XDisplay;

namespace quorvane::platform {

// Opens its display connection on the first create() and keeps it. Main thread only.
class XTestInjectorFactory : public InputInjectorFactory {
 public:
  XTestInjectorFactory() = default;
  ~XTestInjectorFactory() override;
  XTestInjectorFactory(const XTestInjectorFactory&) = delete;
  XTestInjectorFactory& operator=(const XTestInjectorFactory&) = delete;

  Result<std::unique_ptr<InputInjector>> create() override;

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace quorvane::platform
