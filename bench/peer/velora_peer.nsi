; The benchmark's peer: an NSIS 3 installer that does the work of a silent installation of velora_setup.exe
; ("/verysilent"), step for step, so that the two can be timed against each other. Run it with /S.
;
; Built by bench/bench.py with makensis, e.g.
;   makensis -DOUTFILE=peer.exe -DINPUTS=<dir> -DREPORT_TOOL=<StatAgent.exe> [-DUNCOMPRESSED] [-DTARGET=x86-unicode]
; INPUTS holds payload_files.nsh and uninstall.dat, written by make_peer_inputs.py from the build's payload list.
;
; Waits: the setup program waits at most 1000 ms for its report copy and 3000 ms for each installed program.
; NSIS has no bounded wait of its own (ExecWait waits for the process to end; nsExec captures output through
; pipes and runs the program hidden, which is different work), so ExecWait is used: with programs that end at
; once, as the stand-ins do, both wait exactly until the process has ended.

Unicode true
!ifndef TARGET
  !define TARGET amd64-unicode
!endif
Target ${TARGET}

!ifdef UNCOMPRESSED
  SetCompress off
!else
  SetCompressor lzma
!endif
; The setup program does not verify itself; the peer does not either (NSIS would read the whole file first).
CRCCheck off

!define PRODUCT "Velora_Orvan专版"
!define SHORTCUT "Velora_Orvan专版"
!define TAG "76275499_2012/2.4801.14500"
!define UNINST_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VENDOR_KEY "SOFTWARE\norvik\velora"
!define SITE "https://www.ostrel.com/"
!define LOG "$WINDIR\install.log"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\velora_ds"
ShowInstDetails nevershow
AutoCloseWindow true
Page instfiles

; Appends "value data: <text>" and "len :<length>" to the log, as the setup program does for every value.
!macro LogValue TEXT
  StrCpy $R8 '${TEXT}'
  StrLen $R9 $R8
  FileOpen $R7 "${LOG}" a
  FileSeek $R7 0 END
  FileWrite $R7 "value data: $R8$\r$\n"
  FileWrite $R7 "len :$R9$\r$\n"
  FileClose $R7
!macroend

!macro SetValue KEY NAME TEXT
  WriteRegStr HKLM "${KEY}" "${NAME}" '${TEXT}'
  !insertmacro LogValue '${TEXT}'
!macroend

