# Native command dispatcher and the command groups: plain C++, display-free.
find_package(Threads REQUIRED)

add_library(quorvane_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/incoming_call_wav.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task_runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_ring_commands.cpp)
target_include_directories(quorvane_commands PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvane_commands PUBLIC quorvane_shell_base Threads::Threads)

add_executable(quorvane_commands_test
  ${CMAKE_CURRENT_LIST_DIR}/control_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_event_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_ring_commands_test.cpp)
target_link_libraries(quorvane_commands_test PRIVATE quorvane_commands quorvane_platform_doubles GTest::gtest_main)
gtest_discover_tests(quorvane_commands_test PROPERTIES LABELS unit)
