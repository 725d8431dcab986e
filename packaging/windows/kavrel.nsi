; The installer of Kavrel for Windows, built by scripts/windows-dist.sh with makensis:
;   makensis -DVERSION=X.Y -DDIST=FOLDER -DOUTFILE=FILE kavrel.nsi
; FOLDER holds kavrel.exe, kavrel-cli.exe and README.txt. The programs go to Program Files; the
; installing user's Start menu gets an entry that starts Kavrel in Documents\Kavrel, its working
; folder, and one that uninstalls it. /S installs silently.
; A 64-bit installer for 64-bit programs (and for a wine without its 32-bit half).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavrel"

Name "Kavrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kavrel"
RequestExecutionLevel admin
ShowInstDetails show
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Kavrel"
VIAddVersionKey "FileDescription" "Kavrel installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext current
FunctionEnd

Section "Kavrel"
  SetOutPath "$INSTDIR"
  File "${DIST}/kavrel.exe"
  File "${DIST}/kavrel-cli.exe"
  File "${DIST}/README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The shortcut's working folder is the output path when it is made: Kavrel's working folder.
  CreateDirectory "$DOCUMENTS\Kavrel"
  SetOutPath "$DOCUMENTS\Kavrel"
  CreateDirectory "$SMPROGRAMS\Kavrel"
  CreateShortcut "$SMPROGRAMS\Kavrel\Kavrel.lnk" "$INSTDIR\kavrel.exe" "" "$INSTDIR\kavrel.exe" 0
  CreateShortcut "$SMPROGRAMS\Kavrel\Uninstall Kavrel.lnk" "$INSTDIR\Uninstall.exe"
  SetOutPath "$INSTDIR"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kavrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kavrel developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavrel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The working folder and its logs are the user's: the uninstaller leaves them.
Section "Uninstall"
  Delete "$SMPROGRAMS\Kavrel\Kavrel.lnk"
  Delete "$SMPROGRAMS\Kavrel\Uninstall Kavrel.lnk"
  RMDir "$SMPROGRAMS\Kavrel"
  Delete "$INSTDIR\kavrel.exe"
  Delete "$INSTDIR\kavrel-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
