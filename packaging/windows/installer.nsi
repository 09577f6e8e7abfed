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
; Studio FX. Uninstalling removes exactly those files and folders.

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
    RMDir /r "$DOCUMENTS\${PRESETS_SUBDIR}"
    SetOutPath "$DOCUMENTS\${PRESETS_SUBDIR}"
    File "${PRESETS_DIR}\*.vstpreset"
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

    RMDir /r "$DOCUMENTS\${PRESETS_SUBDIR}"
    ; The company's folder only when nothing else is in it.
    RMDir "$DOCUMENTS\VST3 Presets\${COMPANY}"

    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\INSTALL.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
