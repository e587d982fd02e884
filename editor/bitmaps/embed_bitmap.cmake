# Writes a C++ source that holds the bytes of one file as an array, so that the library needs
# no file at run time.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_bitmap.cmake
# Defines brumvex::embedded::<name> (the bytes) and brumvex::embedded::<name>_size.
foreach(var INPUT OUTPUT SYMBOL)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "embed_bitmap.cmake needs -D${var}=...")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
    message(FATAL_ERROR "${INPUT} is empty")
endif()
# Sixteen bytes a line (CMake's regular expressions have no {n}), then "0x42,0x4d,...".
string(REPEAT "[0-9a-f][0-9a-f]" 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

get_filename_component(input_name "${INPUT}" NAME)
# Written under a temporary name first, so an interrupted build leaves no half file behind.
file(WRITE "${OUTPUT}.tmp"
    "// Generated at build time from ${input_name} by embed_bitmap.cmake: do not edit.\n"
    "#include <cstddef>\n"
    "\n"
    "namespace brumvex::embedded {\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}_size;\n"
    "const unsigned char ${SYMBOL}[] = {\n${bytes}};\n"
    "const std::size_t ${SYMBOL}_size = ${size};\n"
    "} // namespace brumvex::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
