# Our web-view shell, plain C++ part: builder, state store, page bridge, events, the page's
# scripts, policy placement, second-launch messages and the start-at-login entry.
add_library(quorvane_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_hub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/html_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invoke_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire_bytes.cpp)
target_link_libraries(quorvane_shell PUBLIC quorvane_shell_base)

add_executable(quorvane_shell_tests
  ${CMAKE_CURRENT_LIST_DIR}/autostart_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/html_policy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_message_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_service_test.cpp)
target_link_libraries(quorvane_shell_tests PRIVATE quorvane_shell GTest::gtest_main)
gtest_discover_tests(quorvane_shell_tests PROPERTIES LABELS unit)
