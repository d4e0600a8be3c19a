# How bench/run.sh writes a run's table into docs/measurements.md: a quick check of the script,
# so it runs with the gates rather than only at the end of a long benchmark run.
find_program(NODE_EXECUTABLE node REQUIRED)
add_test(NAME bench_measurements
  COMMAND ${NODE_EXECUTABLE} --test bench/write-measurements.test.mjs
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(bench_measurements PROPERTIES LABELS lint)
