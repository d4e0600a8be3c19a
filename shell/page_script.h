#pragma once
// The shell's own scripts for the application page; their sources are page_scripts/*.js.
#include <string>
#include <string_view>

namespace quorvane::shell {

// Defines window.quorvaneHost over the page channel `quorvaneBridge`. The invoke key stays
// inside the script's closure. Runs only in the top frame of the application origin.
std::string page_bridge_script(std::string_view invoke_key);

// Cancels top-frame navigations to about: and data: addresses before they start: they never
// reach the web view's navigation check, which refuses every other address off the origin.
// Each refusal is written to the console.
std::string origin_hold_script();

// Hands link clicks that would open a new window (target "_blank", Ctrl or Shift) to the
// opener's open_url command instead of the page.
std::string opener_click_script();

}  // namespace quorvane::shell
