# The application context: compiled-in configuration, permission grants, the services'
# permission catalogue, the application icon and the context build (display-free).
include(${CMAKE_CURRENT_LIST_DIR}/cmake/updater_key.cmake)

option(QUORVANE_APP_ICON "Embed the application icon (OFF: a host without it, for its failure path)" ON)

# The origin goes into C++ literals: host names, IPv4 or bracketed IPv6, and a port only.
if(NOT QUORVANE_SERVER_ORIGIN MATCHES "^https?://([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
  message(FATAL_ERROR "QUORVANE_SERVER_ORIGIN must be scheme://host[:port]: ${QUORVANE_SERVER_ORIGIN}")
endif()
quorvane_check_updater_key("${QUORVANE_UPDATER_PUBKEY}" "${QUORVANE_RELEASE}" quorvane_key_error)
if(quorvane_key_error)
  message(FATAL_ERROR "${quorvane_key_error}")
endif()

set(QUORVANE_CONTEXT_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated_context)
set(QUORVANE_CONTEXT_ORIGIN "${QUORVANE_SERVER_ORIGIN}")
set(QUORVANE_CONTEXT_PUBKEY "${QUORVANE_UPDATER_PUBKEY}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in
               ${QUORVANE_CONTEXT_GENERATED}/context/build_config.h @ONLY)

# The icon: web/public/vanel.svg is the artwork of every icon of the program; icon/quorvane-32.rgba
# is its 32 by 32 RGBA rendering by Chromium, made again after a change of the artwork with
#   node tools/iconrender/render.mjs
set(QUORVANE_ICON_RGBA ${CMAKE_CURRENT_LIST_DIR}/icon/quorvane-32.rgba)
set(QUORVANE_ICON_SOURCE ${QUORVANE_CONTEXT_GENERATED}/app_icon_data.cpp)
if(QUORVANE_APP_ICON)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVANE_ICON_RGBA})
  file(READ ${QUORVANE_ICON_RGBA} quorvane_icon_hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," quorvane_icon_bytes "${quorvane_icon_hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         quorvane_icon_bytes "${quorvane_icon_bytes}")
  set(quorvane_icon_code "namespace {\nconst std::uint8_t kRgba[] = {\n${quorvane_icon_bytes}};\n}  // namespace\n\nEmbeddedImage embedded_app_icon() noexcept { return {32, 32, kRgba}; }\n")
else()
  set(quorvane_icon_code "EmbeddedImage embedded_app_icon() noexcept { return {}; }\n")
endif()
file(CONFIGURE OUTPUT ${QUORVANE_ICON_SOURCE} CONTENT
"// Generated from context/icon by context/config.cmake.
#include \"context/app_icon.h\"

namespace quorvane {

@quorvane_icon_code@
}  // namespace quorvane
" @ONLY)

# Semantic versions: the product's own and, in the updater, those of offered releases.
add_library(quorvane_version STATIC ${CMAKE_CURRENT_LIST_DIR}/version.cpp)
target_include_directories(quorvane_version PUBLIC ${PROJECT_SOURCE_DIR})

find_package(nlohmann_json REQUIRED)
add_library(quorvane_context STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_scope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opener_scope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_normal.cpp
  ${QUORVANE_ICON_SOURCE})
target_include_directories(quorvane_context PUBLIC ${PROJECT_SOURCE_DIR} ${QUORVANE_CONTEXT_GENERATED})
target_link_libraries(quorvane_context PUBLIC quorvane_assets quorvane_version nlohmann_json::nlohmann_json)

add_executable(quorvane_context_tests
  ${CMAKE_CURRENT_LIST_DIR}/app_context_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_scope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glob_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grants_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_catalogue_test.cpp)
target_link_libraries(quorvane_context_tests PRIVATE quorvane_context GTest::gtest_main)
# The expected version comes from the project's one version, split by CMake rather than our parser.
target_compile_definitions(quorvane_context_tests PRIVATE
  QUORVANE_EXPECTED_VERSION="${PROJECT_VERSION}" QUORVANE_EXPECTED_MAJOR=${PROJECT_VERSION_MAJOR}
  QUORVANE_EXPECTED_MINOR=${PROJECT_VERSION_MINOR} QUORVANE_EXPECTED_PATCH=${PROJECT_VERSION_PATCH})
gtest_discover_tests(quorvane_context_tests PROPERTIES LABELS unit)

# Its own executable: it replaces the global allocation functions to fail one allocation.
add_executable(quorvane_context_fault_tests ${CMAKE_CURRENT_LIST_DIR}/app_context_fault_test.cpp)
target_link_libraries(quorvane_context_fault_tests PRIVATE quorvane_context GTest::gtest_main)
gtest_discover_tests(quorvane_context_fault_tests PROPERTIES LABELS unit)

add_test(NAME context_updater_key
         COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/updater_key_test
                 -P ${CMAKE_CURRENT_LIST_DIR}/cmake/updater_key_test.cmake)
set_tests_properties(context_updater_key PROPERTIES LABELS unit)

# A release build takes only an HTTPS server origin.
add_test(NAME context_release_refuses_http_origin
         COMMAND ${CMAKE_COMMAND} -DQUORVANE_RELEASE=ON -DQUORVANE_SERVER_ORIGIN=http://127.0.0.1:8080
                 -P ${PROJECT_SOURCE_DIR}/cmake/Settings.cmake)
set_tests_properties(context_release_refuses_http_origin PROPERTIES LABELS unit
                     PASS_REGULAR_EXPRESSION "a release build needs an HTTPS server origin")
add_test(NAME context_release_takes_https_origin
         COMMAND ${CMAKE_COMMAND} -DQUORVANE_RELEASE=ON -DQUORVANE_SERVER_ORIGIN=https://chat.example:8443
                 -P ${PROJECT_SOURCE_DIR}/cmake/Settings.cmake)
set_tests_properties(context_release_takes_https_origin PROPERTIES LABELS unit)
