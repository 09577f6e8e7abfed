# cmake -DWINE=wine -DTOOL=vst3host.exe -DBUNDLE=... -DWORK=folder -P StoppedRender.cmake
#
# A render stopped part-way through writing its output leaves the older file at
# that path whole, byte for byte. The shell's file size limit (256 KiB; a
# 10-second render takes 3.75 MiB) stops the tool's process in the middle of the
# file, every time at the same place. The Wine server, started before the test,
# runs on without the limit.
file(REMOVE_RECURSE "${WORK}")
set(folder "${WORK}/Köln/東京")
file(MAKE_DIRECTORY "${folder}")
set(older "${folder}/Ausgabe 出力.wav")
execute_process(COMMAND ${WINE} "${TOOL}" render "${BUNDLE}" "${older}" --seconds 0.5 --rate 48000 TIMEOUT 300
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the older render failed (${status}): ${errors}")
endif()
file(SHA256 "${older}" before)

execute_process(COMMAND sh -c "ulimit -f 256 && exec \"$@\"" sh ${WINE} "${TOOL}" render "${BUNDLE}" "${older}"
                        --seconds 10 --rate 48000
                TIMEOUT 300 RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(GLOB partial "${folder}/*.partial-*")
message(STATUS "render under a 256 KiB file size limit: exit status ${status}; partial file left: ${partial}")
file(SHA256 "${older}" after)
if(status EQUAL 0 OR NOT before STREQUAL after)
    message(FATAL_ERROR "a render stopped part-way through writing: exit status ${status}, the older file changed or gone")
endif()
file(SIZE "${older}" size)
message(STATUS "a render stopped part-way through writing leaves the older file whole (${size} bytes, unchanged)")
