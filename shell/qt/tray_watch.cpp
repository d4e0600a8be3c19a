/*
 * Watches the X selection that marks the system tray and calls back when its owner changes.
 * watch_tray_selection makes a watch only on an X11 display with XFixes 1 or later. The watch then
 * reads the application's native events, and those that matter lead to tell(), which queues a call
 * of changed_ for the event loop.
 */
#include "shell/qt/tray_watch.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace quorvane::shell::qt {

namespace {

// XFixes' selection notify as it comes off the wire.
struct OwnerNotify {
  // Order and sizes must match the protocol, as the filter reads raw event bytes through this
  // struct.
  std::uint8_t response_type;
  std::uint8_t subtype;
  std::uint16_t sequence;
  std::uint32_t window;
  std::uint32_t owner;
  std::uint32_t selection;
};

class X11TrayWatch : public QObject, public TrayWatch, public QAbstractNativeEventFilter {
 public:
  X11TrayWatch(Display* display, int event_base, std::function<void()> changed)
      : event_base_(event_base), changed_(std::move(changed)) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    atom_ = XInternAtom(display, name.c_str(), False);
    // Asked once at the start, so owner_ is right before the first event comes.
    owner_ = XGetSelectionOwner(display, atom_);
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), atom_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // Xlib buffers requests; without the flush the selection could go unwatched until something
    // else sends them.
    XFlush(display);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~X11TrayWatch() override {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // Only messages of this type have the layout that the cast below relies on.
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off.
    const int kind = event->response_type & 0x7f;
    if (kind == event_base_ + XFixesSelectionNotify) {
      const auto* notify = reinterpret_cast<const OwnerNotify*>(event);
      if (notify->selection != atom_) return false;
      owner_ = notify->owner;
      tell();
    } else if (kind == XCB_DESTROY_NOTIFY && owner_ == None) {
      // The owner's change has already set owner_ to None when the tray's window goes. While a
      // tray owns the selection, destroyed windows are passed over.
      tell();
    }
    // False leaves the event to Qt, which needs it too.
    return false;
  }

 private:
  // After the event: Qt's own handling of it comes first.
  void tell() {
    // An owner change and a window's destruction that come close together lead to one call.
    if (told_) return;
    told_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
      // Cleared before the callback, so an event seen while changed_ runs can queue another call.
      told_ = false;
      changed_();
        },
        Qt::QueuedConnection);
  }

  int event_base_;
  std::function<void()> changed_;
  Atom atom_ = None;
  Window owner_ = None;
  bool told_ = false;
};

}  // namespace

std::unique_ptr<TrayWatch> watch_tray_selection(std::function<void()> changed) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base) || !XFixesQueryVersion(display, &major, &minor) ||
      major < 1) {
    return nullptr;
  }
  return std::make_unique<X11TrayWatch>(display, event_base, std::move(changed));
}

}  // namespace quorvane::shell::qt
