# Browser end-to-end tests: each tests/browser/*.test.mjs under Node's test runner, in a network
# namespace of its own like the host tests, so its servers and peer connections meet no other
# process. There the client built into web/dist serves with its compiled-in origin.
include(${PROJECT_SOURCE_DIR}/cmake/end_to_end.cmake)
file(GLOB QUORVANE_BROWSER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/browser/*.test.mjs)
quorvane_end_to_end_tests(browser FILES ${QUORVANE_BROWSER_TESTS}
  WRAP sh ${CMAKE_CURRENT_LIST_DIR}/host/isolated.sh
  ENVIRONMENT "QUORVANE_SERVER_ORIGIN=${QUORVANE_SERVER_ORIGIN}"
  COSTS first-run-layout 260 panel-style 125 peer-messages 85 chat 75 frame-layout 75 dialogs 60 calls 50 mesh 45
        core-client 40 audio 40 files 40
  ALONE peer-messages)
