# The idle main process of the host against a bare Qt WebEngine window on the same web/dist:
# node bench/idle-cpu.bench.mjs (target bench_idle_cpu); the floor is bare_webview.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets)
add_executable(bare_webview ${CMAKE_CURRENT_LIST_DIR}/bare_webview.cpp)
target_link_libraries(bare_webview PRIVATE Qt6::Widgets Qt6::WebEngineWidgets)
find_program(QUORVANE_IDLE_NODE node)
if(QUORVANE_IDLE_NODE)
  add_custom_target(bench_idle_cpu
    COMMAND ${QUORVANE_IDLE_NODE} ${PROJECT_SOURCE_DIR}/bench/idle-cpu.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS bare_webview quorvane
    USES_TERMINAL
    COMMENT "Idle main-process CPU benchmark")
endif()
