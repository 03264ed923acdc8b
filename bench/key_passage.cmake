# What the running program costs keys that are not the picker's: Down into a GTK field with and
# without it, on the end-to-end desktop (run inside tests/e2e/desktop/start-desktop.sh).
if(TAVLO_GUI AND TARGET tavlo_target_gtk)
    find_package(X11 REQUIRED)
    find_package(GTest REQUIRED)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TAVLO_KEY_PASSAGE_ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
    tavlo_bench(tavlo_key_passage_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/key_passage_bench.cpp
        DEPS tavlo_foundation GTest::gtest X11::X11 X11::Xi X11::Xtst
             PkgConfig::TAVLO_KEY_PASSAGE_ATSPI)
    target_compile_definitions(tavlo_key_passage_bench PRIVATE
        TAVLO_EXECUTABLE="$<TARGET_FILE:tavlo>"
        TAVLO_TARGET_GTK="$<TARGET_FILE:tavlo_target_gtk>"
        TAVLO_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
    add_dependencies(tavlo_key_passage_bench tavlo tavlo_target_gtk)
endif()