Section
  SetRegView 32

  ; Start report: a fresh copy of the report program in the temporary folder, run with its argument line.
  GetTempFileName $0
  File "/oname=$0" "${REPORT_TOOL}"
  ExecWait '"$0" ${TAG}/2 startinstall'
  Delete /REBOOTOK "$0"

  ; Traces of an earlier installation in the same folder: its common-desktop shortcut and its Uninstall entry.
  StrCpy $1 ""
  IfFileExists "$INSTDIR\unins000.dat" 0 +3
    StrCpy $1 "$INSTDIR\unins000.dat"
    Goto read_record
  IfFileExists "$INSTDIR\uninstall.dat" 0 traces_done
    StrCpy $1 "$INSTDIR\uninstall.dat"
  read_record:
    FileOpen $2 $1 r
    FileSeek $2 64
    FileRead $2 $3 128
    FileClose $2
    StrCmp $3 "" traces_done
    SetShellVarContext all
    Delete "$DESKTOP\$3.lnk"
    DeleteRegKey HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\$3"
    DeleteRegKey HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\$3_is1"
  traces_done:

  ; Stale entries of earlier versions (the setup program's DeleteList, in its order).
  Delete "$INSTDIR\unist000.exe"
  Delete "$INSTDIR\unist001.exe"
  Delete "$INSTDIR\uninst.exe"
  Delete "$INSTDIR\unins000.exe"
  Delete "$INSTDIR\uninst.dat"
  Delete "$INSTDIR\uninstall.dat"
  Delete "$INSTDIR\LspUnhook.exe"
  Delete "$INSTDIR\splash.bmp"
  Delete "$INSTDIR\tray.bmp"
  Delete "$INSTDIR\notice.bmp"
  Delete "$INSTDIR\version.dat"
  Delete "$INSTDIR\ver.ini"
  Delete "$INSTDIR\gamelist.dat"
  Delete "$INSTDIR\velora_ds.dat"
  Delete "$INSTDIR\uninstall.dat"
  Delete "$INSTDIR\tmp\gamelist.txt"
  Delete "$INSTDIR\tmp\serverlist.txt"
  Delete "$INSTDIR\tmp\routes.txt"
  Delete "$INSTDIR\log\error.log"
  Delete "$INSTDIR\log\velora.log"
  Delete "$INSTDIR\log\crash.dmp"
  Delete "$INSTDIR\log\crash.txt"
  Delete "$INSTDIR\LspUnhook.exe"
  Delete "$INSTDIR\log\error.log"
  RMDir /r "$INSTDIR\config"
  RMDir /r "$INSTDIR\data"
  RMDir /r "$INSTDIR\gamelogo"
  RMDir /r "$INSTDIR\linkicons"
  RMDir /r "$INSTDIR\tmp"
  RMDir /r "$INSTDIR\log"

  ; The payload, in resource order.
  !include "${INPUTS}\payload_files.nsh"

  ; The installed report program: step 1 when the vendor key exists (an upgrade), else step 0.
  ClearErrors
  EnumRegKey $4 HKLM "SOFTWARE\norvik" 0
  IfErrors fresh_install
    ExecWait '"$INSTDIR\StatAgent.exe" ${TAG}/1 install'
    Goto commands_done
  fresh_install:
    ExecWait '"$INSTDIR\StatAgent.exe" ${TAG}/0 install'
  commands_done:

  ; The uninstall record (the same 832 bytes) and the start of the log.
  SetOutPath "$INSTDIR"
  File "/oname=uninstall.dat" "${INPUTS}\uninstall.dat"
  FileOpen $5 "${LOG}" w
  FileWrite $5 "$INSTDIR\uninstall.dat$\r$\n"
  FileWrite $5 "create file succeed$\r$\n"
  FileClose $5

  ; Six shortcuts; the working directory is $OUTDIR, the install folder.
  SetShellVarContext current
  CreateShortCut "$QUICKLAUNCH\${SHORTCUT}.lnk" "$INSTDIR\velora.exe"
  CreateShortCut "$QUICKLAUNCH\User Pinned\TaskBar\${SHORTCUT}.lnk" "$INSTDIR\velora.exe"
  SetShellVarContext all
  CreateShortCut "$DESKTOP\${SHORTCUT}.lnk" "$INSTDIR\velora.exe"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${SHORTCUT}.lnk" "$INSTDIR\velora.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\修复LSP.lnk" "$INSTDIR\LspUnhook.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk" "$INSTDIR\unist000.exe"

  ; Ten registry values in the 32-bit view, each logged.
  !insertmacro SetValue "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  !insertmacro SetValue "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  !insertmacro SetValue "${UNINST_KEY}" "UninstallString" '"$INSTDIR\unist000.exe"'
  !insertmacro SetValue "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\unist000.exe" -s'
  !insertmacro SetValue "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\velora.exe"
  !insertmacro SetValue "${VENDOR_KEY}" "path" "$INSTDIR\velora.exe"
  !insertmacro SetValue "${UNINST_KEY}" "Publisher" "Ostrel"
  !insertmacro SetValue "${UNINST_KEY}" "URLInfoAbout" "${SITE}"
  !insertmacro SetValue "${UNINST_KEY}" "URLUpdateInfo" "${SITE}"
  !insertmacro SetValue "${UNINST_KEY}" "HelpLink" "${SITE}"

  ; The icon tool, 64-bit build.
  ExecWait '"$INSTDIR\ZEDurir64.exe" -install_icon_animation ${SHORTCUT}'
SectionEnd
