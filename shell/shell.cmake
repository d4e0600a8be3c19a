# The page scripts are JavaScript files (page_scripts/), linted and type-checked with the other
# scripts; the build embeds their texts.
set(QUORVANE_PAGE_SCRIPTS bridge origin_hold opener_click)
set(QUORVANE_PAGE_SCRIPT_FILES ${QUORVANE_PAGE_SCRIPTS})
list(TRANSFORM QUORVANE_PAGE_SCRIPT_FILES PREPEND ${CMAKE_CURRENT_LIST_DIR}/page_scripts/)
list(TRANSFORM QUORVANE_PAGE_SCRIPT_FILES APPEND .js)
list(JOIN QUORVANE_PAGE_SCRIPTS "," quorvane_page_script_names)
set(QUORVANE_PAGE_SCRIPT_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/page_scripts.cpp)
add_custom_command(
  OUTPUT ${QUORVANE_PAGE_SCRIPT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_CURRENT_LIST_DIR}/page_scripts -DNAMES=${quorvane_page_script_names}
          -DEXTENSION=.js -DHEADER=shell/page_scripts/sources.h -DNAMESPACE=quorvane::shell::page_scripts
          -DOUTPUT=${QUORVANE_PAGE_SCRIPT_SOURCE} -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${QUORVANE_PAGE_SCRIPT_FILES} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the page scripts"
  VERBATIM)

# Our web-view shell, plain C++ part: builder, state store, page bridge, the page's scripts,
# policy placement and second-launch messages.
add_library(quorvane_shell STATIC
  ${QUORVANE_PAGE_SCRIPT_SOURCE}
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/html_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invoke_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire_bytes.cpp)
target_link_libraries(quorvane_shell PUBLIC quorvane_shell_base)

add_executable(quorvane_shell_tests
  ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/html_policy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_message_test.cpp)
target_link_libraries(quorvane_shell_tests PRIVATE quorvane_shell GTest::gtest_main)
gtest_discover_tests(quorvane_shell_tests PROPERTIES LABELS unit)
