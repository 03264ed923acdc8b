# Search CPU over a list of about 8,500 queries made from the catalog, English alone and with one and
# two secondary languages.
if(TARGET tavlo_search_harness)
    tavlo_bench(tavlo_search_list_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/search_list_bench.cpp
        DEPS tavlo_search_harness)
    target_compile_definitions(tavlo_search_list_bench PRIVATE
        TAVLO_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
endif()
