# Helpers every folder uses, so that a new subsystem needs no edit outside its own folder.

function(tavlo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(TAVLO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
    set_property(GLOBAL APPEND PROPERTY TAVLO_TARGETS ${target})
endfunction()

# moc reads every header that a class's header includes, the C++ standard library's too, and spends
# two thirds of its time there, while what it writes does not depend on them (a type it has not read
# stays a name). It runs without the standard library's include folders.
if(TARGET Qt6::moc)
    get_target_property(_tavlo_real_moc Qt6::moc LOCATION)
    set(_tavlo_moc_skip ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(REMOVE_ITEM _tavlo_moc_skip ${CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES})
    set(_tavlo_moc_cases "")
    foreach(_dir IN LISTS _tavlo_moc_skip)
        string(APPEND _tavlo_moc_cases "        \"-I${_dir}\") ;;\n")
    endforeach()
    set(TAVLO_MOC ${CMAKE_BINARY_DIR}/tavlo-moc)
    # Written only when it changes: a newer moc runs moc again on every header.
    file(WRITE ${TAVLO_MOC}.new "#!/bin/sh\n"
        "# Runs moc without the C++ standard library's include folders (see cmake/Tavlo.cmake).\n"
        "for arg do\n"
        "    shift\n"
        "    case \"$arg\" in\n"
        "${_tavlo_moc_cases}"
        "        *) set -- \"$@\" \"$arg\" ;;\n"
        "    esac\n"
        "done\n"
        "exec \"${_tavlo_real_moc}\" \"$@\"\n")
    file(COPY_FILE ${TAVLO_MOC}.new ${TAVLO_MOC} ONLY_IF_DIFFERENT)
    file(REMOVE ${TAVLO_MOC}.new)
    file(CHMOD ${TAVLO_MOC} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
endif()

function(_tavlo_automoc target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    if(TAVLO_MOC)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${TAVLO_MOC})
    endif()
endfunction()

# tavlo_library(name [QT] SOURCES a.cpp b.cpp DEPS other_target ...); QT turns on moc.
function(tavlo_library name)
    cmake_parse_arguments(A "QT" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    if(A_QT)
        _tavlo_automoc(${name})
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
    if(TAVLO_FUZZ)
        # Coverage for libFuzzer in every library, not only in the fuzz targets themselves: the fuzz
        # targets link the libraries' code rather than compiling it again. The test programs need
        # none, and their units compile in two thirds of the time without it.
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    set_property(GLOBAL APPEND PROPERTY TAVLO_LIBRARIES ${name})
endfunction()

# The test discovery passes properties one word at a time, so a list of variables would be cut into
# property names. The environment is set instead by a file CTest reads after the discovered tests.
function(tavlo_test_environment name list env)
    list(FILTER env EXCLUDE REGEX "^$")
    if(NOT env)
        return()
    endif()
    _tavlo_discovered_tests_property(${list} environment ENVIRONMENT "${env}")
endfunction()

# Sets `property` of every test the discovery put in `list`, from a file CTest reads after it.
function(_tavlo_discovered_tests_property list kind property value)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${list}_${kind}.cmake)
    file(WRITE ${file} "foreach(_test IN LISTS ${list})\n"
        "    set_tests_properties(\"\${_test}\" PROPERTIES ${property} \"${value}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# A test program's own code runs once per test and is mostly the test framework's templates: in an
# optimizing build it is compiled with -Og, in about two thirds of the time of -O2. The libraries
# under test keep the build's optimization.
function(_tavlo_test_optimization target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# Labels beyond the one a test program's tests are discovered with.
function(tavlo_test_labels list labels)
    _tavlo_discovered_tests_property(${list} labels LABELS "${labels}")
endfunction()

# tavlo_test(name LABEL unit|integration|e2e SOURCES ... DEPS ... [ENV VAR=value ...] [SERIAL] [ALONE])
# ALONE (end-to-end tests that start a large application: a browser, an office suite, a desktop's
# editor): labelled "alone" too, run while no other test desktop runs beside theirs.
function(tavlo_test name)
    cmake_parse_arguments(A "SERIAL;QT;ALONE" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
    if(NOT A_LABEL)
        set(A_LABEL unit)
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 120)
    endif()
    add_executable(${name} ${A_SOURCES})
    if(A_QT)
        _tavlo_automoc(${name})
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
    set_property(GLOBAL APPEND PROPERTY TAVLO_TESTS ${name})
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
        if(A_ALONE)
            set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL};alone")
        endif()
        return()
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        TEST_LIST ${name}_TESTS
        PROPERTIES ${props}
        EXTRA_ARGS --gtest_color=no)
    tavlo_test_environment(${name} ${name}_TESTS "${A_ENV}")
    if(A_ALONE)
        tavlo_test_labels(${name}_TESTS "${A_LABEL};alone")
    endif()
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
    set_property(GLOBAL APPEND PROPERTY TAVLO_FUZZ_TARGETS ${name})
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

# Precompiled headers. Every unit of a test program parses the test framework and the standard
# library, every unit that links Qt (libraries, programs, tests) Qt's headers: each set is compiled
# once per tree by a small target of its own and reused by the targets that need it. The compiler
# takes a precompiled header only for units compiled with the flags it was made with (-fPIC for
# anything that links Qt, the test framework's definitions, -pthread, the test programs' -Og), so
# there is one for each kind of target; CMake adds -Winvalid-pch, and -Werror makes a header that
# would be passed over an error. Qt's headers come in two sets: the widgets' for whatever links
# them, and the core's alone for the rest (the header is refused where a module it was made with is
# not linked).
set(_tavlo_pch_std
    <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view> <thread> <unordered_map>
    <utility> <vector>)
set(_tavlo_pch_qt
    <QApplication> <QEvent> <QHBoxLayout> <QIcon> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
    <QMouseEvent> <QObject> <QPainter> <QPalette> <QPixmap> <QPointer> <QPushButton> <QScrollArea>
    <QString> <QTimer> <QVBoxLayout> <QWidget>)
set(_tavlo_pch_qt_core
    <QByteArray> <QCoreApplication> <QList> <QObject> <QString> <QStringList> <QTimer> <QVariant>)
set(_tavlo_pch_test <gmock/gmock.h> <gtest/gtest.h>)

# _tavlo_links(target library out): whether target links library, directly or through our libraries.
function(_tavlo_links target library out)
    get_property(known GLOBAL PROPERTY _TAVLO_LINKS_${library}_${target} SET)
    if(known)
        get_property(result GLOBAL PROPERTY _TAVLO_LINKS_${library}_${target})
        set(${out} ${result} PARENT_SCOPE)
        return()
    endif()
    set(result OFF)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
    else()
        get_target_property(deps ${target} LINK_LIBRARIES)
    endif()
    foreach(dep IN LISTS deps)
        if(dep STREQUAL library)
            set(result ON)
        elseif(TARGET ${dep} AND dep MATCHES "^tavlo_")
            _tavlo_links(${dep} ${library} result)
        endif()
        if(result)
            break()
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY _TAVLO_LINKS_${library}_${target} ${result})
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_tavlo_pch_flags target)
    # -pthread defines _REENTRANT, which some of the targets' libraries bring and others do not.
    target_compile_options(${target} PRIVATE -pthread)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # A header that carries the time it was written could never be taken from the compiler cache.
        target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
endfunction()

# _tavlo_pch_host(name LINK deps... HEADERS headers...): the target that compiles one set of headers.
function(_tavlo_pch_host name)
    cmake_parse_arguments(A "" "" "LINK;HEADERS" ${ARGN})
    set(anchor ${CMAKE_BINARY_DIR}/tavlo_pch_anchor.cpp)
    if(NOT EXISTS ${anchor})
        file(WRITE ${anchor} "// Gives a precompiled header's target a file of its own.\n")
    endif()
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${anchor})
    target_link_libraries(${name} PRIVATE ${A_LINK})
    tavlo_warnings(${name})
    target_precompile_headers(${name} PRIVATE ${A_HEADERS})
    _tavlo_pch_flags(${name})
endfunction()

# Called once every target exists.
function(tavlo_precompiled_headers)
    if(NOT TAVLO_PCH)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY TAVLO_TARGETS)
    get_property(tests GLOBAL PROPERTY TAVLO_TESTS)
    get_property(fuzz_targets GLOBAL PROPERTY TAVLO_FUZZ_TARGETS)
    foreach(kind qt qt_core test qt_test qt_core_test)
        set(users_${kind} "")
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        # Fuzz targets carry the fuzzer's own flags; C programs have no use for C++ headers.
        if(target IN_LIST fuzz_targets OR NOT sources)
            continue()
        endif()
        set(qt "")
        foreach(module Widgets Core Gui DBus Network Multimedia)
            if(TARGET Qt6::${module})
                _tavlo_links(${target} Qt6::${module} links)
                if(links AND module STREQUAL "Widgets")
                    set(qt qt)
                    break()
                elseif(links)
                    set(qt qt_core)
                endif()
            endif()
        endforeach()
        # The plain libraries and programs go without: with the standard library's headers
        # precompiled, g++ reports warnings from inside them in optimized code.
        set(kind ${qt})
        if(target IN_LIST tests)
            if(qt)
                set(kind ${qt}_test)
            else()
                set(kind test)
            endif()
        endif()
        if(kind)
            list(APPEND users_${kind} ${target})
        endif()
    endforeach()
    foreach(kind qt qt_core test qt_test qt_core_test)
        if(NOT users_${kind})
            continue()
        endif()
        set(link "")
        set(headers ${_tavlo_pch_std})
        if(kind MATCHES "qt_core")
            list(APPEND link Qt6::Core)
            list(APPEND headers ${_tavlo_pch_qt_core})
        elseif(kind MATCHES "qt")
            list(APPEND link Qt6::Widgets)
            list(APPEND headers ${_tavlo_pch_qt})
        endif()
        if(kind MATCHES "test")
            list(APPEND link GTest::gmock GTest::gtest)
            list(APPEND headers ${_tavlo_pch_test})
        endif()
        _tavlo_pch_host(tavlo_pch_${kind} LINK ${link} HEADERS ${headers})
        if(kind MATCHES "test")
            _tavlo_test_optimization(tavlo_pch_${kind})
        endif()
        foreach(target IN LISTS users_${kind})
            target_precompile_headers(${target} REUSE_FROM tavlo_pch_${kind})
            _tavlo_pch_flags(${target})
        endforeach()
    endforeach()
endfunction()
