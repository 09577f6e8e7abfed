; Windows x64 installer of Sonavel Studio FX, made with NSIS (makensis from
; Debian). scripts/package.sh passes:
;   VERSION      the product's version, from the top-level CMakeLists.txt
;   BUNDLE_DIR   the built "Sonavel Studio FX.vst3" bundle folder
;   DOCS_DIR     a folder with LICENSE.txt, THIRD-PARTY-NOTICES.txt, INSTALL.txt
;   GUIDE_FILE   the user guide, "Sonavel Studio FX Guide.html"
;   OUTFILE      the setup program to write
;   PRESETS_DIR  (optional) a folder of .vstpreset files
;
; It installs the bundle into the standard VST 3 folder (%CommonProgramFiles%\VST3,
; the 64-bit one), replacing an older copy instead of merging with it; the
; uninstaller, the licence and the notices go to %ProgramFiles%\Tovrin Studios\
; Sonavel Studio FX, and the uninstaller is registered under Add/Remove Programs.
; The presets and the guide go to the Public user's Documents\VST3 Presets\Tovrin
; Studios\Sonavel Studio FX. Installing again and uninstalling remove exactly the
; files the installer put there: the bundle folder as a whole (nothing but the
; plug-in lives inside it), the factory presets and the guide by name, and then
; the folders holding them only when they are empty, so that presets a user saved
; beside ours stay where they are.
;
; The pages: a welcome page saying what the plug-in is, the GPL shown for
; information (it need not be accepted to use the program), the progress, and a
; finish page saying where everything went and how to make a DAW find the
; plug-in, with a box that opens the guide. The uninstaller says what it removes
; and what it leaves before it starts, and again when it is done. Silent runs
; (/S) show no page and open nothing.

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
!define GUIDE "${PRODUCT} Guide.html"

!ifndef GUIDE_FILE
!error "GUIDE_FILE is not defined: pass -DGUIDE_FILE=<path of ${GUIDE}>"
!endif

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

; The progress pages list every file and folder installed or removed, and stay
; until Next is pressed, so that the list can be read.
ShowInstDetails show
ShowUninstDetails show

; Moves a control of a page to x, y and size w x h, in the dialog units of the
; page, for the pages whose text needs more room than MUI gives it.
!macro PlaceControl CONTROL X Y W H
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    System::Call "*(i ${X}, i ${Y}, i ${W}, i ${H}) p .r0"
    System::Call "user32::GetParent(p ${CONTROL}) p .r1"
    System::Call "user32::MapDialogRect(p r1, p r0)"
    System::Call "*$0(i .r2, i .r3, i .r4, i .r5)"
    System::Free $0
    System::Call "user32::SetWindowPos(p ${CONTROL}, p 0, i r2, i r3, i r4, i r5, i 0x14)" ; SWP_NOZORDER|SWP_NOACTIVATE
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
!macroend

!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_NOREBOOTSUPPORT

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} by ${COMPANY}.$\r$\n$\r$\n\
${PRODUCT} is a VST 3 effect that adds a binaural tone pair to a stereo track. It is best heard on headphones.$\r$\n$\r$\n\
Please close your DAW before you go on, so that an older copy of the plug-in can be replaced.$\r$\n$\r$\n\
$_CLICK"
!insertmacro MUI_PAGE_WELCOME

; The GPL is shown for information: it need not be accepted to use the program.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT} is free software under the GNU General Public License."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to read the rest of the licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You do not need to agree to the GPL to use ${PRODUCT}: it grants you the rights to copy, change and share the program, on the terms above. Click Next to install ${PRODUCT}."
!define MUI_LICENSEPAGE_BUTTON "&Next >"
!insertmacro MUI_PAGE_LICENSE "${DOCS_DIR}\LICENSE.txt"

!insertmacro MUI_PAGE_INSTFILES

