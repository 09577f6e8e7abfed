# 64-bit ARM Linux, cross-built with Debian's cross toolchain; the programs run
# under qemu-user (QEMU_CPU picks the CPU model).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

# GCC fuses a * b + c into one rounding on aarch64 unless told not to; every
# product and sum is rounded on its own here, as on x86-64 (JUCE's parameter
# arithmetic included).
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig")

# qemu finds the arm64 loader and libraries that multiarch installs under / (the
# :arm64 packages scripts/install-packages.sh installs). Not the cross
# toolchain's copies in /usr/aarch64-linux-gnu: its loader is another build of
# glibc than the multiarch C library, and the two together hang at the first
# thread a program starts.
find_program(SONAVEL_QEMU_AARCH64 qemu-aarch64)
if(SONAVEL_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${SONAVEL_QEMU_AARCH64}")
endif()
