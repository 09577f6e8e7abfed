# Warnings for our own sources only: JUCE's own files warn under GCC 12 and are
# left to JUCE. The tone engine must round every float product and sum on its
# own, so contraction into fused multiply-adds is switched off explicitly.
function(sonavel_own_code_flags)
    set_source_files_properties(${ARGN} PROPERTIES
        COMPILE_OPTIONS "-Wall;-Wextra;-ffp-contract=off")
endfunction()
