#include "kit/cp936_text.h"
#include "kit/text.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 禱 is B6 5C and 東 is 96 7C in code page 936: their trail bytes equal '\' and '|'.
constexpr char kPrayer[] = "\xB6\x5C";
constexpr char kEast[] = "\x96\x7C";

TEST(Cp936Text, ReplaceCharLeavesTrailBytesAlone) {
  char text[32];
  std::snprintf(text, sizeof text, "D:\\%s\\%s\\x", kPrayer, kEast);
  cp936::ReplaceChar(text, sizeof text, '\\', '/');
  char expected[32];
  std::snprintf(expected, sizeof expected, "D:/%s/%s/x", kPrayer, kEast);
  EXPECT_STREQ(text, expected);
}

TEST(Cp936Text, LastCharacterIsFoundByCharactersNotBytes) {
  char text[16];
  std::snprintf(text, sizeof text, "D:\\%s", kPrayer);
  EXPECT_FALSE(cp936::EndsWithChar(text, sizeof text, '\\'));
  EXPECT_EQ(cp936::LastCharIndex(text, sizeof text), 3u);
  std::snprintf(text, sizeof text, "D:\\%s\\", kPrayer);
  EXPECT_TRUE(cp936::EndsWithChar(text, sizeof text, '\\'));
  EXPECT_EQ(cp936::LastCharIndex("", 1), cp936::npos);
}

TEST(Cp936Text, FindCharSkipsTrailBytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%s|a|", kEast);
  EXPECT_EQ(cp936::FindChar(text, sizeof text, '|'), 2u);
  EXPECT_EQ(cp936::FindChar(text, sizeof text, '|', 3), 4u);
  EXPECT_EQ(cp936::FindChar(kEast, sizeof kEast, '|'), cp936::npos);
}

TEST(Cp936Text, LeadByteAtTheEndOfTheBufferStaysInside) {
  // No terminator inside the buffer and a lead byte last: nothing may be read past cap.
  char text[4] = {'a', 'b', 'c', '\xB6'};
  EXPECT_EQ(cp936::Length(text, sizeof text), 4u);
  EXPECT_EQ(cp936::LastCharIndex(text, sizeof text), 3u);
  EXPECT_EQ(cp936::FindChar(text, sizeof text, '\\'), cp936::npos);
}

TEST(Decimal, DigitsOfEveryMagnitude) {
  const struct {
    long long value;
    const char* digits;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {-1, "-1"},
      {65535, "65535"},
      {65536, "65536"},
      {4294967295LL, "4294967295"},
      {4294967296LL, "4294967296"},
      {281474976710655LL, "281474976710655"},
      {281474976710656LL, "281474976710656"},
      {1000000000000000000LL, "1000000000000000000"},
      {9223372036854775807LL, "9223372036854775807"},
      {-9223372036854775807LL - 1, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(kit::Decimal<char>(c.value).c_str(), c.digits);
    EXPECT_EQ(std::wstring(kit::Decimal<wchar_t>(c.value).c_str()),
              std::wstring(c.digits, c.digits + std::strlen(c.digits)));
  }
  // Every value against the library's own formatting along a walk over all magnitudes.
  for (unsigned long long v = 1; v < (1ULL << 63); v = v * 3 + 1) {
    const long long value = static_cast<long long>(v);
    EXPECT_EQ(std::string(kit::Decimal<char>(value).c_str()), std::to_string(value));
    EXPECT_EQ(std::string(kit::Decimal<char>(-value).c_str()), std::to_string(-value));
  }
}

TEST(BoundedLength, StopsAtTheTerminatorOrAtTheCap) {
  const wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
  const struct {
    const wchar_t* text;
    std::size_t cap;
    std::size_t length;
  } cases[] = {
      {L"", 5, 0},    {L"abc", 5, 3},  {L"abc", 3, 3},       {L"abc", 2, 2},
      {L"abc", 0, 0}, {L"a\0c", 5, 1}, {unterminated, 4, 4},  // never reads past the cap
  };
  for (const auto& c : cases) EXPECT_EQ(kit::BoundedLength(c.text, c.cap), c.length) << c.cap;
}

}  // namespace
