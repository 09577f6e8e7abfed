# Sourced by the build scripts before they configure a CMake preset: ccache
# compiles through CMake's compiler launchers when it is installed (it only
# speeds up rebuilds; CCACHE_DISABLE=1 switches it off), and nothing changes
# when it is not. A build tree keeps the launcher it was configured with.
if command -v ccache > /dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
fi
