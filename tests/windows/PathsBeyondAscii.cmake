# cmake -DWINE=wine -DTOOL=vst3host.exe -DBUNDLE=... -DCOMPARE=SonavelCompareRenders
#       -DINPUT=input.wav -DWORK=folder -P PathsBeyondAscii.cmake
#
# vst3host.exe in folders whose names are not ASCII: the same preset saved from
# the bundle copied there as from the built one, byte for byte, and the same
# render from the module, input, preset and output there, by absolute and by
# relative path, as from ASCII paths, sample for sample, each replacing an older
# file and leaving no temporary file behind.
if(NOT EXISTS "${COMPARE}")
    message("skipped: no ${COMPARE} to compare with")
    return()
endif()
file(REMOVE_RECURSE "${WORK}")
set(ascii "${WORK}/paths-ascii")
set(unicode_name "Köln/東京")
set(unicode "${WORK}/${unicode_name}")
file(MAKE_DIRECTORY "${ascii}" "${unicode}/Plug-ins")
file(COPY "${BUNDLE}" DESTINATION "${unicode}/Plug-ins")
get_filename_component(bundle_name "${BUNDLE}" NAME)
file(COPY_FILE "${INPUT}" "${unicode}/Eingang – Süd.wav")

function(run_tool what) # what, then the tool's arguments; WORKING_DIRECTORY from `folder`
    if(NOT folder)
        set(folder "${WORK}")
    endif()
    execute_process(COMMAND ${WINE} "${TOOL}" ${ARGN} WORKING_DIRECTORY "${folder}" TIMEOUT 300
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}): ${errors}")
    endif()
endfunction()

# The same preset, saved into each folder by the tool from each bundle.
set(settings --set carrier=432 --set beat=6 --set mix=50 --set input=6)
run_tool("preset save into ASCII paths" preset save "${BUNDLE}" "${ascii}/preset.vstpreset" ${settings})
run_tool("preset save into ${unicode_name} from the bundle there"
         preset save "${unicode}/Plug-ins/${bundle_name}" "${unicode}/Voreinstellung 設定.vstpreset" ${settings})
file(SHA256 "${ascii}/preset.vstpreset" ascii_preset)
file(SHA256 "${unicode}/Voreinstellung 設定.vstpreset" unicode_preset)
if(NOT ascii_preset STREQUAL unicode_preset)
    message(FATAL_ERROR "the preset saved into ${unicode_name} differs from the one saved into ASCII paths")
endif()
message(STATUS "preset save into ${unicode_name} from the bundle there: the same bytes as from ASCII paths")

run_tool("render from ASCII paths" render "${BUNDLE}" "${ascii}/out.wav" --in "${INPUT}"
         --preset "${ascii}/preset.vstpreset" --block 480)

# name | folder the tool runs in | bundle | input | preset | output
set(cases
    "absolute paths|${WORK}/paths-ascii|${unicode}/Plug-ins/${bundle_name}|${unicode}/Eingang – Süd.wav|${unicode}/Voreinstellung 設定.vstpreset|${unicode}/Ausgabe 出力.wav"
    "relative paths|${WORK}|${unicode_name}/Plug-ins/${bundle_name}|${unicode_name}/Eingang – Süd.wav|${unicode_name}/Voreinstellung 設定.vstpreset|${unicode_name}/relativ 相対.wav")
foreach(entry ${cases})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 folder)
    list(GET entry 2 bundle)
    list(GET entry 3 input)
    list(GET entry 4 preset)
    list(GET entry 5 output)
    set(output_file "${output}")
    if(NOT IS_ABSOLUTE "${output_file}")
        set(output_file "${folder}/${output}")
    endif()
    # An older file at the output path, to be replaced.
    file(WRITE "${output_file}" "an older render\n")
    run_tool("render in ${unicode_name}, ${name}" render "${bundle}" "${output}" --in "${input}" --preset "${preset}" --block 480)
    # Sample for sample (the files' headers carry the time they were written).
    execute_process(COMMAND "${COMPARE}" "${ascii}/out.wav" "${output_file}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE result ERROR_VARIABLE result)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "render in ${unicode_name}, ${name}: ${result}")
    endif()
    message(STATUS "render in ${unicode_name}, ${name}: bit for bit the render from ASCII paths, the older file replaced: ${result}")
endforeach()

file(GLOB_RECURSE left "${unicode}/*.partial-*")
if(left)
    message(FATAL_ERROR "temporary files left: ${left}")
endif()
