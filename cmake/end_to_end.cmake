# One ctest test per end-to-end file, `<label>/<name>` for tests/<label>/<name>.test.mjs, so the
# files run side by side: most of a file's time is waiting (for a page, a peer, a sound), not work.
#
# quorvane_end_to_end_tests(<label> FILES <file>... WRAP <word>... [ENVIRONMENT <VAR=value>...]
#                           [COSTS <name> <seconds>...] [ALONE <name>...])
# WRAP is the command that runs Node's test runner on the file; in it `@NUMBER@` stands for a
# number of the file's own (300, 304, 308, ...). COSTS names the long files with the seconds one
# took on 2 pinned cores of a busy machine (the others count 20), so on a fresh clone the longest
# start first and the short ones fill the cores beside them; later runs order by ctest's own
# figures. ALONE names the files whose rows time what the user meets (a press answered, sound
# heard in every slice of a hold, a page answering through a flood): they run with no other test
# beside them, so on a small machine the other files' browsers do not take the cores those rows
# time. A file that hangs fails after 15 minutes (--test-timeout), the test after 20.
include_guard(GLOBAL)

function(quorvane_end_to_end_tests label)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;WRAP;ENVIRONMENT;COSTS;ALONE")
  find_program(NODE_EXECUTABLE node REQUIRED)
  set(names "")
  set(number 300)
  foreach(file IN LISTS arg_FILES)
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "\\.test\\.mjs$" "" name ${name})
    string(REPLACE "@NUMBER@" ${number} wrap "${arg_WRAP}")
    add_test(NAME ${label}/${name}
      COMMAND ${wrap} ${NODE_EXECUTABLE} --test --test-timeout=900000 --test-reporter=spec ${file}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set(cost 20)
    list(FIND arg_COSTS ${name} at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET arg_COSTS ${at} cost)
    endif()
    set(alone FALSE)
    if(name IN_LIST arg_ALONE)
      set(alone TRUE)
    endif()
    set_tests_properties(${label}/${name} PROPERTIES LABELS ${label} TIMEOUT 1200 COST ${cost}
      RUN_SERIAL ${alone} ENVIRONMENT "${arg_ENVIRONMENT}")
    list(APPEND names ${label}/${name})
    math(EXPR number "${number} + 4")
  endforeach()
  set(QUORVANE_${label}_TESTS ${names} PARENT_SCOPE)
endfunction()
