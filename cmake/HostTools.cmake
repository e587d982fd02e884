# The program the build runs to generate sources: wavegen (the built-in waveforms). A native build
# runs the one it builds; a cross build first builds it for the build machine, from this same
# tree, in a nested build, so that both platforms compile the very same generated files. A
# sanitizer build takes it from such a nested plain build too: its own would need the sanitizer's
# run-time set-up (see brumvex_test) just to run.
#
# Sets BRUMVEX_WAVEGEN_COMMAND to a target usable as COMMAND and DEPENDS of add_custom_command.
if(CMAKE_CROSSCOMPILING OR BRUMVEX_SANITIZE)
    include(ExternalProject)
    set(host_dir "${CMAKE_BINARY_DIR}/host-tools")
    set(host_wavegen "${host_dir}/tools/wavegen/wavegen")
    ExternalProject_Add(brumvex_host_tools
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${host_dir}"
        CMAKE_ARGS -DBRUMVEX_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
        BUILD_COMMAND ${CMAKE_COMMAND} --build "${host_dir}" --target wavegen
        INSTALL_COMMAND ""
        # The nested build decides itself whether a source changed.
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS "${host_wavegen}")
    add_executable(brumvex_host_wavegen IMPORTED GLOBAL)
    set_target_properties(brumvex_host_wavegen PROPERTIES IMPORTED_LOCATION "${host_wavegen}")
    add_dependencies(brumvex_host_wavegen brumvex_host_tools)
    set(BRUMVEX_WAVEGEN_COMMAND brumvex_host_wavegen)
else()
    set(BRUMVEX_WAVEGEN_COMMAND wavegen)
endif()
