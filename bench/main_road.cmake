# The main road on the end-to-end desktop (run inside tests/e2e/desktop/start-desktop.sh): the last
# letter of a query to the painted picker, and Return to the emoji in the field.
if(TAVLO_GUI AND TARGET tavlo_target_qt)
    find_package(X11 REQUIRED)
    find_package(GTest REQUIRED)
    tavlo_bench(tavlo_main_road_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/main_road_bench.cpp
        DEPS tavlo_platform_atspi tavlo_platform_workspace tavlo_foundation GTest::gtest
             X11::X11 X11::Xi X11::Xtst X11::Xdamage)
    target_compile_definitions(tavlo_main_road_bench PRIVATE
        TAVLO_EXECUTABLE="$<TARGET_FILE:tavlo>"
        TAVLO_TARGET_QT="$<TARGET_FILE:tavlo_target_qt>"
        TAVLO_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
    add_dependencies(tavlo_main_road_bench tavlo tavlo_target_qt)
endif()
