tavlo_bench(tavlo_lzfse_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/lzfse_bench.cpp
    DEPS tavlo_foundation tavlo_catalog)
target_compile_definitions(tavlo_lzfse_bench PRIVATE
    TAVLO_RESOURCE_SOURCE_DIR="${PROJECT_SOURCE_DIR}/resources"
    TAVLO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
