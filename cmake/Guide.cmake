# Whether this build makes the user guide (docs/guide), which needs pandoc, sox
# and xvfb-run besides the build's own tools.
#
#   -DSONAVEL_BUILD_GUIDE=AUTO   (default) when all three are installed; otherwise
#                                the configure run says which are missing and
#                                leaves the guide and its tests out
#   -DSONAVEL_BUILD_GUIDE=ON     required: a missing one stops the configure run
#   -DSONAVEL_BUILD_GUIDE=OFF    never
#
# sonavel_build_guide(<result>) sets <result> to TRUE when the guide is built.

set(SONAVEL_BUILD_GUIDE AUTO CACHE STRING "Build the user guide: AUTO, ON (needs pandoc, sox and xvfb-run) or OFF")
set_property(CACHE SONAVEL_BUILD_GUIDE PROPERTY STRINGS AUTO ON OFF)

function(sonavel_build_guide result)
    set(${result} FALSE PARENT_SCOPE)

    if(NOT SONAVEL_BUILD_GUIDE)
        return()
    endif()

    find_program(SONAVEL_PANDOC pandoc)
    find_program(SONAVEL_SOX sox)
    find_program(SONAVEL_XVFB_RUN xvfb-run)
    set(missing "")

    foreach(tool IN ITEMS PANDOC SOX XVFB_RUN)
        if(NOT SONAVEL_${tool})
            string(TOLOWER "${tool}" name)
            string(REPLACE "_" "-" name "${name}")
            list(APPEND missing "${name}")
        endif()
    endforeach()

    list(JOIN missing " and " missing)

    if(NOT missing)
        set(${result} TRUE PARENT_SCOPE)
    elseif(SONAVEL_BUILD_GUIDE STREQUAL "AUTO")
        message(NOTICE "Sonavel: the user guide is left out of this build, as its making "
                       "needs pandoc, sox and xvfb-run and this machine lacks ${missing}. "
                       "The guide and its tests come back once they are installed "
                       "(-DSONAVEL_BUILD_GUIDE=ON requires them, OFF leaves the guide out silently).")
    else()
        message(FATAL_ERROR "SONAVEL_BUILD_GUIDE is ON but ${missing} not found "
                            "(scripts/install-packages.sh installs them)")
    endif()
endfunction()
