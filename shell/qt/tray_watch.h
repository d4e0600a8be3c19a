#pragma once
// Tells when the X screen's system tray comes, goes or is replaced, as the owner of its
// selection (_NET_SYSTEM_TRAY_S<screen>) changes, through XFixes on Qt's own connection, so
// nothing wakes the program between changes. Qt answers for a tray that went only once it has
// seen the tray's window destroyed, which comes after the owner's change: that is told too.
#include <functional>
#include <memory>

namespace quorvane::shell::qt {

class TrayWatch {
 public:
  virtual ~TrayWatch() = default;
};

// `changed` runs on the main thread, after Qt has handled the event that told. Nothing when
// the display is not X11 or has no XFixes.
std::unique_ptr<TrayWatch> watch_tray_selection(std::function<void()> changed);

}  // namespace quorvane::shell::qt
