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
    target_link_libraries(${target} PRIVATE SonavelStudioFX)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:SonavelStudioFX,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:SonavelStudioFX,COMPILE_DEFINITIONS>)
endfunction()
