# Host end-to-end tests: the real executable under Xvfb with a D-Bus session, a window manager
# and a system tray, driven through X and the page's DevTools protocol.
add_executable(quorvane_test_bad_context ${CMAKE_CURRENT_LIST_DIR}/host/bad_context_main.cpp)
target_link_libraries(quorvane_test_bad_context PRIVATE quorvane_host_root)
add_executable(quorvane_test_no_icon ${CMAKE_CURRENT_LIST_DIR}/host/no_icon_main.cpp)
target_link_libraries(quorvane_test_no_icon PRIVATE quorvane_host_root)
# Another X client holding a key combination (tests/host/hotkeys.test.mjs).
find_package(X11 REQUIRED)
add_executable(quorvane_test_key_grabber ${CMAKE_CURRENT_LIST_DIR}/host/key_grabber_main.cpp)
target_link_libraries(quorvane_test_key_grabber PRIVATE X11::X11)
# Another program's text window that prints what is typed into it (tests/host/remote-control.test.mjs).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(quorvane_test_text_window ${CMAKE_CURRENT_LIST_DIR}/host/text_window_main.cpp)
target_link_libraries(quorvane_test_text_window PRIVATE Qt6::Widgets)

file(GLOB QUORVANE_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/host/*.test.mjs)
find_program(XVFB_RUN xvfb-run REQUIRED)
find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
# Each file gets its own network namespace, X server and session bus. Its X server is looked for
# from a number of its own (xvfb-run -n, then the next free one), so two files that start at
# once never race for one display. The session bus activates no service, so nothing starts a
# keyring daemon in the real user's home behind a test's back; tests that need a keyring bring
# their own bus.
include(${PROJECT_SOURCE_DIR}/cmake/end_to_end.cmake)
quorvane_end_to_end_tests(host FILES ${QUORVANE_HOST_TESTS}
  WRAP sh ${CMAKE_CURRENT_LIST_DIR}/host/isolated.sh
       ${XVFB_RUN} -a -n @NUMBER@ -s "-screen 0 1600x1000x24"
       ${DBUS_RUN_SESSION} --config-file=${PROJECT_SOURCE_DIR}/platform/testing/keyring_session.conf --
  ENVIRONMENT "QUORVANE_HOST_EXE=$<TARGET_FILE:quorvane>"
              "QUORVANE_BAD_CONTEXT_EXE=$<TARGET_FILE:quorvane_test_bad_context>"
              "QUORVANE_NO_ICON_EXE=$<TARGET_FILE:quorvane_test_no_icon>"
              "QUORVANE_KEY_GRABBER_EXE=$<TARGET_FILE:quorvane_test_key_grabber>"
              "QUORVANE_TEXT_WINDOW_EXE=$<TARGET_FILE:quorvane_test_text_window>"
  COSTS screen-share 190 hotkeys 175 control-across-loads 110 files 95 services_updater 90 calls 70
        audio-devices 65 remote-control 55 services_bridge 50
  ALONE remote-control hotkeys first-run services_updater)
