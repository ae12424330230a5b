// The uninstaller's judgement of uninstall.dat, any bytes of any size: CheckUninstallRecord, and what
// BuildUninstallCommands makes of the verdict.
//
// Input layout: the file's bytes, all of them (libFuzzer's buffer is exactly that large, so a read past the file is
// a finding).
#include <cstring>
#include <string>
#include <vector>

#include "engine/install_plan.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/native/kit_compare.h"
#include "uninstall/uninstall_plan.h"

namespace {

constexpr const char* kFn = "CheckUninstallRecord";

// A name field is usable when it holds at least one byte and its terminator within its width.
bool NameUsable(const std::uint8_t* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return nul != nullptr && nul != field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputScope scope(data, size);
  const SetupConfig& config = DefaultSetupConfig();
  const std::vector<std::uint8_t> ours = kit::Std(BuildUninstallRecord(
      config.ShortcutName, config.DisplayName, config.UninstallCommands.slots, config.UninstallCommands.count));
  const RecordCheck check = CheckUninstallRecord(data, size, true, config);

  const bool usable = size == ours.size() && NameUsable(data, 64) && NameUsable(data + 64, 128);
  FUZZ_CHECK(kFn, check.state == (usable ? RecordState::Usable : RecordState::Damaged));
  FUZZ_CHECK(kFn, check.namesMatch == (usable && std::memcmp(data, ours.data(), 192) == 0));
  FUZZ_CHECK(kFn, check.commandsMatch == (usable && std::memcmp(data + 192, ours.data() + 192, size - 192) == 0));

  // Nothing of a record runs unless every command field is this edition's; then exactly this edition's three.
  for (const bool on64 : {false, true}) {
    const auto commands = BuildUninstallCommands(config, check, "C:\\v", on64);
    FUZZ_CHECK("BuildUninstallCommands", commands.size() == (check.commandsMatch ? 3u : 0u));
    for (const auto& command : commands) {
      FUZZ_CHECK("BuildUninstallCommands", command.line.size() < 260 && command.line.StartsWith("\"C:\\v\\"));
    }
  }

  const RecordCheck absent = CheckUninstallRecord(data, size, false, config);
  FUZZ_CHECK(kFn, absent.state == RecordState::Missing && !absent.namesMatch && !absent.commandsMatch);
  return 0;
}
