if(TARGET tavlo_settings_usage_view AND TARGET tavlo_settings_view)
    tavlo_bench(tavlo_settings_usage_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_usage_bench.cpp
        DEPS tavlo_settings_usage_view tavlo_settings_view tavlo_test_support Qt6::Widgets)
    # The picker's window reaches back into the shared controls for its palette.
    target_link_libraries(tavlo_settings_usage_bench PRIVATE
        "$<LINK_GROUP:RESCAN,tavlo_ui_kit_view,tavlo_picker_ui_view>")
endif()
