tavlo_bench(tavlo_picker_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/picker_bench.cpp
    DEPS tavlo_picker
)
