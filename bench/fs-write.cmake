# A 16 MiB file written from the page in 16 KiB calls against the host's own road without the
# page: node bench/fs-write.bench.mjs (target bench_fs_write); the baseline is fs_write_direct.
add_executable(fs_write_direct ${CMAKE_CURRENT_LIST_DIR}/fs_write_direct.cpp)
target_link_libraries(fs_write_direct PRIVATE quorvane_services_fs)
find_program(QUORVANE_BENCH_NODE node)
if(QUORVANE_BENCH_NODE)
  add_custom_target(bench_fs_write
    COMMAND ${QUORVANE_BENCH_NODE} ${PROJECT_SOURCE_DIR}/bench/fs-write.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS fs_write_direct quorvane
    USES_TERMINAL
    COMMENT "Page file write benchmark")
endif()
