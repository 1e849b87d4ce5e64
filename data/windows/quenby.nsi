; The installer of Quenby for 64-bit Windows. scripts/package-windows.sh makes it, with:
;   STAGE         the staged program folder
;   FILES         the list of that folder's files it writes (the macros InstallFiles and
;                 UninstallFiles), so that the uninstaller removes exactly what was installed
;   VERSION       major.minor, as the programs show it; FULL_VERSION all four parts
;   WEB_HOST      the maker's web host; COPYRIGHT its copyright line
;   ICON          the program's icon (optional)
;   OUTFILE       the installer to write
; Installs for every user of the machine; "setup.exe /S /D=C:\Folder" installs silently into a
; folder of one's choice, "uninstall.exe /S" removes it silently.

Unicode true
; A 64-bit installer for the 64-bit programs, which also runs where Windows (or Wine) runs no 32-bit
; programs.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${FILES}"

!define PRODUCT "Quenby"
!define MAKER "Vellmore"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The program's entry for Explorer's "Open with", and the .flac files' list of the programs it
; offers; neither makes Quenby the program that opens them by default.
!define APPLICATION_KEY "Software\Classes\Applications\quenby.exe"
!define OPEN_WITH_KEY "Software\Classes\.flac\OpenWithList\quenby.exe"
; The window holds a mutex of this name for as long as it runs.
!define RUNNING_MUTEX "QuenbyMutexName"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
BrandingText "${MAKER} ${PRODUCT} ${VERSION}"

VIProductVersion "${FULL_VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${FULL_VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

!ifdef ICON
    !define MUI_ICON "${ICON}"
    !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Files in use cannot be replaced or removed, so the window is closed first. A silent run gives up.
!macro WaitUntilClosed un
    Function ${un}WaitUntilClosed
        retry:
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
        ${If} $0 P<> 0
            System::Call 'kernel32::CloseHandle(p r0)'
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "${PRODUCT} is running. Close it, then click Retry." /SD IDCANCEL IDRETRY retry
            Abort
        ${EndIf}
    FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

Function .onInit
    SetRegView 64
    SetShellVarContext all
    ; An update goes where the installed version is, unless a folder was asked for.
    ${If} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 != ""
            StrCpy $INSTDIR $0
        ${EndIf}
    ${EndIf}
    Call WaitUntilClosed
FunctionEnd

Section
    ; The installed version's own uninstaller removes it first, so that no file this version no
    ; longer ships stays behind. Run in place, it waits, but cannot delete itself.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S _?=$0'
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quenby.exe"

    WriteRegStr HKLM "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\quenby.exe" "%1"'
    WriteRegStr HKLM "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr HKLM "${APPLICATION_KEY}\SupportedTypes" ".flac" ""
    WriteRegStr HKLM "${OPEN_WITH_KEY}" "" ""

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "http://${WEB_HOST}/"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenby.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Explorer reads the associations again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    Call un.WaitUntilClosed
FunctionEnd

; The settings under HKCU\Software\Vellmore\Quenby stay, for a later install to find.
Section "Uninstall"
    !insertmacro UninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    DeleteRegKey HKLM "${APPLICATION_KEY}"
    DeleteRegKey HKLM "${OPEN_WITH_KEY}"
    ; Other programs may have put their own entries in these.
    DeleteRegKey /ifempty HKLM "Software\Classes\.flac\OpenWithList"
    DeleteRegKey /ifempty HKLM "Software\Classes\.flac"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
