tavlo_bench(tavlo_accessibility_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/accessibility_bench.cpp
    DEPS tavlo_accessibility tavlo_debug_log tavlo_test_support)
