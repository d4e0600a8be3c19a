#pragma once
// What the host's handlers and the shell services see of the running application: windows by
// label, events to the page, the tray, the exit request and the process arguments.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/state_store.h"

namespace quorvane::shell {

// Empty on success, else the error text.
using MaybeError = std::optional<std::string>;

enum class WindowRequest { Unminimize, Show, Hide, SetFocus, Minimize };

struct Size {
  double width = 0;
  double height = 0;
};
struct Position {
  double x = 0;
  double y = 0;
};

// A snapshot of one window for the page's window queries; lengths in physical pixels.
struct WindowInfo {
  std::string title;
  bool visible = false, focused = false, fullscreen = false, maximized = false, minimized = false;
  bool decorated = true, resizable = true, closable = true, maximizable = true, minimizable = true;
  bool enabled = true, always_on_top = false;
  Position inner_position, outer_position;
  Size inner_size, outer_size;
  double scale_factor = 1;
  std::string theme = "light";  // "light" or "dark"
};

struct Monitor {
  std::string name;
  Position position;
  Size size;
  Position work_position;
  Size work_size;
  double scale_factor = 1;
};

// A window of the application. Main thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual MaybeError request(WindowRequest request) = 0;
  virtual bool is_fullscreen() = 0;
  virtual MaybeError set_fullscreen(bool fullscreen) = 0;
  virtual WindowInfo info() = 0;
  virtual MaybeError toggle_maximize() = 0;
  virtual std::optional<Monitor> current_monitor() = 0;
};

struct Image {
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

enum class PointerKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

// A press is a click with state Down, a release a click with state Up.
struct TrayPointerEvent {
  PointerKind kind = PointerKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
  std::string id;
  Position position;
  Position rect_position;
  Size rect_size;
};

class App;

struct TrayIconSpec {
  std::string id;
  std::optional<Image> icon;  // an image the shell cannot use gives an icon without image
  std::string tooltip;
  std::vector<MenuItem> menu;
  bool menu_on_left_click = true;
  std::function<void(App&, const std::string& item_id)> on_menu;
  std::function<void(App&, const TrayPointerEvent&)> on_pointer;
  // Told when the desktop's system tray appears or goes away after the icon was added.
  std::function<void(App&, bool available)> on_availability;
};

enum class WindowEventKind { CloseRequested, Other };

struct HostWindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  // Set by a handler to refuse a close request.
  bool prevent_close = false;
};

class App {
 public:
  virtual ~App() = default;
  virtual StateStore& state() = 0;
  // Nullptr when no window has the label.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  // Sends an application event to every web view.
  virtual MaybeError emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Asks the main loop to end the process with this code.
  virtual void exit(int code) = 0;
  // The process's own arguments, program path first, as raw bytes.
  virtual const std::vector<std::string>& args() const = 0;
  virtual MaybeError add_tray(TrayIconSpec spec) = 0;
  // Whether the desktop has a system tray that shows the icon, now.
  virtual bool tray_available() = 0;
  virtual const std::optional<Image>& default_window_icon() const = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Position> cursor_position() = 0;
};

}  // namespace quorvane::shell
