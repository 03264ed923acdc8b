tavlo_bench(tavlo_personal_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/personal_bench.cpp
    DEPS tavlo_personal tavlo_test_support)
