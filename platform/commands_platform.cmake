# Platform adapters used by the native commands: input injection, the ring sound and the
# secret store, each behind an interface in this folder with a test double.

# Interfaces and test doubles: plain C++.
add_library(quorvane_platform_doubles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/recording_input_injector.cpp)
target_include_directories(quorvane_platform_doubles PUBLIC ${PROJECT_SOURCE_DIR})
