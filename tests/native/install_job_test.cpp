#include "engine/install_job.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each byte as the wide character of the same value: the job's wide forms can be compared with its narrow ones
// without a code page.
bool ByteWiden(const char* text, wchar_t* out, std::size_t cap) {
  const std::size_t length = std::strlen(text);
  if (length + 1 > cap) {
    if (cap > 0) out[0] = L'\0';
    return false;
  }
  for (std::size_t i = 0; i <= length; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  return true;
}

std::wstring ByteWide(const std::string& text) {
  std::wstring wide;
  for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

InstallJob JobFor(const std::string& chosen, const SetupConfig& config = DefaultSetupConfig()) {
  return MakeInstallJob(config, chosen.c_str(), InstallOptions{1, 0, 1}, {}, ByteWiden);
}

TEST(InstallJob, EveryFormOfTheFolder) {
  const std::string tooLongForSlash = "C:\\" + std::string(kPathBytes - 1 - 3, 'a');  // 259 bytes
  const std::string tooLongWorker = "C:/" + std::string(kPathBytes - 1 - 3, 'a');
  const struct {
    std::string chosen, trimmed, worker, backslash, final;
  } cases[] = {
      {"D:\\Games\\Velora  ", "D:\\Games\\Velora", "D:/Games/Velora/", "D:\\Games\\Velora", "D:\\Games\\Velora"},
      {"D:\\Games\\Velora\\", "D:\\Games\\Velora\\", "D:/Games/Velora/", "D:\\Games\\Velora\\", "D:\\Games\\Velora"},
      // Every trailing separator leaves the final form, a doubled one too; blanks go before separators are looked at.
      {"D:\\Games\\Velora\\\\ ", "D:\\Games\\Velora\\\\", "D:/Games/Velora//", "D:\\Games\\Velora\\\\",
       "D:\\Games\\Velora"},
      {"D:/Games/Velora", "D:/Games/Velora", "D:/Games/Velora/", "D:\\Games\\Velora", "D:\\Games\\Velora"},
      {"D:/Games\\Velora/", "D:/Games\\Velora/", "D:/Games/Velora/", "D:\\Games\\Velora\\", "D:\\Games\\Velora"},
      // A drive root keeps its separator everywhere but in the final form, whose paths add one.
      {"C:\\", "C:\\", "C:/", "C:\\", "C:"},
      {"C:/ ", "C:/", "C:/", "C:\\", "C:"},
      // 禱 (B6 5C): its trail byte equals '\' and is neither turned into '/' nor cut as a separator.
      {"D:\\\xB6\x5C", "D:\\\xB6\x5C", "D:/\xB6\x5C/", "D:\\\xB6\x5C", "D:\\\xB6\x5C"},
      {"D:\\\xB6\x5C\\ ", "D:\\\xB6\x5C\\", "D:/\xB6\x5C/", "D:\\\xB6\x5C\\", "D:\\\xB6\x5C"},
      {"D:/\xB6\x5C/x", "D:/\xB6\x5C/x", "D:/\xB6\x5C/x/", "D:\\\xB6\x5C\\x", "D:\\\xB6\x5C\\x"},
      // 259 bytes: no room for the '/' of the worker form; no list path fits below it then anyway.
      {tooLongForSlash, tooLongForSlash, tooLongWorker, tooLongForSlash, tooLongForSlash},
      // The first character stays whatever it is.
      {"   ", " ", " /", " ", " "},
  };
  for (const auto& c : cases) {
    const InstallJob job = JobFor(c.chosen);
    EXPECT_EQ(std::string(job.chosenDir), c.chosen) << c.chosen;
    EXPECT_EQ(std::string(job.trimmedDir), c.trimmed) << c.chosen;
    EXPECT_EQ(std::string(job.workerDir), c.worker) << c.chosen;
    EXPECT_EQ(std::string(job.backslashDir), c.backslash) << c.chosen;
    EXPECT_EQ(std::string(job.finalDir), c.final) << c.chosen;
    EXPECT_EQ(std::wstring(job.wideTrimmedDir), ByteWide(c.trimmed)) << c.chosen;
    EXPECT_EQ(std::wstring(job.wideBackslashDir), ByteWide(c.backslash)) << c.chosen;
    EXPECT_EQ(std::wstring(job.wideFinalDir), ByteWide(c.final)) << c.chosen;
  }
}

TEST(InstallJob, ChosenTextIsReadUpTo259Bytes) {
  const std::string chosen(400, 'b');
  const InstallJob job = JobFor(chosen);
  EXPECT_EQ(std::string(job.chosenDir), std::string(kPathBytes - 1, 'b'));
  EXPECT_EQ(std::string(job.finalDir), std::string(kPathBytes - 1, 'b'));
  EXPECT_EQ(std::strlen(job.workerDir), kPathBytes - 1);  // no '/' appended past the buffer
}

TEST(InstallJob, TheConfigurationsOwnFolderIsNotLookedAt) {
  SetupConfig config = DefaultSetupConfig();
  std::strcpy(config.InstallDir, "Z:\\elsewhere");
  config.Options = InstallOptions{0, 1, 0};
  const InstallJob job = MakeInstallJob(config, "D:\\Velora", InstallOptions{1, 0, 1}, {}, ByteWiden);
  EXPECT_EQ(job.config, &config);
  EXPECT_STREQ(job.finalDir, "D:\\Velora");
  EXPECT_EQ(job.options.CreateShortcuts, 1);
  EXPECT_EQ(job.options.HideShortcutOption, 0);
  EXPECT_EQ(job.options.AutoRun, 1);
  EXPECT_STREQ(config.InstallDir, "Z:\\elsewhere");
  EXPECT_EQ(job.whenDone.tell, nullptr);  // only whoever starts the worker knows whom to tell
}

TEST(InstallJob, WideFormsThatDoNotWidenAreEmpty) {
  const auto refuses = [](const char*, wchar_t* out, std::size_t cap) {
    if (cap > 0) out[0] = L'\0';
    return false;
  };
  const InstallJob job = MakeInstallJob(DefaultSetupConfig(), "D:\\Velora", {}, {}, refuses);
  EXPECT_STREQ(job.wideTrimmedDir, L"");
  EXPECT_STREQ(job.wideBackslashDir, L"");
  EXPECT_STREQ(job.wideFinalDir, L"");
  EXPECT_STREQ(job.finalDir, "D:\\Velora");
}

// The record's size as its layout gives it: a 64-byte shortcut field, a 128-byte name field and 128 bytes per
// uninstall command.
std::uint64_t RecordBytes(const SetupConfig& config) { return 64 + 128 + 128 * config.UninstallCommands.count; }

std::uint64_t WholeClusters(std::uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; }

// uninstall.lst as its readers expect it: the header line, every payload entry with '\' separators, the record.
std::uint64_t FileListBytes(const SetupConfig& config) {
  std::uint64_t bytes = std::strlen("VeloraFiles 1\r\n") + std::strlen("uninstall.dat\r\n");
  for (int i = 0; i < config.PayloadTable.count; ++i) bytes += std::strlen(config.PayloadTable.slots[i].text) + 2;
  return bytes;
}

TEST(InstallJob, BytesNeededArePayloadRecordAndFileListInWholeClusters) {
  const SetupConfig& config = DefaultSetupConfig();
  const struct {
    kit::List<std::uint64_t> payload;
    std::uint64_t payloadOnDisk;
  } cases[] = {
      {{}, 0},
      {{0}, 0},  // an empty file takes no cluster
      {{1}, 4096},
      {{4096}, 4096},
      {{4097, 1, 8192}, 8192 + 4096 + 8192},
      {{5000000000ull}, WholeClusters(5000000000ull)},  // more than 32 bits
  };
  for (const auto& c : cases) {
    const std::uint64_t expected =
        c.payloadOnDisk + WholeClusters(RecordBytes(config)) + WholeClusters(FileListBytes(config));
    EXPECT_EQ(InstallBytesNeeded(config, c.payload), expected);
    EXPECT_EQ(MakeInstallJob(config, "D:\\Velora", {}, c.payload, ByteWiden).bytesNeeded, expected);
  }
}

}  // namespace
