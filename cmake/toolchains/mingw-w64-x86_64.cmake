# Cross-building the 64-bit Windows module on Debian with mingw-w64 (posix thread
# model, for std::thread and std::mutex).
#
#   cmake --preset windows    (after scripts/build-windows.sh's libraries)
#
# Everything the compiler's runtime brings (libgcc, libstdc++, winpthreads) is
# linked statically, so the module and our executables need Windows' own DLLs only.
# Extra static libraries built for this target (libpng, libjpeg, googletest, ...)
# are found through SONAVEL_WINDOWS_PREFIX, e.g. the cache scripts/build-windows.sh
# fills.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(toolchain_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${toolchain_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${toolchain_triple}-windres)
set(CMAKE_AR ${toolchain_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${toolchain_triple}-ranlib CACHE FILEPATH "")

# Windows only promises 16-byte stack alignment, and GCC does not realign the stack
# where it spills AVX registers, yet spills them with aligned moves (GCC bug 54412):
# the assembler writes every aligned vector move as an unaligned one, which is as
# fast on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_triple})

set(SONAVEL_WINDOWS_PREFIX "" CACHE PATH "Prefix holding the static libraries built for Windows")
if(SONAVEL_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${SONAVEL_WINDOWS_PREFIX}")
endif()

# Programs run on the build machine; libraries, headers and packages come from
# the target's own trees only, never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${static_runtime}")

# pkg-config answers for the target, from the prefix above, not for the build machine.
if(SONAVEL_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${SONAVEL_WINDOWS_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests built here run under Wine.
find_program(SONAVEL_WINE NAMES wine64 wine)
if(SONAVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${SONAVEL_WINE}")
endif()
