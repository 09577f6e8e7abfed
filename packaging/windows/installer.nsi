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
; the 64-bit one), replacing an older copy instead of merging with it; the guide,
; the uninstaller, the licence and the notices go to the program folder,
; %ProgramFiles%\Tovrin Studios\Sonavel Studio FX, with a shortcut to the guide in
; the Start menu of all users (Tovrin Studios\Sonavel Studio FX Guide), and the
; uninstaller is registered under Add/Remove Programs. The factory presets go
; where VST 3 hosts look for every user's factory presets (Shared_Factory):
; %ProgramData%\VST3 Presets\Tovrin Studios\Sonavel Studio FX. Presets a user
; saves in a host go to their own Documents\VST3 Presets\..., which the installer
; never touches. Installing again and uninstalling remove exactly the files the
; installer put there: the bundle folder as a whole (nothing but the plug-in
; lives inside it), the factory presets, the guide and the shortcut by name, and
; then the folders holding them only when they are empty, so that files a user
; put beside ours stay where they are.
;
; Version 1.0.0 put the factory presets and the guide into the Public user's
; Documents\VST3 Presets\Tovrin Studios\Sonavel Studio FX, where no host looks.
; Installing removes those copies by name, and their folders when that leaves
; them empty (the shared "VST3 Presets" folder stays).
;
; The pages: a welcome page saying what the plug-in is, the GPL shown for
; information (it need not be accepted to use the program), the progress, and a
; finish page saying where everything went and where the user's own presets go,
; and that the guide says how to make a DAW find the plug-in, with a box that
; opens the guide. The uninstaller says what it removes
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
!define GUIDE_SHORTCUT_DIR "$SMPROGRAMS\${COMPANY}"
!define GUIDE_SHORTCUT "${GUIDE_SHORTCUT_DIR}\${PRODUCT} Guide.lnk"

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

; The finish page says where everything went. With context all, $APPDATA is the
; common application data folder, %ProgramData%.
!ifdef PRESETS_DIR
!define PRESETS_TEXT "The factory presets, for your DAW's preset browser:$\r$\n$APPDATA\${PRESETS_SUBDIR}$\r$\n$\r$\n"
!define UNINSTALL_PRESETS_TEXT "• the factory presets from $APPDATA\${PRESETS_SUBDIR}$\r$\n"
!define UNINSTALLED_PRESETS "the factory presets, "
!else
!define PRESETS_TEXT ""
!define UNINSTALL_PRESETS_TEXT ""
!define UNINSTALLED_PRESETS ""
!endif
!define MUI_FINISHPAGE_TITLE "${PRODUCT} ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT "The plug-in:$\r$\n$COMMONFILES64\VST3\${BUNDLE}$\r$\n$\r$\n\
${PRESETS_TEXT}\
Presets you save in your DAW go to your own Documents\${PRESETS_SUBDIR}.$\r$\n$\r$\n\
The guide, also in the Start menu:$\r$\n$INSTDIR$\r$\n$\r$\n\
Restart your DAW or let it rescan its plug-ins: the guide says how in REAPER, Bitwig Studio, Ableton Live, Cubase and Ardour."
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${GUIDE}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "&Open the ${PRODUCT} Guide"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenGuide
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes from your computer:$\r$\n\
• the plug-in, $COMMONFILES64\VST3\${BUNDLE}$\r$\n\
${UNINSTALL_PRESETS_TEXT}\
• the program folder below, with the guide, the uninstaller, the licence and the notices, and the guide's Start menu shortcut$\r$\n\
• its entry in Add/Remove Programs$\r$\n$\r$\n\
Presets you saved (in your Documents\VST3 Presets) and any other files of yours stay where they are, and so do the folders holding them; folders left empty are removed.$\r$\n$\r$\n\
Click Uninstall to start."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmPageShow
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is uninstalled"
!define MUI_FINISHPAGE_TEXT "The plug-in, ${UNINSTALLED_PRESETS}the guide and its shortcut, the program folder and the Add/Remove Programs entry are removed. Presets you saved and other files of yours are still there, and so are the folders holding them.$\r$\n$\r$\n\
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
        ExecShell "open" "$INSTDIR\${GUIDE}"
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

    ; The factory presets overwrite their older copies; any other file in the
    ; folder is left as it is.
!ifdef PRESETS_DIR
    SetOutPath "$APPDATA\${PRESETS_SUBDIR}"
!macro FactoryPreset name
    File "${PRESETS_DIR}\${name}"
!macroend
!include /CHARSET=UTF8 "${PRESET_LIST}"
!macroundef FactoryPreset
!endif

    ; What 1.0.0 put into the Public user's Documents, where no host looks for
    ; presets: its six factory presets and the guide, by name.
!macro OldCopy name
    Delete "$DOCUMENTS\${PRESETS_SUBDIR}\${name}"
!macroend
    !insertmacro OldCopy "Alpha 10 Hz.vstpreset"
    !insertmacro OldCopy "Beta 18 Hz.vstpreset"
    !insertmacro OldCopy "Default.vstpreset"
    !insertmacro OldCopy "Delta 2 Hz.vstpreset"
    !insertmacro OldCopy "Gamma 40 Hz.vstpreset"
    !insertmacro OldCopy "Theta 6 Hz.vstpreset"
    !insertmacro OldCopy "${GUIDE}"
    RMDir "$DOCUMENTS\${PRESETS_SUBDIR}"
    RMDir "$DOCUMENTS\VST3 Presets\${COMPANY}"

    SetOutPath "$INSTDIR"
    File "/oname=${GUIDE}" "${GUIDE_FILE}"
    File "${DOCS_DIR}\LICENSE.txt"
    File "${DOCS_DIR}\THIRD-PARTY-NOTICES.txt"
    File "${DOCS_DIR}\INSTALL.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "${GUIDE_SHORTCUT_DIR}"
    CreateShortcut "${GUIDE_SHORTCUT}" "$INSTDIR\${GUIDE}"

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

    ; Our presets by name; each folder only when nothing else is left in it.
!ifdef PRESETS_DIR
!macro FactoryPreset name
    Delete "$APPDATA\${PRESETS_SUBDIR}\${name}"
!macroend
!include /CHARSET=UTF8 "${PRESET_LIST}"
!macroundef FactoryPreset
!delfile "${PRESET_LIST}"
!endif
    RMDir "$APPDATA\${PRESETS_SUBDIR}"
    RMDir "$APPDATA\VST3 Presets\${COMPANY}"

    Delete "${GUIDE_SHORTCUT}"
    RMDir "${GUIDE_SHORTCUT_DIR}"

    Delete "$INSTDIR\${GUIDE}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\INSTALL.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
