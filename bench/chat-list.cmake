# Message list render timing in Chromium: cmake --build <dir> --target bench_chat_list
find_program(QUORVANE_NODE node)
if(QUORVANE_NODE)
  add_custom_target(bench_chat_list
    COMMAND ${QUORVANE_NODE} ${PROJECT_SOURCE_DIR}/bench/chat-list.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "Message list benchmark")
endif()
