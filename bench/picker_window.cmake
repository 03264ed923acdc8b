if(TARGET tavlo_picker_ui_view)
    tavlo_bench(tavlo_picker_window_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/picker_window_bench.cpp
        DEPS tavlo_picker_ui_view tavlo_picker_ui Qt6::Widgets
    )
endif()
