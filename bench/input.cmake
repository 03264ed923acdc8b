tavlo_bench(tavlo_input_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/input_bench.cpp
    DEPS tavlo_input tavlo_test_support)
# With the GUI layers the real X11 hook is measured too (it needs a display when run).
if(TARGET tavlo_platform_x11)
    find_package(X11 REQUIRED)
    target_link_libraries(tavlo_input_bench PRIVATE tavlo_platform_x11 X11::X11 X11::Xi X11::Xtst)
    target_compile_definitions(tavlo_input_bench PRIVATE TAVLO_BENCH_X11=1)
endif()