; What goes into the presets folder, for the finish and the uninstall pages.
!ifdef PRESETS_DIR
!define FOLDER_CONTENTS "The factory presets and the guide"
!define FOLDER_FILES "the factory presets and ${GUIDE}"
!define FOLDER_FILES_SHORT "its factory presets and guide"
!else
!define FOLDER_CONTENTS "The guide"
!define FOLDER_FILES "${GUIDE}"
!define FOLDER_FILES_SHORT "its guide"
!endif
!define MUI_FINISHPAGE_TITLE "${PRODUCT} ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT "The plug-in:$\r$\n$COMMONFILES64\VST3\${BUNDLE}$\r$\n$\r$\n\
${FOLDER_CONTENTS}:$\r$\n$DOCUMENTS\${PRESETS_SUBDIR}$\r$\n$\r$\n\
Restart your DAW or let it rescan its plug-ins:$\r$\n\
REAPER: Options → Preferences → Plug-ins → VST → Re-scan$\r$\n\
Bitwig Studio: Settings → Locations → Rescan$\r$\n\
Ableton Live: Preferences → Plug-ins → Rescan$\r$\n\
Cubase: Studio → VST Plug-in Manager → Rescan$\r$\n\
Ardour: Window → Plugin Manager → Rescan"
!define MUI_FINISHPAGE_SHOWREADME "$DOCUMENTS\${PRESETS_SUBDIR}\${GUIDE}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "&Open the ${PRODUCT} Guide"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenGuide
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes from your computer:$\r$\n\
• the plug-in, $COMMONFILES64\VST3\${BUNDLE}$\r$\n\
• ${FOLDER_FILES} from$\r$\n    $DOCUMENTS\${PRESETS_SUBDIR}$\r$\n\
• the program folder below, with the uninstaller, the licence and the notices$\r$\n\
• its entry in Add/Remove Programs$\r$\n$\r$\n\
Presets you saved and any other files of yours stay where they are, and so do the folders holding them; folders left empty are removed.$\r$\n$\r$\n\
Click Uninstall to start."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmPageShow
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is uninstalled"
!define MUI_FINISHPAGE_TEXT "The plug-in, ${FOLDER_FILES_SHORT}, its program folder and its Add/Remove Programs entry are removed. Presets you saved and other files of yours are still there, and so are the folders holding them.$\r$\n$\r$\n\
Restart your DAW or let it rescan its plug-ins, so that it forgets ${PRODUCT}."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; The finish page's text gets the room down to the check box, which goes to the
; foot of the page.
Function FinishPageShow
    !insertmacro PlaceControl $mui.FinishPage.Text 120 45 200 128
    !insertmacro PlaceControl $mui.FinishPage.ShowReadme 120 177 195 10
FunctionEnd

Function OpenGuide
    ${IfNot} ${Silent}
        ExecShell "open" "$DOCUMENTS\${PRESETS_SUBDIR}\${GUIDE}"
    ${EndIf}
FunctionEnd

; The list of what goes and what stays needs most of the page; the folder the
; uninstaller runs from goes to its foot.
Function un.ConfirmPageShow
    !insertmacro PlaceControl $mui.UnConfirmPage.Text 0 0 300 112
    !insertmacro PlaceControl $mui.UnConfirmPage.DirectoryText 0 124 60 8
    !insertmacro PlaceControl $mui.UnConfirmPage.Directory 65 122 234 12
FunctionEnd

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

    ; The factory presets and the guide overwrite their older copies; any other
    ; file in the folder (a preset the user saved) is left as it is.
    SetOutPath "$DOCUMENTS\${PRESETS_SUBDIR}"
    File "/oname=${GUIDE}" "${GUIDE_FILE}"
!ifdef PRESETS_DIR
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

    ; Our presets and the guide by name; each folder only when nothing else is
    ; left in it.
!ifdef PRESETS_DIR
!macro FactoryPreset name
    Delete "$DOCUMENTS\${PRESETS_SUBDIR}\${name}"
!macroend
!include /CHARSET=UTF8 "${PRESET_LIST}"
!macroundef FactoryPreset
!delfile "${PRESET_LIST}"
!endif
    Delete "$DOCUMENTS\${PRESETS_SUBDIR}\${GUIDE}"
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
