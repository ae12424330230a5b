// An installation's file list, any bytes of any size: ParseFileList, IsListablePath on every line, and
// BuildFileList over what was read.
//
// Input layout: the file's bytes, all of them (libFuzzer's buffer is exactly that large, so a read past the file is
// a finding).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsLeadByte(unsigned char u) { return u >= 0x81 && u <= 0xFE; }
bool IsTrailByte(unsigned char u) { return u >= 0x40 && u <= 0xFE && u != 0x7F; }

bool IsDevice(const std::string& name) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
                                         "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                         "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::find_if(std::begin(kDevices), std::end(kDevices), [&](const char* d) { return base == d; }) !=
         std::end(kDevices);
}

// The rule for a line, written from its description: 1 to 259 bytes of whole code page 936 characters, split at
// single-byte '\' into components that are names the system keeps as written.
bool Listable(const std::string& line) {
  if (line.empty() || line.size() > 259) return false;
  std::vector<std::string> components(1);
  for (std::size_t i = 0; i < line.size();) {
    const auto u = static_cast<unsigned char>(line[i]);
    if (IsLeadByte(u)) {
      if (i + 1 >= line.size() || !IsTrailByte(static_cast<unsigned char>(line[i + 1]))) return false;
      components.back() += line.substr(i, 2);
      i += 2;
      continue;
    }
    if (u == '\\') {
      components.emplace_back();
    } else if (u < 0x20 || u == 0x7F || u == 0xFF ||
               std::string(":/*?\"<>|").find(static_cast<char>(u)) != std::string::npos) {
      return false;
    } else {
      components.back() += static_cast<char>(u);
    }
    ++i;
  }
  for (const std::string& name : components) {
    if (name.empty() || name.back() == '.' || name.back() == ' ' || IsDevice(name)) return false;
  }
  return true;
}

// Every lead byte has its trail byte.
bool WholeCharacters(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsLeadByte(static_cast<unsigned char>(text[i]))) continue;
    if (i + 1 >= text.size() || !IsTrailByte(static_cast<unsigned char>(text[i + 1]))) return false;
    ++i;
  }
  return true;
}

// What the list holds, from its description: after the header line, every LF-ended line, one CR before the LF
// dropped, that Listable accepts.
bool Expected(const std::string& file, std::vector<std::string>& paths) {
  paths.clear();
  if (file.size() > kFileListMaxBytes) return false;
  const std::size_t headerEnd = file.find('\n');
  if (headerEnd == std::string::npos) return false;
  std::string header = file.substr(0, headerEnd);
  if (!header.empty() && header.back() == '\r') header.pop_back();
  if (header != "VeloraFiles 1") return false;
  for (std::size_t at = headerEnd + 1; at < file.size();) {
    const std::size_t end = file.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = file.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Listable(line)) paths.push_back(line);
    at = end + 1;
  }
  return true;
}

std::vector<std::string> Std(const kit::List<kit::Text>& list) {
  std::vector<std::string> out;
  for (const kit::Text& text : list) out.emplace_back(text.data(), text.size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  const std::string file(reinterpret_cast<const char*>(data), size);

  kit::List<kit::Text> parsed;
  parsed.push_back("left over");
  const bool isList = ParseFileList(data, size, parsed);
  std::vector<std::string> expected;
  const bool expectedList = Expected(file, expected);
  const std::vector<std::string> got = Std(parsed);
  for (const std::string& path : got) fuzz::Note("read", path);
  FUZZ_CHECK("ParseFileList", isList == expectedList);
  FUZZ_CHECK("ParseFileList", got == expected);

  // Every line of the input judged alone, from a copy exactly its size: the judge must not read past the line.
  for (std::size_t at = 0; at <= file.size();) {
    std::size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    const std::string line = file.substr(at, end - at);
    std::vector<char> exact(line.begin(), line.end());
    FUZZ_CHECK("IsListablePath", IsListablePath(exact.data(), exact.size()) == Listable(line));
    at = end + 1;
  }

  // Writing what was read gives a list that reads back the same, and every written line ends in CR LF.
  const kit::Text built = BuildFileList(parsed);
  const std::string bytes(built.data(), built.size());
  FUZZ_CHECK("BuildFileList", bytes.compare(0, 15, "VeloraFiles 1\r\n") == 0);
  FUZZ_CHECK("BuildFileList", bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
  kit::List<kit::Text> again;
  FUZZ_CHECK("BuildFileList", ParseFileList(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), again));
  FUZZ_CHECK("BuildFileList", Std(again) == got);

  // The input's lines given to the writer as paths: it keeps exactly those of whole characters that are listable once
  // '/' is turned into '\', in their order.
  kit::List<kit::Text> raw;
  for (std::size_t at = 0; at < file.size() && raw.size() < 64;) {
    std::size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    raw.push_back(kit::Text(file.data() + at, end - at));
    at = end + 1;
  }
  const kit::Text fromRaw = BuildFileList(raw);
  kit::List<kit::Text> rawBack;
  FUZZ_CHECK("BuildFileList",
             ParseFileList(reinterpret_cast<const std::uint8_t*>(fromRaw.data()), fromRaw.size(), rawBack));
  std::vector<std::string> kept;
  for (const kit::Text& path : raw) {
    const std::string original(path.data(), path.size());
    std::string converted = original;
    std::replace(converted.begin(), converted.end(), '/', '\\');
    if (WholeCharacters(original) && Listable(converted)) kept.push_back(converted);
  }
  FUZZ_CHECK("BuildFileList", Std(rawBack) == kept);

  kit::List<kit::Text> none;
  none.push_back("left over");
  FUZZ_CHECK("ParseFileList", !ParseFileList(nullptr, size, none) && none.empty());
  return 0;
}
