# Helpers every folder uses, so that a new subsystem needs no edit outside its own folder.

function(tavlo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(TAVLO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# tavlo_library(name [QT] SOURCES a.cpp b.cpp DEPS other_target ...); QT turns on moc.
function(tavlo_library name)
    cmake_parse_arguments(A "QT" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    if(A_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    # Compiled a few files at a time in one unit each, the headers a folder's files share (Qt, the
    # standard library, ICU) are parsed once per batch. A name in a file's anonymous namespace is
    # then seen by the other files of its batch and needs a name of its own within the library; a
    # file that cannot share a unit is marked SKIP_UNITY_BUILD_INCLUSION in its folder.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${TAVLO_UNITY} UNITY_BUILD_BATCH_SIZE 8)
    if(TAVLO_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    tavlo_warnings(${name})
    set_property(GLOBAL APPEND PROPERTY TAVLO_LIBRARIES ${name})
endfunction()

# The test discovery passes properties one word at a time, so a list of variables would be cut into
# property names. The environment is set instead by a file CTest reads after the discovered tests.
function(tavlo_test_environment name list env)
    list(FILTER env EXCLUDE REGEX "^$")
    if(NOT env)
        return()
    endif()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${list}_environment.cmake)
    file(WRITE ${file} "foreach(_test IN LISTS ${list})\n"
        "    set_tests_properties(\"\${_test}\" PROPERTIES ENVIRONMENT \"${env}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# A test program's own code runs once per test and is mostly the test framework's templates: in an
# optimizing build it is compiled with -Og, in about half the time of -O2. The libraries under test
# keep the build's optimization.
function(_tavlo_test_optimization target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# tavlo_test(name LABEL unit|integration|e2e SOURCES ... DEPS ... [ENV VAR=value ...] [SERIAL])
function(tavlo_test name)
    cmake_parse_arguments(A "SERIAL;QT" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
    if(NOT A_LABEL)
        set(A_LABEL unit)
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 120)
    endif()
    add_executable(${name} ${A_SOURCES})
    if(A_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    _tavlo_test_optimization(${name})
    # Test files are small and all parse the same test framework headers: compiled a few at a time
    # in one unit each, the headers are read and their templates compiled once per batch.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${TAVLO_UNITY} UNITY_BUILD_BATCH_SIZE 8)
    if(TAVLO_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A fixture in a file's anonymous namespace is fine; g++ takes an included file for a header.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
    tavlo_warnings(${name})
    set(props LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT})
    if(A_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    if(TAVLO_SANITIZE)
        # A sanitized process takes most of a second to start; run each program once with all its
        # tests rather than once per test. Its output names every failed test.
        add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
        math(EXPR whole_timeout "${A_TIMEOUT} * 10")
        set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${whole_timeout})
        if(A_SERIAL)
            set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
        endif()
        if(A_ENV)
            set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
        endif()
        return()
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        TEST_LIST ${name}_TESTS
        PROPERTIES ${props}
        EXTRA_ARGS --gtest_color=no)
    tavlo_test_environment(${name} ${name}_TESTS "${A_ENV}")
    # Users run German and French desktops: integration tests run once more with a decimal comma in
    # the locale (./test generates de_DE.UTF-8), under the same names with ".de_DE" appended.
    if(A_LABEL STREQUAL "integration")
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
            TEST_SUFFIX .de_DE
            TEST_LIST ${name}_GERMAN_TESTS
            PROPERTIES ${props}
            EXTRA_ARGS --gtest_color=no)
        tavlo_test_environment(${name} ${name}_GERMAN_TESTS "${A_ENV};LANG=de_DE.UTF-8;LC_ALL=de_DE.UTF-8")
    endif()
endfunction()

# tavlo_fuzz(name SOURCES ... DEPS ...): a libFuzzer target, run briefly by CTest under the `fuzz` label.
function(tavlo_fuzz name)
    cmake_parse_arguments(A "" "SECONDS" "SOURCES;DEPS" ${ARGN})
    if(NOT TAVLO_FUZZ)
        return()
    endif()
    if(NOT A_SECONDS)
        set(A_SECONDS 15)
    endif()
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    tavlo_warnings(${name})
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${A_SECONDS} -rss_limit_mb=2048 ${corpus})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# tavlo_bench(name SOURCES ... DEPS ...): a Google Benchmark program, run on demand, never by CTest.
function(tavlo_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
    tavlo_warnings(${name})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
macro(tavlo_add_subfolders)
    file(GLOB _tavlo_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _tavlo_children)
    foreach(_child ${_tavlo_children})
        if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endmacro()
