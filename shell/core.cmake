# Plain-C++ shell pieces shared by every layer (header-only so far).
add_library(quorvane_shell_base INTERFACE)
target_include_directories(quorvane_shell_base INTERFACE ${PROJECT_SOURCE_DIR})
find_package(nlohmann_json REQUIRED)
target_link_libraries(quorvane_shell_base INTERFACE nlohmann_json::nlohmann_json)
