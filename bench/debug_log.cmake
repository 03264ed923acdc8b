tavlo_bench(tavlo_debug_log_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/debug_log_bench.cpp
    DEPS tavlo_app_core)
