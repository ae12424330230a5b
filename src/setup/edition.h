// The product edition this build installs: every name of a product, a program, a file or a registry key that the
// two programs write, look for or start. Another edition is another copy of these values (and its skin images);
// nothing else names them.
#pragma once

#ifdef VELORA_EDITION_HEADER
// Another edition, with the same names and values of its own (the second-edition test builds one).
#include VELORA_EDITION_HEADER
#else

#ifndef VELORA_MAKER_SITE
#define VELORA_MAKER_SITE "https://www.ostrel.com"  // build setting: the maker's web site, no trailing '/'
#endif

// The edition's version and the names Windows shows for its two programs: the version resources and the manifests
// (CMake reads these lines: plain literals, one per line), the Uninstall entry's DisplayVersion and the report tag.
#define kEditionVersion "2.4801.14500"
#define kEditionProductName "Velora"
#define kEditionSetupDescription "Velora Setup"
#define kEditionUninstallDescription "Velora Uninstall"
#define kEditionCopyright "Copyright (C) Ostrel"

#define kEditionReportTag "76275499_2012/" kEditionVersion

#define kEditionInstallDir "{PROGRAMFILES}/velora_ds"  // a literal: it initialises a fixed char buffer
constexpr const char kEditionInstallFolderName[] = "velora_ds";
constexpr const char kEditionWindowTitle[] = "velora_Orvan专版";
constexpr const char kEditionLicenceUrl[] = VELORA_MAKER_SITE "/html/userduty.htm";
constexpr const char kEditionDisplayName[] = "Velora_Orvan专版";
constexpr const char kEditionShortcutName[] = "Velora_Orvan专版";
constexpr const char kEditionUninstallerName[] = "unist000.exe";
constexpr const char kEditionQuietUninstallCommand[] = "unist000.exe -s";
constexpr const char kEditionPublisherName[] = "Ostrel";
constexpr const char kEditionSupportUrl[] = VELORA_MAKER_SITE "/";

// The programs of the payload that the setup program starts or names, and the registry keys it writes besides the
// Uninstall entry. Narrow texts are code page 936; VELORA_WIDE gives a literal's wide form.
#define kEditionClientExe "velora.exe"                 // the client: shortcuts, launches, the running-client checks
#define kEditionRepairToolExe "LspUnhook.exe"          // the network repair tool of the start-menu group
#define kEditionRepairShortcutName "修复LSP"           // its shortcut, without ".lnk"
#define kEditionReportProgram "StatAgent.exe"          // the install-event report program (EXE 3001 by default)
#define kEditionIconTool "ZEDurir.exe"                 // the icon tool, and its 64-bit twin
#define kEditionIconTool64 "ZEDurir64.exe"
#define kEditionRunValueName "velora"                       // the start-with-Windows value under ...\CurrentVersion\Run
#define kEditionVendorRootKey "SOFTWARE\\norvik"            // the maker's key (HKLM, 32-bit view), removed once empty
#define kEditionVendorKey kEditionVendorRootKey "\\velora"  // the product's key: its "path" value names the client
constexpr const char kEditionFallbackFolderName[] =
    "velora";  // the folder dialog's name when InstallFolderName is empty
constexpr const wchar_t kEditionInstanceMutexName[] = L"OnlyOneZOZ";  // one wizard at a time
// One installation at a time, across sessions; the private temporary folders of the report and the uninstaller.
constexpr const wchar_t kEditionInstallLockName[] = L"Global\\VeloraSetupInstallation";
#define kEditionReportFolderPrefix "VeloraReport-"
#define kEditionUninstallFolderPrefix "VeloraUninstall-"

// The configuration's lists, in their compact form: the block's fixed 260-byte slots are filled from them when the
// program starts. DeleteList: stale files of earlier versions, then the folders that are replaced or dropped as a
// whole; a leading '/' is accepted and dropped, a trailing '/' names a folder.
// clang-format off
constexpr const char* kEditionDeleteList[] = {
    "unist000.exe", "unist001.exe", "uninst.exe", "unins000.exe",
    "uninst.dat", "uninstall.dat", kEditionRepairToolExe, "/splash.bmp",
    "tray.bmp", "notice.bmp", "version.dat", "ver.ini",
    "gamelist.dat", "velora_ds.dat", "uninstall.dat", "tmp/gamelist.txt",
    "tmp/serverlist.txt", "tmp/routes.txt", "log/error.log", "log/velora.log",
    "log/crash.dmp", "/log/crash.txt", kEditionRepairToolExe, "log/error.log",
    "config/", "data/", "gamelogo/", "linkicons/",
    "tmp/", "log/"};
// clang-format on
constexpr const char* kEditionUninstallCommands[] = {
    kEditionReportTag, kEditionReportProgram " " kEditionReportTag " uninstall", "lspUnhook.exe",
    kEditionIconTool " uninstall_icon", kEditionIconTool64 " uninstall_icon"};
constexpr const char* kEditionFreshInstallCommands[] = {kEditionReportProgram " " kEditionReportTag "/0 install"};
constexpr const char* kEditionUpgradeCommands[] = {kEditionReportProgram " " kEditionReportTag "/1 install"};
#endif

#define VELORA_WIDE_LITERAL(text) L##text
#define VELORA_WIDE(text) VELORA_WIDE_LITERAL(text)
