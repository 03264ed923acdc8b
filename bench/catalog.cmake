tavlo_bench(tavlo_catalog_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/catalog_bench.cpp
    DEPS tavlo_catalog tavlo_test_support)
target_compile_definitions(tavlo_catalog_bench PRIVATE
    TAVLO_RESOURCE_SOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
