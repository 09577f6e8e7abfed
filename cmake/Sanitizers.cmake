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

if(sonavel_sanitizer_flags)
    add_compile_options(${sonavel_sanitizer_flags} -fno-omit-frame-pointer -O1 -g)
    add_link_options(${sonavel_sanitizer_flags})
    message(STATUS "Sonavel: sanitizer build (${SONAVEL_SANITIZER})")
endif()
