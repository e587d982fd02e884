# Test programs, each declared once, in its subsystem's folder under tests/, for both platforms and
# for the sanitizer builds.
#
# brumvex_test(<name> SOURCES <file>... [POSIX_SOURCES <file>...] [WIN32_SOURCES <file>...]
#              [LIBS <lib>...] [POSIX_LIBS <lib>...] [WIN32_LIBS <lib>...]
#              [DEFINITIONS <def>...] [DEPENDS <target>...] [PROPERTIES <test property>...]
#              [CASE_TIMEOUT <seconds>] [WINE_ARGS <arg>...] [LINUX_ONLY | WINDOWS_ONLY]
#              [SANITIZE <address|thread> [SANITIZER_OPTIONS <options>]] [SHARES_SCREEN]
#              [EXPORTS])
#
# Builds the GoogleTest program <name> from SOURCES and, on Linux, POSIX_SOURCES or, on Windows,
# WIN32_SOURCES (the cases only that platform can make; relative to the calling folder), linked
# with LIBS, the platform's own libraries and GTest::gtest_main, and registers it with ctest:
#   - Linux: each case on its own (gtest_discover_tests), CASE_TIMEOUT seconds each when given;
#   - Windows: the program as a whole under Wine, in the session of tests/windows, as <name>_wine
#     (a Wine process start costs far more than a test case), with WINE_ARGS.
#   - a sanitizer build (BRUMVEX_SANITIZE): only the programs whose SANITIZE names its sanitizer,
#     each as one test <name>_asan or <name>_tsan; such programs belong to no other build. The
#     run stops at the first error; SANITIZER_OPTIONS replaces ASAN_OPTIONS or TSAN_OPTIONS.
# LINUX_ONLY keeps a program out of the Windows build, WINDOWS_ONLY out of the Linux build.
# DEFINITIONS are compile definitions, DEPENDS targets the tests need built (the plug-in, the
# programs they run), PROPERTIES further ctest properties of the registered tests. SHARES_SCREEN
# marks a program that moves the pointer and reads the screen: the Wine session has one of each,
# so such programs take turns there (on Linux each case starts a display of its own). EXPORTS lets
# a library the program loads bind to its symbols (the allocation counter's heap functions; Linux).

if(BRUMVEX_SANITIZE)
    # `cmake --build <folder> --target brumvex_sanitizer_tests` builds what the tests need and
    # nothing else.
    add_custom_target(brumvex_sanitizer_tests)
    # GCC 12's sanitizers cannot start under the larger address randomisation of newer kernels
    # (vm.mmap_rnd_bits 32): the tests run with randomisation off where this machine allows it.
    find_program(BRUMVEX_SETARCH setarch)
    if(BRUMVEX_SETARCH)
        execute_process(COMMAND ${BRUMVEX_SETARCH} ${CMAKE_SYSTEM_PROCESSOR} -R true
                        RESULT_VARIABLE brumvex_setarch_result OUTPUT_QUIET ERROR_QUIET)
        if(NOT brumvex_setarch_result EQUAL 0)
            set(BRUMVEX_SETARCH "")
        endif()
    endif()
endif()

if(WIN32)
    # One Wine session per ctest run, shared by the Windows tests: a fresh prefix in a temporary
    # folder and a private Xvfb display, set up and removed by the fixtures of tests/windows.
    find_program(BRUMVEX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH
                 REQUIRED)
    find_program(BRUMVEX_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine
                 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(BRUMVEX_WINE_SESSION "${CMAKE_BINARY_DIR}/wine-session")
    set(BRUMVEX_WINE_RUNNER "${PROJECT_SOURCE_DIR}/tests/windows/wine_session.sh")
endif()

# brumvex_wine_test(<name> <target> [args...]): runs the built program under Wine, in the session.
function(brumvex_wine_test name target)
    add_test(NAME ${name} COMMAND "${BRUMVEX_WINE_RUNNER}" run "${BRUMVEX_WINE_SESSION}"
                                  "$<TARGET_FILE:${target}>" ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endfunction()

function(brumvex_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "LINUX_ONLY;WINDOWS_ONLY;SHARES_SCREEN;EXPORTS"
                          "CASE_TIMEOUT;SANITIZE;SANITIZER_OPTIONS"
        "SOURCES;POSIX_SOURCES;WIN32_SOURCES;LIBS;POSIX_LIBS;WIN32_LIBS;DEFINITIONS;DEPENDS;PROPERTIES;WINE_ARGS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "brumvex_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if((arg_LINUX_ONLY AND WIN32) OR (arg_WINDOWS_ONLY AND NOT WIN32))
        return()
    endif()
    if(NOT "${arg_SANITIZE}" STREQUAL "${BRUMVEX_SANITIZE}")
        return()
    endif()

    if(WIN32)
        set(platform_sources ${arg_WIN32_SOURCES})
        set(platform_libs ${arg_WIN32_LIBS})
    else()
        set(platform_sources ${arg_POSIX_SOURCES})
        set(platform_libs ${arg_POSIX_LIBS})
    endif()
    add_executable(${name} ${arg_SOURCES} ${platform_sources})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} ${platform_libs} GTest::gtest_main)
    if(arg_DEFINITIONS)
        target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    endif()
    if(arg_DEPENDS)
        add_dependencies(${name} ${arg_DEPENDS})
    endif()
    if(arg_EXPORTS AND NOT WIN32)
        set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    endif()

    if(BRUMVEX_SANITIZE)
        if(BRUMVEX_SANITIZE STREQUAL "address")
            set(test ${name}_asan)
            set(options "detect_leaks=1:halt_on_error=1")
            if(arg_SANITIZER_OPTIONS)
                set(options "${arg_SANITIZER_OPTIONS}")
            endif()
            set(environment "ASAN_OPTIONS=${options}"
                            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
        else()
            set(test ${name}_tsan)
            set(options "halt_on_error=1")
            if(arg_SANITIZER_OPTIONS)
                set(options "${arg_SANITIZER_OPTIONS}")
            endif()
            set(environment "TSAN_OPTIONS=${options}")
        endif()
        if(BRUMVEX_SETARCH)
            add_test(NAME ${test} COMMAND ${BRUMVEX_SETARCH} ${CMAKE_SYSTEM_PROCESSOR} -R
                                          $<TARGET_FILE:${name}>)
        else()
            add_test(NAME ${test} COMMAND ${name})
        endif()
        set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300
                                                ${arg_PROPERTIES})
        add_dependencies(brumvex_sanitizer_tests ${name})
    elseif(WIN32)
        brumvex_wine_test(${name}_wine ${name} ${arg_WINE_ARGS})
        if(arg_SHARES_SCREEN)
            set_tests_properties(${name}_wine PROPERTIES RESOURCE_LOCK wine_pointer)
        endif()
        if(arg_PROPERTIES)
            set_tests_properties(${name}_wine PROPERTIES ${arg_PROPERTIES})
        endif()
    else()
        set(properties ${arg_PROPERTIES})
        if(arg_CASE_TIMEOUT)
            list(APPEND properties TIMEOUT ${arg_CASE_TIMEOUT})
        endif()
        if(properties)
            gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
        else()
            gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
        endif()
    endif()
endfunction()
