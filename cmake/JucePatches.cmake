# Our fixes to JUCE, applied to a copy of the modules they touch.
#
# cmake/juce-patches/*.patch holds one fix a file, applied in name order. Each
# starts with a header: what it fixes, why, and the line
#     JUCE-Version: <version>
# naming the JUCE release it was made for. Paths in the diff start with a/ and
# b/ followed by the module's folder, e.g. b/juce_audio_plugin_client/....
#
# sonavel_use_patched_juce_modules(), called after find_package(JUCE):
#   1. refuses any JUCE other than the one every patch names;
#   2. copies each module a patch touches from JUCE_MODULES_DIR into
#      <build>/juce-patched/modules and applies the patches there (GNU patch, no
#      fuzz), again only when JUCE or a patch changed; the system's files are only
#      read;
#   3. points JUCE's targets for those modules (sources, include paths, the
#      module's own targets such as juce_audio_plugin_client_VST3) at the copy,
#      and puts the copy's folder in front of the modules' folder on every
#      include path, so that <juce_audio_processors/...> finds the patched
#      headers.
# Every build of the module (Linux, sanitizers, fuzzers, Windows) configures
# through here.

function(sonavel_use_patched_juce_modules)
    set(patch_dir "${CMAKE_SOURCE_DIR}/cmake/juce-patches")
    set(copy_root "${CMAKE_BINARY_DIR}/juce-patched")
    set(copy_dir "${copy_root}/modules")

    # A patch added, removed or changed configures the build again.
    file(GLOB patches LIST_DIRECTORIES FALSE CONFIGURE_DEPENDS "${patch_dir}/*.patch")
    list(SORT patches)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    if(NOT patches)
        return()
    endif()

    if(NOT JUCE_VERSION OR NOT IS_DIRECTORY "${JUCE_MODULES_DIR}")
        message(FATAL_ERROR "JUCE patches: call this after find_package(JUCE)")
    endif()

    # 1. The version every patch was made for.
    set(modules "")
    set(fingerprint "JUCE ${JUCE_VERSION} at ${JUCE_MODULES_DIR}\n")

    foreach(patch IN LISTS patches)
        get_filename_component(patch_name "${patch}" NAME)
        file(STRINGS "${patch}" version_line REGEX "^JUCE-Version: " LIMIT_COUNT 1)
        string(REGEX REPLACE "^JUCE-Version: *" "" made_for "${version_line}")

        if(made_for STREQUAL "")
            message(FATAL_ERROR "JUCE patches: ${patch_name} has no \"JUCE-Version:\" line in its header")
        endif()

        if(NOT JUCE_VERSION VERSION_EQUAL made_for)
            message(FATAL_ERROR
                "JUCE patches: the installed JUCE is ${JUCE_VERSION} (${JUCE_MODULES_DIR}), "
                "but ${patch_name} was made for JUCE ${made_for}. Install JUCE ${made_for} "
                "(Debian bookworm's juce-modules-source is 7.0.5), or port the patches in "
                "cmake/juce-patches/ to ${JUCE_VERSION} and update their JUCE-Version lines.")
        endif()

        file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/[A-Za-z0-9_]+/")
        foreach(line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([A-Za-z0-9_]+)/.*" "\\1" module "${line}")
            list(APPEND modules ${module})
        endforeach()

        file(SHA256 "${patch}" patch_hash)
        string(APPEND fingerprint "${patch_name} ${patch_hash}\n")
    endforeach()

    list(REMOVE_DUPLICATES modules)
    list(SORT modules)

    foreach(module IN LISTS modules)
        if(NOT TARGET ${module} OR NOT IS_DIRECTORY "${JUCE_MODULES_DIR}/${module}")
            message(FATAL_ERROR "JUCE patches: the patches change \"${module}\", which is not a JUCE module here")
        endif()
    endforeach()

    # 2. The patched copy, made again only when JUCE or a patch changed, so that
    # a new configure run does not rebuild JUCE.
    set(stamp "${copy_root}/applied.txt")
    set(previous "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" previous)
    endif()

    if(NOT previous STREQUAL fingerprint)
        find_program(SONAVEL_PATCH_EXECUTABLE patch)
        if(NOT SONAVEL_PATCH_EXECUTABLE)
            message(FATAL_ERROR "JUCE patches: GNU patch is needed (Debian package \"patch\", see scripts/install-packages.sh)")
        endif()

        file(REMOVE_RECURSE "${copy_root}")
        file(MAKE_DIRECTORY "${copy_dir}")

        foreach(module IN LISTS modules)
            file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${copy_dir}")
        endforeach()

        foreach(patch IN LISTS patches)
            get_filename_component(patch_name "${patch}" NAME)
            execute_process(
                COMMAND "${SONAVEL_PATCH_EXECUTABLE}" -p1 --batch --forward --fuzz=0
                        --no-backup-if-mismatch --reject-file=- -d "${copy_dir}" -i "${patch}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)

            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE "${copy_root}")
                message(FATAL_ERROR
                    "JUCE patches: ${patch_name} does not apply to JUCE ${JUCE_VERSION} in ${JUCE_MODULES_DIR}:\n${output}")
            endif()
        endforeach()

        file(WRITE "${stamp}" "${fingerprint}")
        message(STATUS "Sonavel: JUCE ${JUCE_VERSION} patched in ${copy_dir} (${modules})")
    endif()

    # 3. JUCE's targets use the copy. JUCEConfig.cmake added every module with
    # juce_add_module in this directory; the patched modules' paths are swapped
    # in every property that names a file or folder of theirs.
    get_property(juce_targets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER juce_targets INCLUDE REGEX "^juce_")

    set(properties
        INTERFACE_SOURCES
        INTERFACE_INCLUDE_DIRECTORIES
        INTERFACE_LINK_DIRECTORIES
        INTERFACE_JUCE_MODULE_SOURCES
        INTERFACE_JUCE_MODULE_HEADERS)

    foreach(target IN LISTS juce_targets)
        foreach(property IN LISTS properties)
            get_property(is_set TARGET ${target} PROPERTY ${property} SET)
            if(NOT is_set)
                continue()
            endif()

            get_target_property(value ${target} ${property})
            set(original "${value}")

            foreach(module IN LISTS modules)
                string(REPLACE "${JUCE_MODULES_DIR}/${module}/" "${copy_dir}/${module}/" value "${value}")
            endforeach()

            if(NOT value STREQUAL original)
                set_property(TARGET ${target} PROPERTY ${property} "${value}")
            endif()

            foreach(module IN LISTS modules)
                if(value MATCHES "${JUCE_MODULES_DIR}/${module}/")
                    message(FATAL_ERROR "JUCE patches: ${target} still uses the unpatched ${module}")
                endif()
            endforeach()
        endforeach()
    endforeach()

    # Every module puts the modules' folder on the include path; the copy's folder
    # goes in front of it wherever it appears, whatever order the targets end up
    # in. It holds only the patched modules, so the rest are found as before.
    foreach(target IN LISTS juce_targets)
        get_property(is_set TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES SET)
        if(is_set)
            get_target_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
            list(TRANSFORM include_dirs REPLACE "^${JUCE_MODULES_DIR}$" "${copy_dir};${JUCE_MODULES_DIR}")
            set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${include_dirs})
        endif()
    endforeach()

    foreach(module IN LISTS modules)
        set_property(TARGET ${module} PROPERTY INTERFACE_JUCE_MODULE_PATH "${copy_dir}")
    endforeach()

    set(SONAVEL_PATCHED_JUCE_MODULES_DIR "${copy_dir}" PARENT_SCOPE)
endfunction()
