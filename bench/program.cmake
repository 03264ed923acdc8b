# The running program's idle resident memory with two secondary search languages (run inside
# tests/e2e/desktop/start-desktop.sh).
if(TAVLO_GUI)
    tavlo_bench(tavlo_program_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/program_bench.cpp)
    target_compile_definitions(tavlo_program_bench PRIVATE
        TAVLO_EXECUTABLE="$<TARGET_FILE:tavlo>"
        TAVLO_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
    add_dependencies(tavlo_program_bench tavlo)
endif()
