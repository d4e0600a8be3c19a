# The shell's serving rules for the asset table (plain C++; the Qt scheme handler calls them).
add_library(quorvane_asset_serving STATIC ${CMAKE_CURRENT_LIST_DIR}/asset_serving.cpp)
target_link_libraries(quorvane_asset_serving PUBLIC quorvane_assets)

add_executable(quorvane_asset_serving_tests ${CMAKE_CURRENT_LIST_DIR}/asset_serving_test.cpp)
target_link_libraries(quorvane_asset_serving_tests PRIVATE
  quorvane_asset_serving quorvane_fixture_assets GTest::gtest_main)
gtest_discover_tests(quorvane_asset_serving_tests PROPERTIES LABELS unit)
