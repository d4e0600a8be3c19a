# Screen sender cap on the wire in Chromium: cmake --build <dir> --target bench_screen_caps
find_program(QUORVANE_NODE node)
if(QUORVANE_NODE)
  add_custom_target(bench_screen_caps
    COMMAND ${QUORVANE_NODE} ${PROJECT_SOURCE_DIR}/bench/screen-caps.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "Screen sender cap benchmark")
endif()
