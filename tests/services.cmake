# End-to-end tests of the shell services: the updater against a local HTTPS server, the real
# save dialog, and (as host/services_bridge) tests/host/services_bridge.test.mjs through the real host.
find_program(QUORVANE_NODE_EXECUTABLE node REQUIRED)
add_executable(quorvane_services_updater_tests ${CMAKE_CURRENT_LIST_DIR}/host/services_updater_test.cpp)
target_link_libraries(quorvane_services_updater_tests PRIVATE quorvane_services_qt GTest::gtest)
target_compile_definitions(quorvane_services_updater_tests PRIVATE
  QUORVANE_NODE="${QUORVANE_NODE_EXECUTABLE}"
  QUORVANE_HTTPS_SERVER="${CMAKE_CURRENT_LIST_DIR}/host/services_https_server.mjs"
  QUORVANE_RELEASE_STAND_IN="$<TARGET_FILE:quorvane_test_release_stand_in>")
add_dependencies(quorvane_services_updater_tests quorvane_test_release_stand_in)
gtest_discover_tests(quorvane_services_updater_tests PROPERTIES LABELS unit)

# The real save dialog, under its own Xvfb.
add_executable(quorvane_services_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/host/services_dialog_test.cpp)
target_link_libraries(quorvane_services_dialog_tests PRIVATE quorvane_services_qt quorvane_shell_qt GTest::gtest)
add_test(NAME services_save_dialog COMMAND xvfb-run -a -s "-screen 0 1280x800x24 -noreset"
         env LANG=C.UTF-8 $<TARGET_FILE:quorvane_services_dialog_tests>)
set_tests_properties(services_save_dialog PROPERTIES LABELS host)

# The web engine's own open dialog in the interface's language, under its own Xvfb.
add_executable(quorvane_engine_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/host/engine_dialog_test.cpp)
target_link_libraries(quorvane_engine_dialog_tests PRIVATE quorvane_shell_qt GTest::gtest)
add_test(NAME engine_open_dialog COMMAND xvfb-run -a -s "-screen 0 1280x800x24 -noreset"
         env LANG=C.UTF-8 QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
         $<TARGET_FILE:quorvane_engine_dialog_tests>)
set_tests_properties(engine_open_dialog PROPERTIES LABELS host)

# A host whose updater asks a test server (tests/host/services_updater.test.mjs).
add_executable(quorvane_test_updater_host ${CMAKE_CURRENT_LIST_DIR}/host/services_updater_host_main.cpp)
target_link_libraries(quorvane_test_updater_host PRIVATE quorvane_host_root)

# The page-side tests need the server origin this build grants the opener, and the test host.
foreach(test IN LISTS QUORVANE_host_TESTS)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
    "QUORVANE_SERVER_ORIGIN=${QUORVANE_SERVER_ORIGIN}"
    "QUORVANE_UPDATER_TEST_EXE=$<TARGET_FILE:quorvane_test_updater_host>"
    "QUORVANE_RELEASE_STAND_IN_EXE=$<TARGET_FILE:quorvane_test_release_stand_in>")
endforeach()
