# The running program's idle resident memory with two secondary search languages, also after
# picker sessions next to a Qt text field (run inside tests/e2e/desktop/start-desktop.sh).
if(TAVLO_GUI AND TARGET tavlo_target_qt)
    find_package(X11 REQUIRED)
    find_package(GTest REQUIRED)
    tavlo_bench(tavlo_program_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/program_bench.cpp
        DEPS tavlo_platform_atspi tavlo_platform_workspace tavlo_foundation GTest::gtest
             X11::X11 X11::Xi X11::Xtst X11::Xdamage)
    target_compile_definitions(tavlo_program_bench PRIVATE
        TAVLO_EXECUTABLE="$<TARGET_FILE:tavlo>"
        TAVLO_TARGET_QT="$<TARGET_FILE:tavlo_target_qt>"
        TAVLO_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
    add_dependencies(tavlo_program_bench tavlo tavlo_target_qt)
endif()
