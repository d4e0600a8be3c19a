# The shell services the page uses (event, window, webview, autostart, fs, dialog, opener, path,
# app, resources, global-shortcut, updater). The plain part builds everywhere; the Qt part only
# with a display stack.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUORVANE_SODIUM REQUIRED IMPORTED_TARGET libsodium)

set(QUORVANE_SERVICES_DIR ${CMAKE_CURRENT_LIST_DIR}/services)

# The groups the shell's backend registers itself (event, window, webview) and start at login:
# plain C++ over the shell's application interface.
add_library(quorvane_services_shell STATIC
  ${QUORVANE_SERVICES_DIR}/autostart_service.cpp
  ${QUORVANE_SERVICES_DIR}/event_hub.cpp
  ${QUORVANE_SERVICES_DIR}/own_files.cpp
  ${QUORVANE_SERVICES_DIR}/refusal.cpp
  ${QUORVANE_SERVICES_DIR}/window_service.cpp)
target_link_libraries(quorvane_services_shell PUBLIC quorvane_shell)

add_library(quorvane_services_core STATIC
  ${QUORVANE_SERVICES_DIR}/app_service.cpp
  ${QUORVANE_SERVICES_DIR}/args.cpp
  ${QUORVANE_SERVICES_DIR}/base_dirs.cpp
  ${QUORVANE_SERVICES_DIR}/elf_program.cpp
  ${QUORVANE_SERVICES_DIR}/global_shortcut_service.cpp
  ${QUORVANE_SERVICES_DIR}/path_service.cpp
  ${QUORVANE_SERVICES_DIR}/resources.cpp
  ${QUORVANE_SERVICES_DIR}/exe_replace.cpp
  ${QUORVANE_SERVICES_DIR}/minisign.cpp
  ${QUORVANE_SERVICES_DIR}/package_file.cpp
  ${QUORVANE_SERVICES_DIR}/partial_files.cpp
  ${QUORVANE_SERVICES_DIR}/program_checks.cpp
  ${QUORVANE_SERVICES_DIR}/update_manifest.cpp
  ${QUORVANE_SERVICES_DIR}/update_package.cpp
  ${QUORVANE_SERVICES_DIR}/update_version.cpp)
target_link_libraries(quorvane_services_core PUBLIC quorvane_services_shell quorvane_global_keys quorvane_version
                      PkgConfig::QUORVANE_SODIUM)

add_executable(quorvane_services_tests
  ${QUORVANE_SERVICES_DIR}/autostart_service_test.cpp
  ${QUORVANE_SERVICES_DIR}/elf_program_test.cpp
  ${QUORVANE_SERVICES_DIR}/event_hub_test.cpp
  ${QUORVANE_SERVICES_DIR}/exe_replace_test.cpp
  ${QUORVANE_SERVICES_DIR}/global_shortcut_service_test.cpp
  ${QUORVANE_SERVICES_DIR}/minisign_test.cpp
  ${QUORVANE_SERVICES_DIR}/small_services_test.cpp
  ${QUORVANE_SERVICES_DIR}/update_manifest_test.cpp
  ${QUORVANE_SERVICES_DIR}/update_version_test.cpp
  ${QUORVANE_SERVICES_DIR}/window_service_test.cpp)
# A program that plays a new release in its check mode, for the install's rows.
add_executable(quorvane_test_release_stand_in ${QUORVANE_SERVICES_DIR}/release_stand_in.cpp)
target_include_directories(quorvane_test_release_stand_in PRIVATE ${PROJECT_SOURCE_DIR})
# It plays a release built as releases are: under the sanitizers' runtime a crash at its start
# would end with that runtime's report and code 1, not with the signal a release ends with.
if(QUORVANE_SANITIZE)
  target_compile_options(quorvane_test_release_stand_in PRIVATE -fno-sanitize=all)
  target_link_options(quorvane_test_release_stand_in PRIVATE -fno-sanitize=all)
endif()
target_link_libraries(quorvane_services_tests PRIVATE quorvane_services_core GTest::gtest_main)
target_compile_definitions(quorvane_services_tests PRIVATE
  QUORVANE_RELEASE_STAND_IN="$<TARGET_FILE:quorvane_test_release_stand_in>")
add_dependencies(quorvane_services_tests quorvane_test_release_stand_in)
gtest_discover_tests(quorvane_services_tests PROPERTIES LABELS unit)

# The file-system, dialog and opener services need the context's scope decisions.
add_library(quorvane_services_fs STATIC
  ${QUORVANE_SERVICES_DIR}/dialog_service.cpp
  ${QUORVANE_SERVICES_DIR}/fs_files.cpp
  ${QUORVANE_SERVICES_DIR}/fs_service.cpp
  ${QUORVANE_SERVICES_DIR}/fs_watch.cpp
  ${QUORVANE_SERVICES_DIR}/opener_service.cpp)
target_link_libraries(quorvane_services_fs PUBLIC quorvane_services_core quorvane_context)
add_executable(quorvane_services_fs_tests
  ${QUORVANE_SERVICES_DIR}/dialog_opener_test.cpp
  ${QUORVANE_SERVICES_DIR}/fs_service_test.cpp)
target_link_libraries(quorvane_services_fs_tests PRIVATE quorvane_services_fs GTest::gtest_main)
gtest_discover_tests(quorvane_services_fs_tests PROPERTIES LABELS unit)

if(NOT QUORVANE_UNIT_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Network Widgets)
  add_library(quorvane_services_qt STATIC
    ${QUORVANE_SERVICES_DIR}/qt_desktop.cpp
    ${QUORVANE_SERVICES_DIR}/updater_service.cpp)
  target_link_libraries(quorvane_services_qt PUBLIC quorvane_services_fs Qt6::Core Qt6::Gui Qt6::Network Qt6::Widgets)
endif()
