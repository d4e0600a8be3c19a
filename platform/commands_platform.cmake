# Platform adapters used by the native commands: input injection, the ring sound and the
# secret store, each behind an interface in this folder with a test double.

# Interfaces and test doubles: plain C++.
add_library(quorvane_platform_doubles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/recording_input_injector.cpp)
target_include_directories(quorvane_platform_doubles PUBLIC ${PROJECT_SOURCE_DIR})

# A secret found once under its former name: plain C++ over two secret stores.
add_library(quorvane_renamed_secret STATIC ${CMAKE_CURRENT_LIST_DIR}/renamed_secret_store.cpp)
target_include_directories(quorvane_renamed_secret PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(quorvane_renamed_secret_tests ${CMAKE_CURRENT_LIST_DIR}/renamed_secret_store_test.cpp)
target_link_libraries(quorvane_renamed_secret_tests PRIVATE quorvane_renamed_secret GTest::gtest_main)
gtest_discover_tests(quorvane_renamed_secret_tests PROPERTIES LABELS unit)

# The key, group and level that type a symbol: plain C++ over a keyboard map.
add_library(quorvane_key_choice STATIC ${CMAKE_CURRENT_LIST_DIR}/key_choice.cpp)
target_include_directories(quorvane_key_choice PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(quorvane_key_choice_tests ${CMAKE_CURRENT_LIST_DIR}/key_choice_test.cpp)
target_link_libraries(quorvane_key_choice_tests PRIVATE quorvane_key_choice GTest::gtest_main)
gtest_discover_tests(quorvane_key_choice_tests PROPERTIES LABELS unit)

if(NOT QUORVANE_UNIT_ONLY)
  # xkbcommon: the symbol of a character and back.
  find_package(X11 REQUIRED COMPONENTS Xtst Xrandr Xi xkbcommon)
  add_library(quorvane_platform_xtest STATIC ${CMAKE_CURRENT_LIST_DIR}/xtest_input_injector.cpp
                                             ${CMAKE_CURRENT_LIST_DIR}/spare_key_record.cpp)
  target_include_directories(quorvane_platform_xtest PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvane_platform_xtest PRIVATE quorvane_key_choice X11::X11 X11::Xtst X11::Xrandr X11::Xi X11::xkbcommon)
endif()

if(NOT QUORVANE_UNIT_ONLY)
  # Tests of the adapters against the real system parts; each starts what it needs.
  # Every test closes its connections; without -noreset the server resets after each one, and a
  # test that connects during the reset (slow when the machine is busy) finds no display.
  add_executable(quorvane_platform_xtest_test ${CMAKE_CURRENT_LIST_DIR}/xtest_input_injector_test.cpp)
  target_link_libraries(quorvane_platform_xtest_test PRIVATE quorvane_platform_xtest X11::X11 X11::xkbcommon GTest::gtest_main)
  add_test(NAME platform_xtest_injection
           COMMAND xvfb-run -a -s "-screen 0 1280x720x24 -noreset" $<TARGET_FILE:quorvane_platform_xtest_test>)
  set_tests_properties(platform_xtest_injection PROPERTIES LABELS host)
endif()

if(NOT QUORVANE_UNIT_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Multimedia)
  add_library(quorvane_platform_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/qt_ring_player.cpp)
  target_include_directories(quorvane_platform_sound PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvane_platform_sound PUBLIC Qt6::Core PRIVATE Qt6::Multimedia)

  add_executable(quorvane_platform_sound_test ${CMAKE_CURRENT_LIST_DIR}/qt_ring_player_test.cpp)
  target_link_libraries(quorvane_platform_sound_test PRIVATE quorvane_platform_sound quorvane_commands GTest::gtest)
  add_test(NAME platform_ring_sound_output
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/testing/with_pulseaudio.sh
                   $<TARGET_FILE:quorvane_platform_sound_test> --gtest_filter=WithOutput.*)
  # No sound server reachable: a private runtime directory and no PULSE_SERVER.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no-sound)
  add_test(NAME platform_ring_sound_no_output
           COMMAND ${CMAKE_COMMAND} -E env --unset=PULSE_SERVER XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/no-sound
                   HOME=${CMAKE_CURRENT_BINARY_DIR}/no-sound
                   $<TARGET_FILE:quorvane_platform_sound_test> --gtest_filter=NoOutput.*)
  set_tests_properties(platform_ring_sound_output platform_ring_sound_no_output PROPERTIES LABELS host)
endif()

if(NOT QUORVANE_UNIT_ONLY)
  find_package(Qt6Keychain REQUIRED)
  add_library(quorvane_platform_secrets STATIC ${CMAKE_CURRENT_LIST_DIR}/keychain_secret_store.cpp)
  target_include_directories(quorvane_platform_secrets PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvane_platform_secrets PUBLIC Qt6::Core PRIVATE Qt6Keychain::Qt6Keychain)

  add_executable(quorvane_keychain_probe ${CMAKE_CURRENT_LIST_DIR}/testing/keychain_probe.cpp)
  target_link_libraries(quorvane_keychain_probe PRIVATE quorvane_platform_secrets Qt6::Core)
  add_test(NAME platform_keychain_store
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/testing/keychain_test.sh $<TARGET_FILE:quorvane_keychain_probe>
                   ${CMAKE_CURRENT_LIST_DIR}/testing/keyring_session.conf)
  set_tests_properties(platform_keychain_store PROPERTIES LABELS host)
endif()
