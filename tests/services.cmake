# End-to-end tests of the shell services: the updater against a local HTTPS server.
find_program(QUORVANE_NODE_EXECUTABLE node REQUIRED)
add_executable(quorvane_services_updater_tests ${CMAKE_CURRENT_LIST_DIR}/host/services_updater_test.cpp)
target_link_libraries(quorvane_services_updater_tests PRIVATE quorvane_services_qt GTest::gtest)
target_compile_definitions(quorvane_services_updater_tests PRIVATE
  QUORVANE_NODE="${QUORVANE_NODE_EXECUTABLE}"
  QUORVANE_HTTPS_SERVER="${CMAKE_CURRENT_LIST_DIR}/host/services_https_server.mjs")
gtest_discover_tests(quorvane_services_updater_tests PROPERTIES LABELS unit)
