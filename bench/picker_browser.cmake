if(TARGET tavlo_picker_ui_view)
    tavlo_bench(tavlo_picker_browser_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/picker_browser_bench.cpp
        DEPS tavlo_picker_ui_view tavlo_picker tavlo_catalog tavlo_test_support Qt6::Widgets)
    target_compile_definitions(tavlo_picker_browser_bench PRIVATE
        TAVLO_RESOURCE_SOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
endif()
