# The released Linux module: x86_64, loads on glibc 2.31 and newer (Debian 11,
# Ubuntu 20.04 and later) and needs nothing at run time but glibc's own
# libraries (libc, libm, libmvec, libdl, libpthread, the loader).
#
#   bash cmake/toolchains/make-linux-sysroot.sh build/sysroot-bullseye
#   cmake --preset portable   (the sysroot in build/sysroot-bullseye)
#
# clang compiles against the Debian 11 sysroot that make-linux-sysroot.sh makes:
# its glibc 2.31 headers and libraries and GCC 10's libstdc++, which is linked
# statically with libgcc. (g++ from the build machine would bring its own, newer
# libstdc++, whose static library needs newer glibc symbols.) The sysroot holds
# only the static archives of libpng, libjpeg, FreeType, brotli, zlib, libsndfile
# and libatomic, so those are linked in; their symbols stay inside the module.
# JUCE, its juceaide tool and its module sources are the build machine's.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SONAVEL_LINUX_SYSROOT "$ENV{SONAVEL_LINUX_SYSROOT}" CACHE PATH
    "Debian 11 tree made by cmake/toolchains/make-linux-sysroot.sh")
if(NOT SONAVEL_LINUX_SYSROOT OR NOT EXISTS "${SONAVEL_LINUX_SYSROOT}/.sonavel-sysroot")
    message(FATAL_ERROR "SONAVEL_LINUX_SYSROOT must name a tree made by "
                        "cmake/toolchains/make-linux-sysroot.sh (given: '${SONAVEL_LINUX_SYSROOT}')")
endif()
# try_compile projects read this file again; they need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SONAVEL_LINUX_SYSROOT)

set(CMAKE_SYSROOT "${SONAVEL_LINUX_SYSROOT}")
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)
# GCC 10's files under usr/, named by that path: found through the /lib -> usr/lib
# link instead, the headers' paths would not exist as written and every build
# would find every object out of date.
set(CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN "${CMAKE_SYSROOT}/usr")
set(CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN "${CMAKE_SYSROOT}/usr")

# Programs run on the build machine; libraries, headers and pkg-config files come
# from the sysroot only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")

# The C++ runtime inside; the static libraries' symbols not exported.
set(runtime "-static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${runtime}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${runtime}")

# What the static archives themselves need, at the end of every link line (an
# archive adds nothing where nothing refers to it): FreeType needs libpng, zlib
# and brotli; libsndfile its codecs.
set(static_dependencies "-lfreetype -lpng16 -lz -lbrotlidec -lbrotlicommon -lFLAC -lvorbisenc -lvorbis -lopus -logg -lm")
set(CMAKE_C_STANDARD_LIBRARIES "${static_dependencies}")
set(CMAKE_CXX_STANDARD_LIBRARIES "${static_dependencies}")
