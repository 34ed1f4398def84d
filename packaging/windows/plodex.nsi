; The Windows installer of Plodex, in Czech. scripts/package-windows.sh runs makensis on it with
;   VERSION          the program's version (1.2.3)
;   ICON             plodex.ico, the installer's and the uninstaller's icon
;   INSTALL_FILES    a generated script part: SetOutPath and File for every staged file
;   UNINSTALL_FILES  a generated script part: Delete for the same files, then RMDir for each
;                    of their folders, deepest first
;   ESTIMATED_SIZE   the size of the staged files in KiB
;   OUTFILE          the installer to write
; in the staged program folder (the portable archive's), which the File lines name relative to.
; The uninstaller removes exactly the files the installer put there and a folder only when it is
; empty, so whatever the user keeps in the program's folder (plodex.log, own packages) stays.

; A 64-bit installer for a 64-bit program: its view of Program Files and of the registry is the
; program's own.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Plodex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Plodex"
!define PROGID "Plodex.Package"
!define SHCNE_ASSOCCHANGED 0x08000000

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!include MUI2.nsh
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; No welcome or finish page: their side picture would be one we did not draw.
!define MUI_DIRECTORYPAGE_TEXT_TOP "Plodex ${VERSION} přidá do mapy hry Agrimont 2009 nový druh plodiny z balíčku .pkx. Vyberte složku, do které se program nainstaluje."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Czech"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_CZECH} "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_CZECH} "FileDescription" "Instalace programu ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "LegalCopyright" "© ${PRODUCT}"

Function .onInit
    SetRegView 64
    ; A folder chosen at an earlier installation is offered again.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCmp $0 "" +2
    StrCpy $INSTDIR $0
FunctionEnd

Section "Plodex" SecProgram
    SectionIn RO
    SetShellVarContext all
    SetRegView 64

    ; An earlier version goes first through its own uninstaller, which removes just its own files:
    ; nothing of it stays that this version no longer has, and the user's files stay.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCmp $0 "" old_done
    IfFileExists "$0\uninstall.exe" 0 old_done
    DetailPrint "Odebírání předchozí verze z $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0' $1
    Delete "$0\uninstall.exe"
    RMDir "$0"
old_done:

    !include "${INSTALL_FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\plodex.exe" "" "$INSTDIR\plodex.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\plodex.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${ESTIMATED_SIZE}

    ; Crop packages open in Plodex.
    WriteRegStr HKLM "Software\Classes\.pkx" "" "${PROGID}"
    WriteRegStr HKLM "Software\Classes\.pkx\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Balíček plodiny Plodex"
    WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\plodex.exe,0"
    WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\plodex.exe" "%1"'
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    SetRegView 64

    !include "${UNINSTALL_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ; The association goes only where it is still ours.
    DeleteRegKey HKLM "Software\Classes\${PROGID}"
    DeleteRegValue HKLM "Software\Classes\.pkx\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKLM "Software\Classes\.pkx\OpenWithProgids"
    ReadRegStr $0 HKLM "Software\Classes\.pkx" ""
    StrCmp $0 "${PROGID}" 0 +2
    DeleteRegValue HKLM "Software\Classes\.pkx" ""
    DeleteRegKey /ifempty HKLM "Software\Classes\.pkx"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd
