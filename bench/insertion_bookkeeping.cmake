tavlo_bench(tavlo_insertion_bookkeeping_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/insertion_bookkeeping_bench.cpp
    DEPS tavlo_personal)
