; Windows x64 installer of Sonavel Studio FX, made with NSIS (makensis from
; Debian). scripts/package.sh passes:
;   VERSION      the product's version, from the top-level CMakeLists.txt
;   BUNDLE_DIR   the built "Sonavel Studio FX.vst3" bundle folder
;   DOCS_DIR     a folder with LICENSE.txt, THIRD-PARTY-NOTICES.txt, INSTALL.txt
;   OUTFILE      the setup program to write
;   PRESETS_DIR  (optional) a folder of .vstpreset files
;
; It installs the bundle into the standard VST 3 folder (%CommonProgramFiles%\VST3,
; the 64-bit one), replacing an older copy instead of merging with it; the
; uninstaller, the licence and the notices go to %ProgramFiles%\Tovrin Studios\
; Sonavel Studio FX, and the uninstaller is registered under Add/Remove Programs.
; Presets go to the Public user's Documents\VST3 Presets\Tovrin Studios\Sonavel
; Studio FX. Installing again and uninstalling remove exactly the files the
; installer put there: the bundle folder as a whole (nothing but the plug-in lives
; inside it), the factory presets by name, and then the folders holding them only
; when they are empty, so that presets a user saved beside ours stay where they are.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Sonavel Studio FX"
!define COMPANY "Tovrin Studios"
!define BUNDLE "${PRODUCT}.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PRESETS_SUBDIR "VST3 Presets\${COMPANY}\${PRODUCT}"

!ifdef PRESETS_DIR
; The factory presets by name, listed when the installer is made: one line
; `!insertmacro FactoryPreset "<name>.vstpreset"` per file of PRESETS_DIR, for
; the install and the uninstall section to define FactoryPreset for. A name
; NSIS would read as something else (a quote, a $, a backtick) stops the build.
; makensis turns every backslash of a !system command into a slash, so the
; command does without them.
!tempfile PRESET_LIST
!system `find "${PRESETS_DIR}" -maxdepth 1 -type f -name '*.vstpreset' | sed 's|.*/||' | LC_ALL=C sort | awk -v q='"' '{ if ($0 ~ /["$]/ || index($0, sprintf("%c", 96))) print "!error " q "unusable preset file name: " $0 q; else print "!insertmacro FactoryPreset " q $0 q }' > "${PRESET_LIST}"` = 0
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${DOCS_DIR}\LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is a 64-bit plug-in and needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        MessageBox MB_OK|MB_ICONSTOP "Installing ${PRODUCT} needs administrator rights." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Section "${PRODUCT}"
    ; An older copy is replaced as a whole, never merged with the new one.
    RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
    SetOutPath "$COMMONFILES64\VST3\${BUNDLE}"
    File /r "${BUNDLE_DIR}\*"

!ifdef PRESETS_DIR
    ; The factory presets overwrite their older copies; any other file in the
    ; folder (a preset the user saved) is left as it is.
    SetOutPath "$DOCUMENTS\${PRESETS_SUBDIR}"
!macro FactoryPreset name
    File "${PRESETS_DIR}\${name}"
!macroend
!include /CHARSET=UTF8 "${PRESET_LIST}"
!macroundef FactoryPreset
!endif

    SetOutPath "$INSTDIR"
    File "${DOCS_DIR}\LICENSE.txt"
    File "${DOCS_DIR}\THIRD-PARTY-NOTICES.txt"
    File "${DOCS_DIR}\INSTALL.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ${GetSize} "$COMMONFILES64\VST3\${BUNDLE}" "/S=0K" $0 $1 $2
    ${GetSize} "$INSTDIR" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$COMMONFILES64\VST3\${BUNDLE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Section "Uninstall"
    RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"

!ifdef PRESETS_DIR
    ; Our presets by name; each folder only when nothing else is left in it.
!macro FactoryPreset name
    Delete "$DOCUMENTS\${PRESETS_SUBDIR}\${name}"
!macroend
!include /CHARSET=UTF8 "${PRESET_LIST}"
!macroundef FactoryPreset
!delfile "${PRESET_LIST}"
!endif
    RMDir "$DOCUMENTS\${PRESETS_SUBDIR}"
    RMDir "$DOCUMENTS\VST3 Presets\${COMPANY}"

    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\INSTALL.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
