# The Windows module (cross-built with cmake/toolchains/mingw-w64-x86_64.cmake):
# what it needs beyond JUCE's own CMake.
#
# 1. Image libraries. Debian's JUCE is repacked without its bundled zlib, libpng
#    and libjpeg and links the system's copies only on Linux. For Windows they
#    come as static libraries from SONAVEL_WINDOWS_PREFIX (libpng, libjpeg-turbo,
#    see scripts/build-windows.sh) and from mingw-w64's zlib.
# 2. A version resource. JUCE 7.0.5 attaches none to a VST 3 target; ours is
#    generated from the identity given to juce_add_plugin, so nothing is typed twice.
# 3. SLEEF's vector sines, where Linux has glibc's libmvec: a static library from
#    SONAVEL_WINDOWS_PREFIX (see scripts/build-windows.sh).

#-------------------------------------------------------------------------------
# 1. Image libraries, linked in the order the linker needs: libpng, libjpeg, zlib.
find_path(SONAVEL_PNG_INCLUDE_DIR png.h REQUIRED)
find_path(SONAVEL_JPEG_INCLUDE_DIR jpegint.h REQUIRED)
find_library(SONAVEL_PNG_LIBRARY NAMES libpng16.a libpng.a REQUIRED)
find_library(SONAVEL_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
find_library(SONAVEL_ZLIB_LIBRARY NAMES libz.a REQUIRED)

# libjpeg-turbo's Windows jconfig.h declares `boolean` as unsigned char, unless
# windows.h has declared it already. JUCE includes jpeglib.h inside a namespace of
# its own after windows.h and wants `boolean` there: the shim declares it in that
# namespace, the same type the library was built with.
set(sonavel_jpeg_shim_dir "${CMAKE_CURRENT_BINARY_DIR}/windows-jpeg-shim")
file(WRITE "${sonavel_jpeg_shim_dir}/jpeglib.h"
    "typedef unsigned char boolean; /* as libjpeg-turbo's jconfig.h on Windows */\n"
    "#include_next <jpeglib.h>\n")

target_include_directories(SonavelStudioFX SYSTEM PRIVATE
    "${sonavel_jpeg_shim_dir}"
    "${SONAVEL_PNG_INCLUDE_DIR}"
    "${SONAVEL_JPEG_INCLUDE_DIR}")
target_link_libraries(SonavelStudioFX PRIVATE
    "${SONAVEL_PNG_LIBRARY}" "${SONAVEL_JPEG_LIBRARY}" "${SONAVEL_ZLIB_LIBRARY}")

#-------------------------------------------------------------------------------
# 2. The version resource of the VST 3 module.
enable_language(RC)

get_target_property(sonavel_rc_plugin_name SonavelStudioFX JUCE_PLUGIN_NAME)
get_target_property(sonavel_rc_company SonavelStudioFX JUCE_COMPANY_NAME)
get_target_property(sonavel_rc_version SonavelStudioFX JUCE_VERSION)

if(NOT sonavel_rc_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "The version resource needs a version MAJOR.MINOR.PATCH, not '${sonavel_rc_version}'")
endif()
set(sonavel_rc_version_numbers "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")

# Resource strings double their quotes.
foreach(text sonavel_rc_plugin_name sonavel_rc_company)
    string(REPLACE "\"" "\"\"" ${text} "${${text}}")
endforeach()

configure_file("${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in"
    "${CMAKE_CURRENT_BINARY_DIR}/SonavelStudioFX_VersionInfo.rc" @ONLY)
target_sources(SonavelStudioFX_VST3 PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/SonavelStudioFX_VersionInfo.rc")

#-------------------------------------------------------------------------------
# 3. SLEEF, linked into everything that links the plug-in's code.
find_library(SONAVEL_SLEEF_LIBRARY NAMES libsleef.a REQUIRED)
target_compile_definitions(SonavelToneEngine PRIVATE SONAVEL_HAVE_SLEEF=1)
target_link_libraries(SonavelToneEngine PUBLIC "${SONAVEL_SLEEF_LIBRARY}")
