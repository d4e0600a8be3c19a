# The embedded asset table: lookup and decoding (display-free), the generated table of the web
# client's build output, and a small fixture table the unit tests generate for themselves.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUORVANE_ASSETS_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(QUORVANE_ASSETS_SODIUM REQUIRED IMPORTED_TARGET libsodium)

add_library(quorvane_assets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/asset_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/siphash.cpp)
target_include_directories(quorvane_assets PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvane_assets PRIVATE PkgConfig::QUORVANE_ASSETS_BROTLIDEC)

# quorvane_asset_table(<library> <function> <input folder> [DEPENDS <files or targets>...])
# Generates <function>.cpp and <function>.bin from the folder; the library defines
# quorvane::<function>(). Runs again only when one of DEPENDS (or the generator) changed.
function(quorvane_asset_table library name input)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  add_custom_command(
    OUTPUT ${out}/${name}.cpp ${out}/${name}.bin
    COMMAND quorvane_assetgen ${input} ${out} ${name}
    DEPENDS quorvane_assetgen ${ARG_DEPENDS}
    COMMENT "Generating the asset table ${name}"
    VERBATIM)
  # The blob is embedded with .incbin, which the assembler finds through -I.
  set_source_files_properties(${out}/${name}.cpp PROPERTIES
    GENERATED TRUE
    COMPILE_OPTIONS "-Wa,-I${out}"
    OBJECT_DEPENDS ${out}/${name}.bin)
  add_library(${library} STATIC ${out}/${name}.cpp)
  target_link_libraries(${library} PUBLIC quorvane_assets)
endfunction()

file(GLOB_RECURSE QUORVANE_FIXTURE_ASSETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/testdata/assets/*)
quorvane_asset_table(quorvane_fixture_assets fixture_asset_table ${CMAKE_CURRENT_LIST_DIR}/testdata/assets
  DEPENDS ${QUORVANE_FIXTURE_ASSETS})

add_executable(quorvane_assets_tests
  ${CMAKE_CURRENT_LIST_DIR}/siphash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_source_test.cpp)
target_link_libraries(quorvane_assets_tests PRIVATE
  quorvane_fixture_assets PkgConfig::QUORVANE_ASSETS_SODIUM GTest::gtest_main)
target_compile_definitions(quorvane_assets_tests PRIVATE
  QUORVANE_FIXTURE_ASSETS="${CMAKE_CURRENT_LIST_DIR}/testdata/assets"
  QUORVANE_SIPHASH_VECTORS="${CMAKE_CURRENT_LIST_DIR}/testdata/siphash13.txt")
gtest_discover_tests(quorvane_assets_tests PROPERTIES LABELS unit)

if(NOT QUORVANE_UNIT_ONLY)
  # The real table; the web build touches its stamp whenever web/dist was rebuilt.
  quorvane_asset_table(quorvane_web_assets web_asset_table ${QUORVANE_WEB_DIST}
    DEPENDS ${QUORVANE_WEB_STAMP} web_dist)

  add_executable(quorvane_web_assets_tests ${CMAKE_CURRENT_LIST_DIR}/web_assets_test.cpp)
  target_link_libraries(quorvane_web_assets_tests PRIVATE
    quorvane_web_assets PkgConfig::QUORVANE_ASSETS_SODIUM GTest::gtest_main)
  target_compile_definitions(quorvane_web_assets_tests PRIVATE QUORVANE_WEB_DIST="${QUORVANE_WEB_DIST}")
  gtest_discover_tests(quorvane_web_assets_tests PROPERTIES LABELS unit)
endif()
