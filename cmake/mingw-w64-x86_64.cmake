# Cross build for 64-bit Windows with Debian's MinGW-w64, posix-thread variant (std::thread and
# std::mutex need it). Everything links statically, so each file imports only system DLLs.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRUMVEX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRUMVEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRUMVEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRUMVEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRUMVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(BRUMVEX_STATIC_LINK "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${BRUMVEX_STATIC_LINK}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${BRUMVEX_STATIC_LINK}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${BRUMVEX_STATIC_LINK}")
# The static zlib, not the import library of zlib1.dll (the platform module would prefer that).
set(ZLIB_LIBRARY /usr/${BRUMVEX_MINGW_PREFIX}/lib/libz.a CACHE FILEPATH "zlib, static")
