# Warnings for our own sources only: JUCE's own files warn under GCC 12 and are
# left to JUCE. The tone engine must round every float product and sum on its
# own, so contraction into fused multiply-adds is switched off explicitly.
function(sonavel_own_code_flags)
    set_source_files_properties(${ARGN} PROPERTIES
        COMPILE_OPTIONS "-Wall;-Wextra;-ffp-contract=off")
endfunction()

# Tests, benchmarks and fuzzers link the plug-in's shared code, so they exercise
# exactly what ships. JUCE's modules are linked privately into that library, so
# their include paths and settings are handed on here explicitly.
function(sonavel_link_shared_code target)
    target_link_libraries(${target} PRIVATE SonavelStudioFX SonavelHeaders)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:SonavelStudioFX,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:SonavelStudioFX,COMPILE_DEFINITIONS>)
endfunction()

# Each vector path's code is a file of its own, compiled with that path's
# instruction set as a whole (the engine takes a path only on a CPU that has it).
function(sonavel_vector_path_flags)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        foreach(path ${SONAVEL_VECTOR_PATHS})
            if(SONAVEL_VECTOR_PATH_${path}_FLAGS)
                set_property(SOURCE ${SONAVEL_VECTOR_PATH_${path}_SOURCE} APPEND PROPERTY
                             COMPILE_OPTIONS ${SONAVEL_VECTOR_PATH_${path}_FLAGS})
            endif()
        endforeach()
    endif()
endfunction()
