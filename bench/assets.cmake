# Asset table benchmark (lookup per key, decode against brotli -d): build/bench/asset_bench
find_package(benchmark REQUIRED)
add_executable(asset_bench ${CMAKE_CURRENT_LIST_DIR}/asset_bench.cpp)
target_link_libraries(asset_bench PRIVATE quorvane_web_assets benchmark::benchmark)
