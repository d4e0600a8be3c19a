#include "shell/page_script.h"

#include <nlohmann/json.hpp>

#include "shell/page_scripts/sources.h"

namespace quorvane::shell {

std::string page_bridge_script(std::string_view invoke_key) {
  // The script holds a string literal in the key's place, so it type-checks as it stands.
  constexpr std::string_view kKeyPlace = "'__KEY__'";
  std::string script(page_scripts::bridge());
  script.replace(script.find(kKeyPlace), kKeyPlace.size(), nlohmann::json(std::string(invoke_key)).dump());
  return script;
}

std::string origin_hold_script() { return std::string(page_scripts::origin_hold()); }

std::string opener_click_script() { return std::string(page_scripts::opener_click()); }

}  // namespace quorvane::shell
