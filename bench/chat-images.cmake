# Chat picture preparation against decoding alone, in Chromium and in the host:
# cmake --build <dir> --target bench_chat_images
find_program(QUORVANE_NODE node)
if(QUORVANE_NODE)
  add_custom_target(bench_chat_images
    COMMAND ${QUORVANE_NODE} ${PROJECT_SOURCE_DIR}/bench/chat-images.bench.mjs
    COMMAND ${QUORVANE_NODE} ${PROJECT_SOURCE_DIR}/bench/chat-images-host.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "Chat picture preparation benchmark")
endif()
