; The Windows installer of Quorvel, quorvel-VERSION-win64-setup.exe, built by `make windows`
; (cmake/WindowsPackage.cmake) with NSIS's makensis:
;   makensis -DVERSION=0.1.0 -DVERSION_NUMBERS=0.1.0.0 -DSTAGE=FOLDER -DFILES_NSH=FILES.nsh -DICON=quorvel.ico
;            -DOUTFILE=SETUP.exe quorvel.nsi
; FOLDER holds the files of the portable zip and FILES.nsh lists them, to install and to remove
; (cmake/StageWindowsPackage.cmake makes both), so that the uninstaller removes exactly what was installed.
;
; Run as it is (a double click), it installs for the user alone, without administrator rights, into
; %LOCALAPPDATA%\Programs\Quorvel, its Start-menu entries and its entry among the installed programs under
; HKEY_CURRENT_USER. Run as administrator (elevated), it installs for every user into %ProgramFiles%\Quorvel,
; under HKEY_LOCAL_MACHINE. /CurrentUser and /AllUsers choose against that; /D=FOLDER (last) another folder;
; /S installs silently. The component "Add to PATH" (/AddToPath when silent) adds the folder to
; the user's PATH (the machine's when installed for every user). An earlier Quorvel installed the same way is
; removed first, its settings kept.
;
; The uninstaller removes the files, the Start-menu entries, the PATH entry it added and its registry entries;
; it keeps the window's settings, %APPDATA%\Quorvel\quorvel.ini, unless its component "Remove my settings" is
; ticked (/RemoveSettings when silent). Nothing is associated with ".img", which is also the extension of disk
; images.

!ifdef VERSION & VERSION_NUMBERS & STAGE & FILES_NSH & ICON & OUTFILE
!else
  !error "quorvel.nsi needs -DVERSION, -DVERSION_NUMBERS, -DSTAGE, -DFILES_NSH, -DICON and -DOUTFILE"
!endif

; A 64-bit installer: Windows runs it as any 64-bit program, and so does Wine's 64-bit loader.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include ${FILES_NSH}

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel"
!define MACHINE_ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define PUBLISHER "The Quorvel developers"
!define START_MENU_FOLDER "$SMPROGRAMS\Quorvel"

Name "Quorvel ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Quorvel ${VERSION}"

VIProductVersion ${VERSION_NUMBERS}
VIFileVersion ${VERSION_NUMBERS}
VIAddVersionKey /LANG=0 "ProductName" "Quorvel"
VIAddVersionKey /LANG=0 "FileDescription" "Quorvel ${VERSION} installer"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026-2027 ${PUBLISHER}. MIT License."
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

; "AllUsers" or "CurrentUser"; and where the PATH of that install lives (under SHCTX).
Var Mode
Var EnvironmentKey

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_LICENSEPAGE_TEXT_TOP "Quorvel is free software under the MIT License:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The libraries linked into the programs come under their own licences, \
  installed in the folder licenses."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorvel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Quorvel"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.html"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The install's context: the shell folders ($SMPROGRAMS), SHCTX (HKCU or HKLM) and the PATH's key.
!macro UseModeFunction UN
  Function ${UN}UseMode
    ${If} $Mode == "AllUsers"
      SetShellVarContext all
      StrCpy $EnvironmentKey "${MACHINE_ENVIRONMENT_KEY}"
    ${Else}
      SetShellVarContext current
      StrCpy $EnvironmentKey "Environment"
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro UseModeFunction ""
!insertmacro UseModeFunction "un."

; Pushes 1 when the PATH's value exists, 0 when not. ReadRegStr fails alike on a value that is missing and
; on one longer than NSIS's strings (NSIS_MAX_STRLEN), which must then be left as it is.
!macro PathValueExistsFunction UN
  Function ${UN}PathValueExists
    Push $0
    Push $1
    StrCpy $0 0
    ${Do}
      EnumRegValue $1 SHCTX $EnvironmentKey $0
      ${If} $1 == ""
        StrCpy $1 0
        ${Break}
      ${EndIf}
      ${If} $1 == "Path"
        StrCpy $1 1
        ${Break}
      ${EndIf}
      IntOp $0 $0 + 1
    ${Loop}
    Exch $1
    Exch
    Pop $0
  FunctionEnd
!macroend
!insertmacro PathValueExistsFunction ""
!insertmacro PathValueExistsFunction "un."

