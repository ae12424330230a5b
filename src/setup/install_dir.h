// Deciding the run mode and the install directory from the command line, the configuration and the environment.
#pragma once

#include <cstddef>
#include "kit/function_ref.h"
#include "kit/text.h"

#include "setup/setup_config.h"

enum class RunMode {
  SilentIntoGivenDir,    // "/verysilent" x <dir>: exactly four arguments
  SilentIntoDefaultDir,  // "/verysilent" with any other count above one
  Wizard,
};

// Only argument 1 and argument 3 matter; the switch is compared exactly and case-sensitively.
RunMode SelectRunMode(int argc, const wchar_t* const* argv);

// Turns every '?' into ' ' in place and returns the length. ('?' is never a trail byte of code page 936.)
std::size_t RestoreSpaces(char* text);

// Looks up an environment variable; false when it does not exist. The value is code page 936 text.
using EnvLookup = kit::FunctionRef<bool(const kit::Text& name, kit::Text& value)>;

// Resolves the "{VARIABLE}/rest" placeholder and a relative directory in place. Returns false, leaving `dir`
// unchanged, when the result would not fit in 259 bytes or the placeholder has no closing brace.
bool ResolveInstallDirText(char (&dir)[kPathBytes], const EnvLookup& env, const kit::Text& currentDir);

// The fallback when the placeholder's variable is not defined.
constexpr const char kFallbackInstallDir[] = "C:\\program files\\velora";

// True for a fully qualified folder: a drive form "X:\..." (either separator) or a UNC form "\\server\share...".
bool IsAbsoluteInstallPath(const char* dir);
