# The signed-in host's anonymous memory against the bare Qt WebEngine window of idle-cpu.cmake:
# node bench/idle-memory.bench.mjs (target bench_idle_memory).
if(QUORVANE_IDLE_NODE)
  add_custom_target(bench_idle_memory
    COMMAND ${QUORVANE_IDLE_NODE} ${PROJECT_SOURCE_DIR}/bench/idle-memory.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS bare_webview quorvane
    USES_TERMINAL
    COMMENT "Signed-in memory benchmark")
endif()
