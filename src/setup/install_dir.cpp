#include "setup/install_dir.h"

#include <cstring>
#include <cwchar>

#include "kit/cp936_text.h"

RunMode SelectRunMode(int argc, const wchar_t* const* argv) {
  if (argc > 1 && argv != nullptr && argv[1] != nullptr && std::wcscmp(argv[1], L"/verysilent") == 0) {
    return argc == 4 ? RunMode::SilentIntoGivenDir : RunMode::SilentIntoDefaultDir;
  }
  return RunMode::Wizard;
}

std::size_t RestoreSpaces(char* text) {
  std::size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    if (text[n] == '?') text[n] = ' ';
  }
  return n;
}

namespace {

bool Assign(char (&dir)[kPathBytes], const kit::Text& value) {
  if (value.size() > kPathBytes - 1) return false;
  std::memset(dir, 0, sizeof dir);
  std::memcpy(dir, value.data(), value.size());
  return true;
}

// "{NAME}\rest" -> the variable's value, one separator, the rest. The separator after the brace is skipped.
bool ExpandPlaceholder(const char* text, const EnvLookup& env, kit::Text& out) {
  const std::size_t close = cp936::FindChar(text, kPathBytes, '}');
  if (close == cp936::npos) return false;
  const kit::Text name(text + 1, close - 1);
  const std::size_t length = cp936::Length(text, kPathBytes);
  // The rest begins two characters after the '{...}': the separator after the brace is one character, which
  // may be a double-byte one.
  const std::size_t separator = close + 1;
  const std::size_t restStart = separator < length ? separator + cp936::CharLength(text, separator, length) : length;
  const kit::Text rest(text + restStart, length - restStart);

  kit::Text value;
  if (!env(name, value)) {
    out = kFallbackInstallDir;
    return true;
  }
  out = value;
  if (!cp936::EndsWithChar(out.c_str(), out.size() + 1, '\\')) out += '\\';
  out += rest;
  return true;
}

}  // namespace

bool ResolveInstallDirText(char (&dir)[kPathBytes], const EnvLookup& env, const kit::Text& currentDir) {
  char work[kPathBytes];
  std::memcpy(work, dir, sizeof work);
  work[kPathBytes - 1] = '\0';
  cp936::ReplaceChar(work, sizeof work, '/', '\\');

  kit::Text resolved = work;
  if (work[0] == '{' && !ExpandPlaceholder(work, env, resolved)) return false;

  // Anything without a drive colon is taken relative to the current directory, including "\folder".
  if (resolved.size() < 2 || resolved[1] != ':') {
    kit::Text joined = currentDir;
    if (!cp936::EndsWithChar(joined.c_str(), joined.size() + 1, '\\')) joined += '\\';
    resolved = joined + resolved;
  }
  return Assign(dir, resolved);
}

bool IsAbsoluteInstallPath(const char* dir) {
  const auto isSep = [](char c) { return c == '\\' || c == '/'; };
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (isLetter(dir[0]) && dir[1] == ':' && isSep(dir[2])) return true;
  if (!(isSep(dir[0]) && isSep(dir[1]))) return false;
  // \\server\share: both parts present.
  const std::size_t length = cp936::Length(dir, kPathBytes);
  std::size_t serverEnd = 2;
  while (serverEnd < length && !isSep(dir[serverEnd])) serverEnd += cp936::CharLength(dir, serverEnd, length);
  if (serverEnd == 2 || serverEnd >= length) return false;
  std::size_t shareEnd = serverEnd + 1;
  while (shareEnd < length && !isSep(dir[shareEnd])) shareEnd += cp936::CharLength(dir, shareEnd, length);
  return shareEnd > serverEnd + 1;
}
