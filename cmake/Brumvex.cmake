# Shared CMake helpers.

# Platform seams are one source file per platform, named after it: plugin_directory_posix.cpp
# beside plugin_directory_win32.cpp. BRUMVEX_PLATFORM picks the one this build compiles.
if(WIN32)
    set(BRUMVEX_PLATFORM win32)
else()
    set(BRUMVEX_PLATFORM posix)
endif()

# brumvex_deliver(<target>): copy the built file of <target> into the dist folder after each build.
function(brumvex_deliver target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${BRUMVEX_DIST_DIR}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${BRUMVEX_DIST_DIR}/"
        VERBATIM)
endfunction()

# brumvex_add_subdirs(): add every immediate subfolder of the current folder that has a CMakeLists.txt.
function(brumvex_add_subdirs)
    file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child ${children})
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
