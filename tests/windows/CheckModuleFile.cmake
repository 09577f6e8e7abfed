# cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DWRESTOOL=wrestool -DMODULE=... -P CheckModuleFile.cmake
#
# The Windows module as a host and Windows read the file: it exports exactly
# GetPluginFactory, InitDll and ExitDll; it imports Windows' own DLLs only (no
# MinGW runtime, no zlib or libpng DLL); it carries one version resource (its
# numbers and strings are checked by the host-level tests).
cmake_minimum_required(VERSION 3.25)
set(failures "")

execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${MODULE}")
endif()

# The export name table: lines "[   n] Name" after "[Ordinal/Name Pointer] Table".
string(REGEX MATCH "Pointer\\] Table[^\n]*\n(([ \t]*\\[ *[0-9]+\\][^\n]*\n)*)" table "${dump}")
string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\] ([^\n]*)\n" "\\1;" exports "${CMAKE_MATCH_1}")
list(REMOVE_ITEM exports "")
list(SORT exports)
message(STATUS "exports: ${exports}")
if(NOT exports STREQUAL "ExitDll;GetPluginFactory;InitDll")
    list(APPEND failures "exports ${exports}, not exactly ExitDll, GetPluginFactory and InitDll")
endif()

# Windows' own DLLs (those mingw-w64 links JUCE and the C runtime against).
set(system_dlls
    advapi32 comctl32 comdlg32 crypt32 dwmapi dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 rpcrt4 shell32
    shlwapi user32 uxtheme version wininet winmm ws2_32 wsock32)
string(REGEX MATCHALL "DLL Name: [^ \t\n]+" imports "${dump}")
string(REPLACE "DLL Name: " "" imports "${imports}")
message(STATUS "imports: ${imports}")
if(NOT imports)
    list(APPEND failures "objdump lists no imports")
endif()
foreach(dll ${imports})
    string(TOLOWER "${dll}" name)
    string(REGEX REPLACE "[.]dll$" "" name "${name}")
    if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
        list(APPEND failures "imports ${dll}, which is not part of Windows")
    endif()
endforeach()

execute_process(COMMAND "${WRESTOOL}" -l "${MODULE}" OUTPUT_VARIABLE resources RESULT_VARIABLE status)
string(REGEX MATCHALL "--type=16 " versions "${resources}")
list(LENGTH versions count)
message(STATUS "resources:\n${resources}")
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
    list(APPEND failures "${count} version resources, not one")
endif()

if(failures)
    list(JOIN failures "\n  " failures)
    message(FATAL_ERROR "the Windows module:\n  ${failures}")
endif()
