# Sanitized builds of the plug-in, JUCE, our VST 3 host and every test.
#
#   -DSONAVEL_SANITIZER=address   AddressSanitizer + UndefinedBehaviorSanitizer
#   -DSONAVEL_SANITIZER=thread    ThreadSanitizer
#   -DSONAVEL_SANITIZER=          (default) no sanitizer
#
# The flags are set for the whole directory tree, so this file is included before
# the first target is defined. Both work with clang 14 and g++ 12; the fuzzers
# (fuzz/) need clang and the address build. Build type RelWithDebInfo or Release;
# -O1 keeps the reports' stacks readable and the run times reasonable.

set(SONAVEL_SANITIZER "" CACHE STRING "Sanitizer build: \"\", address (ASan + UBSan) or thread (TSan)")
set_property(CACHE SONAVEL_SANITIZER PROPERTY STRINGS "" address thread)

if(SONAVEL_SANITIZER STREQUAL "address")
    set(sonavel_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    # UBSan's vptr check needs RTTI of every class, the VST 3 SDK's COM-style casts
    # across modules defeat it; everything else of UBSan stays on.
    list(APPEND sonavel_sanitizer_flags -fno-sanitize=vptr)
elseif(SONAVEL_SANITIZER STREQUAL "thread")
    set(sonavel_sanitizer_flags -fsanitize=thread)
elseif(NOT SONAVEL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "SONAVEL_SANITIZER must be empty, \"address\" or \"thread\", not \"${SONAVEL_SANITIZER}\"")
endif()

# The libFuzzer targets in fuzz/ need clang and the address build; all code is
# then instrumented for coverage as well.
option(SONAVEL_BUILD_FUZZERS "Build the libFuzzer targets (clang, SONAVEL_SANITIZER=address)" OFF)

if(SONAVEL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT SONAVEL_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "SONAVEL_BUILD_FUZZERS needs clang and SONAVEL_SANITIZER=address")
    endif()

    list(APPEND sonavel_sanitizer_flags -fsanitize=fuzzer-no-link)
endif()

if(sonavel_sanitizer_flags)
    # Line tables are all the reports need and build much faster than full debug info.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(sonavel_debug_info -gline-tables-only)
    else()
        set(sonavel_debug_info -g1)
    endif()

    add_compile_options(${sonavel_sanitizer_flags} -fno-omit-frame-pointer -O1 ${sonavel_debug_info})
    add_link_options(${sonavel_sanitizer_flags})

    # clang links its sanitizer runtimes into executables only, while JUCE links
    # the VST 3 module with --no-undefined. The module's references to the runtime
    # are resolved when an executable (a test, a fuzzer) loads it, so allow them;
    # this runs once the top-level file has defined the module's target.
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL sonavel_allow_sanitizer_runtime_in_module)
    message(STATUS "Sonavel: sanitizer build (${SONAVEL_SANITIZER})")
endif()

function(sonavel_allow_sanitizer_runtime_in_module)
    if(TARGET SonavelStudioFX_VST3)
        target_link_options(SonavelStudioFX_VST3 PRIVATE "-Wl,-z,undefs")
    endif()
endfunction()
