; The benchmark's wizard peer: an NSIS 3 installer with a Modern UI 2 interface, whose first page (the MUI
; welcome page) is timed against the setup program's welcome page (measurement 5 of bench/bench.py).
;
; Only its start-up is measured, but it carries the same 106 payload files, uncompressed, so that it is an
; installer of the same size class as ours: NSIS finds its data block by reading its own file, and the welcome
; page's bitmap and the nsDialogs plugin come out of that data block before the page is shown.
;
; Built by bench/bench.py with makensis, e.g.
;   makensis -DOUTFILE=peer_mui.exe -DINPUTS=<dir> -DCAPTION=<window title> [-DTARGET=amd64-unicode]
; INPUTS holds payload_files.nsh and uninstall.dat, written by make_peer_inputs.py from the build's payload list.

Unicode true
!ifndef TARGET
  !define TARGET amd64-unicode
!endif
Target ${TARGET}

; Stored as they are, like the payload resources of the setup program.
SetCompress off
; The setup program does not verify itself; neither does this peer (NSIS would first read the whole file).
CRCCheck off

!include MUI2.nsh

!define PRODUCT "Velora_Orvan专版"
!ifndef CAPTION
  !define CAPTION "${PRODUCT} 安装"
!endif

Name "${PRODUCT}"
; The benchmark finds the peer's window on the X server by this title.
Caption "${CAPTION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\velora_ds"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
; The setup program's pages are Chinese; so are the peer's (font and code page of the language file).
!insertmacro MUI_LANGUAGE "SimpChinese"

Section
  SetRegView 32
  ; The payload, in resource order, and the record; never reached in the benchmark, which stops at page one.
  !include "${INPUTS}\payload_files.nsh"
  SetOutPath "$INSTDIR"
  File "/oname=uninstall.dat" "${INPUTS}\uninstall.dat"
SectionEnd
