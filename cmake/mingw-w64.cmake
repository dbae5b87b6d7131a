# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain, posix
# thread model (the one whose libstdc++ has std::thread).
#
# VALDEX_WINDOWS_DEPS names the prefix of the static libraries that
# scripts/windows-deps.sh builds; the libraries and headers are looked up
# there and in the toolchain's own sysroot only, never in the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VALDEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VALDEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VALDEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VALDEX_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${VALDEX_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${VALDEX_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VALDEX_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${VALDEX_WINDOWS_DEPS} /usr/${VALDEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the prefix's .pc files.
if(VALDEX_WINDOWS_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} ${VALDEX_WINDOWS_DEPS}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()

# Configure checks that run a program, and the test programs, run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
