# Search latency per query over the real catalog, English alone and with two secondary languages.
tavlo_bench(tavlo_search_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/search_bench.cpp
    DEPS tavlo_search_harness)
target_compile_definitions(tavlo_search_bench PRIVATE TAVLO_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
