# Browser end-to-end tests: every tests/browser/*.test.mjs under Node's test runner.
file(GLOB QUORVANE_BROWSER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/browser/*.test.mjs)
if(QUORVANE_BROWSER_TESTS)
  find_program(NODE_EXECUTABLE node REQUIRED)
  add_test(NAME browser_e2e
    COMMAND ${NODE_EXECUTABLE} --test --test-concurrency=1 --test-reporter=spec ${QUORVANE_BROWSER_TESTS}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(browser_e2e PROPERTIES LABELS browser TIMEOUT 2700)
  set_property(TEST browser_e2e APPEND PROPERTY DEPENDS web_unit)
endif()
