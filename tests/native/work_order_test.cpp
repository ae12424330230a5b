#include "kit/work_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/file_offsets.h"

namespace {

TEST(WriterThreads, TwoToFourByProcessors) {
  const struct {
    unsigned processors;
    int threads;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {15, 4}, {4096, 4}};
  for (const auto& c : cases) EXPECT_EQ(kit::WriterThreadCount(c.processors), c.threads) << c.processors;
}

std::vector<int> Order(const std::vector<std::uint64_t>& sizes) {
  std::vector<int> order(sizes.size(), -1);
  kit::LargestFirst(sizes.data(), static_cast<int>(sizes.size()), order.data());
  return order;
}

TEST(LargestFirst, OrdersBySizeAndKeepsTiesInTableOrder) {
  const struct {
    std::vector<std::uint64_t> sizes;
    std::vector<int> order;
  } cases[] = {
      {{}, {}},
      {{7}, {0}},
      {{1, 2, 3}, {2, 1, 0}},
      {{3, 2, 1}, {0, 1, 2}},
      {{5, 9, 5, 0, 9}, {1, 4, 0, 2, 3}},
      {{0, 0, 0}, {0, 1, 2}},
      // Sizes beyond 32 bits are ordered by their whole value.
      {{1ull << 32, 1, (1ull << 32) + 1}, {2, 0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Order(c.sizes), c.order);
}

TEST(LargestFirst, EveryIndexExactlyOnce) {
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 106; ++i) sizes.push_back(static_cast<std::uint64_t>((i * 7919) % 13));
  std::vector<int> order = Order(sizes);
  std::vector<int> seen(sizes.size(), 0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    ASSERT_GE(order[k], 0);
    ASSERT_LT(order[k], 106);
    ++seen[static_cast<std::size_t>(order[k])];
    if (k > 0) {
      EXPECT_GE(sizes[static_cast<std::size_t>(order[k - 1])], sizes[static_cast<std::size_t>(order[k])]);
    }
  }
  for (int count : seen) EXPECT_EQ(count, 1);
}

TEST(FileOffsets, ImageBytesToFileBytes) {
  // .text at 0x1000 (file 0x400, 0x200 raw of 0x180 used), .rsrc at 0x3000 (file 0x1000, 0x2000 raw, 0x1800 used),
  // .bss at 0x6000 (nothing in the file).
  const SectionPlace sections[] = {
      {0x1000, 0x180, 0x400, 0x200}, {0x3000, 0x1800, 0x1000, 0x2000}, {0x6000, 0x1000, 0, 0}};
  const std::uint64_t fileSize = 0x3000;
  const struct {
    std::uint32_t rva, size;
    bool found;
    std::uint64_t offset;
  } cases[] = {
      {0x1000, 0x10, true, 0x400},     // the start of a section
      {0x3010, 0x100, true, 0x1010},   // inside the resources
      {0x3000, 0x1800, true, 0x1000},  // the whole used part
      {0x3000, 0x1801, false, 0},      // one byte past what the section maps
      {0x47FF, 1, true, 0x27FF},       // the last byte
      {0x4800, 0, true, 0x2800},       // nothing, at the end
      {0x2000, 0x10, false, 0},        // between sections
      {0x2FF0, 0x20, false, 0},        // starts before a section
      {0x6000, 0x10, false, 0},        // only in memory
      {0xFFFFFFF0, 0x20, false, 0},    // an end that overflows 32 bits
  };
  for (const auto& c : cases) {
    std::uint64_t offset = 0;
    EXPECT_EQ(FileOffsetOf(sections, 3, c.rva, c.size, fileSize, &offset), c.found) << std::hex << c.rva;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << std::hex << c.rva;
    }
  }
}

TEST(FileOffsets, BytesBeyondTheFileAreRefused) {
  // A file cut short: the section says 0x2000 raw bytes but the file ends at 0x1800.
  const SectionPlace sections[] = {{0x3000, 0x2000, 0x1000, 0x2000}};
  std::uint64_t offset = 0;
  EXPECT_TRUE(FileOffsetOf(sections, 1, 0x3000, 0x800, 0x1800, &offset));
  EXPECT_FALSE(FileOffsetOf(sections, 1, 0x3000, 0x801, 0x1800, &offset));
  EXPECT_FALSE(FileOffsetOf(sections, 0, 0x3000, 1, 0x1800, &offset));
}

}  // namespace