; $R0: a PATH. Sets $R1 to it without the entries that name $INSTDIR (with or without a final "\"), every
; other entry, empty ones included, kept in its order; $R2 to the number of entries kept, $R3 to the number
; left out. Entries are compared as Windows compares names, whatever the case.
!macro PathWithoutFolderFunction UN
  Function ${UN}PathWithoutFolder
    Push $0
    Push $1
    Push $2
    StrCpy $R1 ""
    StrCpy $R2 0
    StrCpy $R3 0
    StrCpy $0 0   ; where the next character is
    StrCpy $1 ""  ; the entry so far
    ${Do}
      StrCpy $2 $R0 1 $0
      ${If} $2 == ";"
      ${OrIf} $2 == ""
        ${If} $1 == $INSTDIR
        ${OrIf} $1 == "$INSTDIR\"
          IntOp $R3 $R3 + 1
        ${ElseIf} $R2 = 0
          StrCpy $R1 $1
          IntOp $R2 $R2 + 1
        ${Else}
          StrCpy $R1 "$R1;$1"
          IntOp $R2 $R2 + 1
        ${EndIf}
        StrCpy $1 ""
        ${If} $2 == ""
          ${Break}
        ${EndIf}
      ${Else}
        StrCpy $1 "$1$2"
      ${EndIf}
      IntOp $0 $0 + 1
    ${Loop}
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro PathWithoutFolderFunction ""
!insertmacro PathWithoutFolderFunction "un."

; Appends $INSTDIR to the PATH of the install's context, and notes in the uninstall entry what it did
; (PathEntry: 1 appended to the value, 2 made the value), so that the uninstaller takes away exactly that.
Function AddToPath
  ClearErrors
  ReadRegStr $R0 SHCTX $EnvironmentKey "Path"
  StrCpy $R4 1
  ${If} ${Errors}
    Call PathValueExists
    Pop $0
    ${If} $0 = 1
      MessageBox MB_OK|MB_ICONEXCLAMATION "Your PATH is too long to be changed safely here: add $INSTDIR to \
        it yourself." /SD IDOK
      Return
    ${EndIf}
    StrCpy $R0 ""
    StrCpy $R4 2
  ${EndIf}
  Call PathWithoutFolder
  ${If} $R3 > 0
    DetailPrint "$INSTDIR is on the PATH already"
    Return
  ${EndIf}
  ; The new value, its separator and the end of the string must fit into one of NSIS's strings.
  StrLen $0 $R0
  StrLen $1 $INSTDIR
  IntOp $0 $0 + $1
  IntOp $0 $0 + 2
  ${If} $0 >= ${NSIS_MAX_STRLEN}
    MessageBox MB_OK|MB_ICONEXCLAMATION "Your PATH is too long to be changed safely here: add $INSTDIR to \
      it yourself." /SD IDOK
    Return
  ${EndIf}
  ; A value that ends in ";" gets "FOLDER;", any other ";FOLDER": taking the entry out gives it back.
  ${If} $R0 == ""
    StrCpy $R0 $INSTDIR
  ${ElseIf} $R0 == ";"
    StrCpy $R0 "$R0$INSTDIR;"
  ${Else}
    StrCpy $0 $R0 1 -1
    ${If} $0 == ";"
      StrCpy $R0 "$R0$INSTDIR;"
    ${Else}
      StrCpy $R0 "$R0;$INSTDIR"
    ${EndIf}
  ${EndIf}
  WriteRegExpandStr SHCTX $EnvironmentKey "Path" $R0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PathEntry" $R4
  DetailPrint "Added $INSTDIR to the PATH"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; Takes $INSTDIR out of the PATH again, when the installer put it there.
Function un.RemoveFromPath
  ReadRegDWORD $R4 SHCTX "${UNINSTALL_KEY}" "PathEntry"
  ${If} $R4 != 1
  ${AndIf} $R4 != 2
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $R0 SHCTX $EnvironmentKey "Path"
  ${If} ${Errors}
    Call un.PathValueExists
    Pop $0
    ${If} $0 = 1
      MessageBox MB_OK|MB_ICONEXCLAMATION "Your PATH is too long to be changed safely here: take $INSTDIR \
        out of it yourself." /SD IDOK
    ${EndIf}
    Return
  ${EndIf}
  Call un.PathWithoutFolder
  ${If} $R3 = 0
    Return
  ${EndIf}
  ${If} $R2 = 0
  ${AndIf} $R4 = 2
    DeleteRegValue SHCTX $EnvironmentKey "Path"
  ${Else}
    WriteRegExpandStr SHCTX $EnvironmentKey "Path" $R1
  ${EndIf}
  DetailPrint "Took $INSTDIR out of the PATH"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Section "Quorvel" SecProgram
  SectionIn RO
  ; An earlier Quorvel installed the same way: its own uninstaller removes it, settings kept, so that no file
  ; of it stays behind. Run where it is (_?=), it cannot remove itself, and is removed here.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Removing the Quorvel installed in $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  !insertmacro QuorvelInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The window's shortcut starts it in its own folder; the command prompt's in the user's own folder, with
  ; the program's folder first on its PATH and quorvel-cli's version as a greeting.
  SetOutPath "$INSTDIR"
  CreateDirectory "${START_MENU_FOLDER}"
  CreateShortcut "${START_MENU_FOLDER}\Quorvel.lnk" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0 \
    SW_SHOWNORMAL "" "Windisp images into BIL files"
  CreateShortcut "${START_MENU_FOLDER}\Quorvel command prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$INSTDIR;%PATH%" && cd /d "%USERPROFILE%" && quorvel-cli.exe --version"' \
    "$INSTDIR\quorvel-cli.exe" 0 SW_SHOWNORMAL "" "A command prompt for quorvel-cli"

  ; The entry among the installed programs.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Quorvel"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${QUORVEL_INSTALLED_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Add to PATH" SecPath
  Call AddToPath
SectionEnd

Section "un.Quorvel" SecUnProgram
  SectionIn RO
  !insertmacro QuorvelRemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${START_MENU_FOLDER}\Quorvel.lnk"
  Delete "${START_MENU_FOLDER}\Quorvel command prompt.lnk"
  RMDir "${START_MENU_FOLDER}"
  Call un.RemoveFromPath
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

; The window's settings are the user's: %APPDATA% as the window reads it, whichever way Quorvel was installed.
Section /o "un.Remove my settings" SecUnSettings
  ReadEnvStr $0 APPDATA
  ${If} $0 != ""
    Delete "$0\Quorvel\quorvel.ini"
    RMDir "$0\Quorvel"
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The window and the command line, their README, the licences and \
    a sample image."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "Puts the folder on your PATH (the computer's, when installed for \
    every user), so that every command prompt finds quorvel-cli."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnProgram} "The programs, their files, the Start-menu entries and the \
    PATH entry."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnSettings} "The window's settings, %APPDATA%\Quorvel\quorvel.ini: the \
    paths of the last conversion and the check box."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function .onInit
  UserInfo::GetAccountType
  Pop $1
  ${If} $1 == "Admin"
    StrCpy $Mode "AllUsers"
  ${Else}
    StrCpy $Mode "CurrentUser"
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CurrentUser" $2
  ${IfNot} ${Errors}
    StrCpy $Mode "CurrentUser"
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $2
  ${IfNot} ${Errors}
    ${If} $1 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "Installing Quorvel for every user of this computer needs administrator \
        rights: run the installer as administrator." /SD IDOK
      Abort
    ${EndIf}
    StrCpy $Mode "AllUsers"
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/AddToPath" $2
  ${IfNot} ${Errors}
    SectionSetFlags ${SecPath} ${SF_SELECTED}
  ${EndIf}
  Call UseMode
  ; The folder: /D= when given, else that of an earlier Quorvel installed the same way, else the usual place.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} $Mode == "AllUsers"
      StrCpy $INSTDIR "$PROGRAMFILES64\Quorvel"
    ${Else}
      GetKnownFolderPath $2 {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB} ; FOLDERID_UserProgramFiles
      ${If} $2 == ""
        StrCpy $2 "$LOCALAPPDATA\Programs"
      ${EndIf}
      StrCpy $INSTDIR "$2\Quorvel"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  ; Installed for every user when the machine's entry names this folder.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $Mode "AllUsers"
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      ; Started without administrator rights (from the list of installed programs, say): the uninstaller
      ; starts itself again with them, Windows asking the user.
      ${un.GetParameters} $2
      ExecShell "runas" "$EXEPATH" "$2"
      Quit
    ${EndIf}
  ${Else}
    StrCpy $Mode "CurrentUser"
  ${EndIf}
  Call un.UseMode
  ${un.GetParameters} $2
  ClearErrors
  ${un.GetOptions} $2 "/RemoveSettings" $3
  ${IfNot} ${Errors}
    SectionSetFlags ${SecUnSettings} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
