# The shell's Qt backend: main loop, windows with Qt WebEngine views on the application scheme,
# the page channel, the tray and its watch, and the single-instance socket.
if(NOT QUORVANE_UNIT_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets WebChannel Network)
  find_package(X11 REQUIRED)
  add_library(quorvane_shell_qt STATIC
    ${CMAKE_CURRENT_LIST_DIR}/qt/app_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/bridge_object.h
    ${CMAKE_CURRENT_LIST_DIR}/qt/end_signals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/interface_language.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/main_loop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/qt_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/qt_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/scheme_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/single_instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/tray_pointer_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/tray_watch.cpp)
  set_target_properties(quorvane_shell_qt PROPERTIES AUTOMOC ON)
  # Our classes have a method named emit.
  target_compile_definitions(quorvane_shell_qt PUBLIC QT_NO_KEYWORDS)
  target_link_libraries(quorvane_shell_qt PUBLIC quorvane_shell quorvane_services_shell
    Qt6::Widgets Qt6::WebEngineWidgets Qt6::WebChannel Qt6::Network X11::X11 X11::Xfixes X11::xcb)

  # The second launch through the real shell on Qt's offscreen platform: no display needed.
  add_executable(quorvane_shell_qt_tests ${CMAKE_CURRENT_LIST_DIR}/qt/second_launch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt/end_signals_test.cpp)
  target_link_libraries(quorvane_shell_qt_tests PRIVATE quorvane_shell_qt GTest::gtest_main)
  gtest_discover_tests(quorvane_shell_qt_tests PROPERTIES LABELS unit)
endif()
