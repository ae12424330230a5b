// A second edition, another product of another maker, with every name of setup/edition.h given a value of its own:
// what the programs write for it must come from these values alone.
#pragma once

#define kEditionVersion "3.1.7"
#define kEditionProductName "Lumen"
#define kEditionSetupDescription "Lumen Setup"
#define kEditionUninstallDescription "Lumen Uninstall"
#define kEditionCopyright "Copyright (C) Kestrel"

#define kEditionReportTag "11_2030/" kEditionVersion

#define kEditionInstallDir "{PROGRAMFILES}/lumen_app"
constexpr const char kEditionInstallFolderName[] = "lumen_app";
constexpr const char kEditionWindowTitle[] = "Lumen 安装";
constexpr const char kEditionLicenceUrl[] = "https://kestrel.example/licence.htm";
constexpr const char kEditionDisplayName[] = "Lumen 专业版";
constexpr const char kEditionShortcutName[] = "Lumen";
constexpr const char kEditionUninstallerName[] = "lumen_uninst.exe";
constexpr const char kEditionQuietUninstallCommand[] = "lumen_uninst.exe /quiet";
constexpr const char kEditionPublisherName[] = "Kestrel";
constexpr const char kEditionSupportUrl[] = "https://kestrel.example/";

#define kEditionClientExe "lumen.exe"
#define kEditionRepairToolExe "NetFix.exe"
#define kEditionRepairShortcutName "网络修复"
#define kEditionReportProgram "Reporter.exe"
#define kEditionIconTool "IconTool.exe"
#define kEditionIconTool64 "IconTool64.exe"
#define kEditionRunValueName "lumen"
#define kEditionVendorRootKey "SOFTWARE\\Kestrel"
#define kEditionVendorKey kEditionVendorRootKey "\\Lumen"
constexpr const char kEditionFallbackFolderName[] = "lumen";
constexpr const wchar_t kEditionInstanceMutexName[] = L"LumenSetupOnce";
constexpr const wchar_t kEditionInstallLockName[] = L"Global\\LumenSetupInstallation";
#define kEditionReportFolderPrefix "LumenReport-"
#define kEditionUninstallFolderPrefix "LumenUninstall-"

constexpr const char* kEditionDeleteList[] = {"old_lumen.exe", "cache/"};
constexpr const char* kEditionUninstallCommands[] = {kEditionReportProgram " " kEditionReportTag " uninstall",
                                                     kEditionRepairToolExe " /restore"};
constexpr const char* kEditionFreshInstallCommands[] = {kEditionReportProgram " fresh"};
constexpr const char* kEditionUpgradeCommands[] = {kEditionReportProgram " upgrade"};
