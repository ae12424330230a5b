// The product edition this build installs. Another edition is another copy of these values.
#pragma once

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
