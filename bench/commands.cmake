# One control_input call from the dispatcher to the recording injector: build/bench/control_input_bench
find_package(benchmark REQUIRED)
add_executable(control_input_bench ${CMAKE_CURRENT_LIST_DIR}/control_input_bench.cpp)
target_link_libraries(control_input_bench PRIVATE quorvane_commands quorvane_platform_doubles benchmark::benchmark)
