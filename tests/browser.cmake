# Browser end-to-end tests: every tests/browser/*.test.mjs under Node's test runner, in a network
# namespace of their own like the host tests, so their servers and peer connections meet no
# other process. There the client built into web/dist serves with its compiled-in origin.
file(GLOB QUORVANE_BROWSER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/browser/*.test.mjs)
if(QUORVANE_BROWSER_TESTS)
  find_program(NODE_EXECUTABLE node REQUIRED)
  add_test(NAME browser_e2e
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/host/isolated.sh
            ${NODE_EXECUTABLE} --test --test-concurrency=1 --test-timeout=900000 --test-reporter=spec ${QUORVANE_BROWSER_TESTS}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  # A test file that hangs fails after 15 minutes (--test-timeout), and the files after it still run.
  # The long suites start first, so the short ones fill the other cores beside them.
  set_tests_properties(browser_e2e PROPERTIES LABELS browser TIMEOUT 2700 COST 500
    ENVIRONMENT "QUORVANE_SERVER_ORIGIN=${QUORVANE_SERVER_ORIGIN}")
endif()
