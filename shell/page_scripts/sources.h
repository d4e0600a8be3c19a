#pragma once
// The texts of the page scripts beside this header (<name>.js), embedded by the build
// (cmake/embed_text.cmake), so they are linted and type-checked as the other scripts are.
#include <string_view>

namespace quorvane::shell::page_scripts {

std::string_view bridge();
std::string_view origin_hold();
std::string_view opener_click();

}  // namespace quorvane::shell::page_scripts
