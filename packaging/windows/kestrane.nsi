; The Windows installer. makensis is given, with -D:
;   VERSION      e.g. 3.05
;   VI_VERSION   the same as four numbers, e.g. 3.5.0.0
;   ARCH         x86 or x64
;   STAGE        folder holding kestrane.exe, avr309-emulator.exe, README.txt
;                and emulator\AVR309.dll
;   OUTFILE      the installer to write
Unicode true
ManifestSupportedOS Win7
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include x64.nsh
!include LogicLib.nsh

!define PRODUCT "Kestrane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrane"
!define MENU_FOLDER "$SMPROGRAMS\Kestrane"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!if ${ARCH} == x64
InstallDir "$PROGRAMFILES64\Kestrane"
!else
InstallDir "$PROGRAMFILES\Kestrane"
!endif

VIProductVersion "${VI_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "CompanyName" "Kestrane"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Kestrane"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_FINISHPAGE_TITLE "Kestrane ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT "The panel needs the interface module's host library, the vendor's AVR309.dll, which this installer does not carry. Copy it into the install folder, beside kestrane.exe:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nUntil then, start $\"Kestrane on the emulator$\" from the Start menu to run the panel on our emulator."
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
!if ${ARCH} == x64
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "This is the 64-bit Kestrane; use the 32-bit installer on this Windows."
        Abort
    ${EndIf}
    SetRegView 64
!endif
FunctionEnd

Function un.onInit
!if ${ARCH} == x64
    SetRegView 64
!endif
FunctionEnd

Section "Kestrane"
    ; Start-menu entries for every user, as the files go to Program Files.
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${STAGE}\kestrane.exe"
    File "${STAGE}\avr309-emulator.exe"
    File "${STAGE}\README.txt"
    SetOutPath "$INSTDIR\emulator"
    File "${STAGE}\emulator\AVR309.dll"
    SetOutPath "$INSTDIR"

    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\Kestrane.lnk" "$INSTDIR\kestrane.exe" "" "$INSTDIR\kestrane.exe" 0
    CreateShortcut "${MENU_FOLDER}\Kestrane on the emulator.lnk" "$INSTDIR\kestrane.exe" "--emulator" \
        "$INSTDIR\kestrane.exe" 0

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kestrane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrane.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "${MENU_FOLDER}\Kestrane.lnk"
    Delete "${MENU_FOLDER}\Kestrane on the emulator.lnk"
    RMDir "${MENU_FOLDER}"

    ; Only what the installer put there: the vendor's AVR309.dll, placed by
    ; the user, stays, and with it the folder.
    Delete "$INSTDIR\emulator\AVR309.dll"
    RMDir "$INSTDIR\emulator"
    Delete "$INSTDIR\kestrane.exe"
    Delete "$INSTDIR\avr309-emulator.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
