# The whole program with Chromium started without flags: what asking for its pages costs, and key
# to picker there. Needs the end-to-end desktop and Chromium:
#   tests/e2e/desktop/start-desktop.sh run build/bench/tavlo_browser_bench
if(TAVLO_GUI)
    find_package(X11 REQUIRED)
    tavlo_bench(tavlo_browser_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/browser_bench.cpp
        DEPS tavlo_foundation X11::X11 X11::Xi X11::Xtst)
    target_compile_definitions(tavlo_browser_bench PRIVATE
        TAVLO_EXECUTABLE="$<TARGET_FILE:tavlo>"
        TAVLO_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
    add_dependencies(tavlo_browser_bench tavlo)
endif()
