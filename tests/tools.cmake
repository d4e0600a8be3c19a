# tools/run.sh in a copy of its tree, with a real development server, in a network namespace of
# its own like the other networked suites.
add_test(NAME run_script
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/host/isolated.sh bash ${CMAKE_CURRENT_LIST_DIR}/tools/run_script_test.sh
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(run_script PROPERTIES LABELS server TIMEOUT 300)
