# Local store merge timing in Chromium: cmake --build <dir> --target bench_local_store
find_program(QUORVANE_NODE node)
if(QUORVANE_NODE)
  add_custom_target(bench_local_store
    COMMAND ${QUORVANE_NODE} ${PROJECT_SOURCE_DIR}/bench/local-store.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "Local store merge benchmark")
endif()
