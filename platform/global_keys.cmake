# Global key combinations: accelerator texts (plain C++), and on X11 raw key events (XInput2) and
# key grabs on the root window.
add_library(quorvane_global_keys STATIC ${CMAKE_CURRENT_LIST_DIR}/global_keys.cpp)
target_include_directories(quorvane_global_keys PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(quorvane_global_keys_tests ${CMAKE_CURRENT_LIST_DIR}/global_keys_test.cpp)
target_link_libraries(quorvane_global_keys_tests PRIVATE quorvane_global_keys GTest::gtest_main)
gtest_discover_tests(quorvane_global_keys_tests PROPERTIES LABELS unit)

if(NOT QUORVANE_UNIT_ONLY)
  find_package(X11 REQUIRED)
  target_sources(quorvane_global_keys PRIVATE ${CMAKE_CURRENT_LIST_DIR}/global_keys_x11.cpp)
  target_link_libraries(quorvane_global_keys PUBLIC X11::X11 X11::Xi)

  # Needs a display: one ctest entry under its own Xvfb.
  add_executable(quorvane_global_keys_x11_tests ${CMAKE_CURRENT_LIST_DIR}/global_keys_x11_test.cpp)
  target_link_libraries(quorvane_global_keys_x11_tests PRIVATE quorvane_global_keys X11::Xtst GTest::gtest_main)
  add_test(NAME global_keys_x11 COMMAND xvfb-run -a -s "-screen 0 1280x800x24 -noreset"
           $<TARGET_FILE:quorvane_global_keys_x11_tests>)
  set_tests_properties(global_keys_x11 PROPERTIES LABELS host)
endif()
