# cmake -DTOOL=vst3host -DBUNDLE=... -DLAUNCHER="qemu-x86_64;-cpu;MODEL"
#       [-DREFERENCE_TOOL=... -DREFERENCE_BUNDLE=...] -DCOMPARE=...
#       -DRENDER="render options" [-DREFERENCE_RENDER="render options"]
#       -DWORK=folder -P RendersMatch.cmake
#
# Renders twice: through REFERENCE_TOOL and REFERENCE_BUNDLE on this machine (by
# default TOOL and BUNDLE) with REFERENCE_RENDER's options (by default
# RENDER's), and through TOOL and BUNDLE under LAUNCHER (a CPU model's qemu, or
# Wine) with RENDER's. Fails unless the two renders are the same sample for
# sample. Without the reference tool (another build of this machine, not made
# yet) it says it is skipped.
if(NOT DEFINED REFERENCE_TOOL)
    set(REFERENCE_TOOL "${TOOL}")
    set(REFERENCE_BUNDLE "${BUNDLE}")
endif()
if(NOT DEFINED REFERENCE_RENDER)
    set(REFERENCE_RENDER "${RENDER}")
endif()
if(NOT EXISTS "${REFERENCE_TOOL}" OR NOT EXISTS "${COMPARE}")
    message("skipped: no ${REFERENCE_TOOL} or ${COMPARE} to compare with")
    return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

foreach(where reference launched)
    if(where STREQUAL "reference")
        set(command "${REFERENCE_TOOL}" render "${REFERENCE_BUNDLE}" "${WORK}/${where}.wav" ${REFERENCE_RENDER})
    else()
        set(command ${LAUNCHER} "${TOOL}" render "${BUNDLE}" "${WORK}/${where}.wav" ${RENDER})
    endif()
    execute_process(COMMAND ${command}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${where} render failed (${status}): ${errors}")
    endif()
endforeach()

execute_process(COMMAND "${COMPARE}" "${WORK}/reference.wav" "${WORK}/launched.wav"
                RESULT_VARIABLE status OUTPUT_VARIABLE result ERROR_VARIABLE result)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the render under ${LAUNCHER} differs from this machine's: ${result}")
endif()
message(STATUS "the render under ${LAUNCHER} is this machine's, bit for bit: ${result}")
