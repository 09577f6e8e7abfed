# cmake -DQEMU="qemu-x86_64;-cpu;MODEL" -DTOOL=vst3host -DBUNDLE=... -DCOMPARE=...
#       -DRENDER="render options" -DWORK=folder -P RenderOnCpu.cmake
#
# Renders the same settings through vst3host natively and under qemu's CPU model,
# and fails unless the two renders are the same sample for sample.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

foreach(where native emulated)
    set(prefix "")
    if(where STREQUAL "emulated")
        set(prefix ${QEMU})
    endif()
    execute_process(COMMAND ${prefix} "${TOOL}" render "${BUNDLE}" "${WORK}/${where}.wav" ${RENDER}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${where} render failed (${status}): ${errors}")
    endif()
endforeach()

execute_process(COMMAND "${COMPARE}" "${WORK}/native.wav" "${WORK}/emulated.wav"
                RESULT_VARIABLE status OUTPUT_VARIABLE result ERROR_VARIABLE result)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the render under ${QEMU} differs from this machine's: ${result}")
endif()
message(STATUS "the render under ${QEMU} is this machine's, bit for bit: ${result}")
