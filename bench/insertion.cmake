# Needs the end-to-end desktop: tests/e2e/desktop/start-desktop.sh run build/bench/tavlo_insertion_bench
if(TAVLO_GUI)
    tavlo_bench(tavlo_insertion_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/insertion_bench.cpp
        DEPS tavlo_platform_insertion tavlo_platform_atspi tavlo_platform_workspace tavlo_platform_x11_typing
             tavlo_platform_x11 tavlo_input
             tavlo_test_support)
    target_compile_definitions(tavlo_insertion_bench PRIVATE
        TAVLO_TARGET_QT="$<TARGET_FILE:tavlo_target_qt>"
        TAVLO_TARGET_GTK="$<TARGET_FILE:tavlo_target_gtk>")
    add_dependencies(tavlo_insertion_bench tavlo_target_qt tavlo_target_gtk)
endif()
