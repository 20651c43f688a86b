/*
 * Checks CBinary through its public behaviour. Copies share one buffer until one of them changes,
 * and capacity is rounded to multiples of eight. Lengths stop at 32767 bytes, and the share count
 * stays within 32767 however many copies exist. TextKey turns twelve hex digits into six bytes and
 * rejects malformed text.
 */
#include "text/binary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Binary, CopiesShareUntilOneChanges) {
  CBinary a("hello", 5);
  CBinary b = a;
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(a.Data(), b.Data());
  // SetByte returns 0 on success, and writing through b gives it its own buffer while a keeps the
  // old bytes.
  ASSERT_EQ(b.SetByte(0, 'j'), 0);
  EXPECT_NE(a.Data(), b.Data());
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(b.RefCount(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Data()), 5), "hello");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), 5), "jello");

  CBinary c = a;
  EXPECT_EQ(c.Append(" world", 6), 11);
  EXPECT_EQ(a.Length(), 5);
  EXPECT_EQ(c.Length(), 11);
  EXPECT_FALSE(a == c);

  CBinary moved = std::move(c);
  EXPECT_EQ(moved.Length(), 11);
  EXPECT_TRUE(c.IsEmpty());  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
}

TEST(Binary, CapacityGrowsInStepsOfEight) {
  CBinary b;
  EXPECT_EQ(b.Capacity(), 0);
  // The three checks allow only the smallest multiple of eight at or above the length: 1, 7 and 8
  // bytes give capacity 8, 9 gives 16, and 17 gives 24.
  const int lengths[] = {1, 7, 8, 9, 17};
  for (int total = 0, i = 0; i < 5; ++i) {
    const std::string bytes(static_cast<size_t>(lengths[i] - total), 'x');
    b.Append(bytes.data(), static_cast<int>(bytes.size()));
    total = lengths[i];
    EXPECT_EQ(b.Length(), total);
    EXPECT_EQ(b.Capacity() % 8, 0);
    EXPECT_GE(b.Capacity(), total);
    EXPECT_LT(b.Capacity() - total, 8);
  }
}

TEST(Binary, LengthIsLimitedTo32767Bytes) {
  const std::string big(CBinary::kMaxLength, 'a');
  CBinary b(big.data(), CBinary::kMaxLength);
  EXPECT_EQ(b.Length(), 32767);
  EXPECT_EQ(b.Append("x", 1), -1);
  EXPECT_EQ(b.Length(), 32767);
  // One byte over the limit gives an empty value, not a truncated one.
  CBinary tooLong(std::string(32768, 'a').data(), 32768);
  EXPECT_TRUE(tooLong.IsEmpty());
  // Index 32767 is one past the last byte of a full value, and At outside the data returns 0.
  EXPECT_EQ(b.SetByte(32767, 1), -1);
  EXPECT_EQ(b.SetByte(-1, 1), -1);
  EXPECT_EQ(b.At(40000), 0);
}

TEST(Binary, ManyCopiesNeverOverflowTheCount) {
  CBinary key("key", 3);
  // 40000 copies are more than the count may hold. Each must still equal the original, and
  // clearing them brings the count back to 1.
  std::vector<CBinary> copies(40000, key);
  EXPECT_LE(key.RefCount(), 32767);
  for (const auto& copy : copies) ASSERT_TRUE(copy == key);
  copies.clear();
  EXPECT_EQ(key.RefCount(), 1);
}

TEST(Binary, TextKeys) {
  const CBinary key = TextKey("FFFF01000002");
  ASSERT_EQ(key.Length(), 6);
  EXPECT_EQ(key.At(0), 0xFF);
  EXPECT_EQ(key.At(2), 0x01);
  EXPECT_EQ(key.At(5), 0x02);
  EXPECT_EQ(key.ToHex(), "FFFF01000002");
  EXPECT_EQ(TextKey("ff02000000a3").ToHex(), "FF02000000A3");
  // The number pair 0x2FF and 0x1300 is stored as FF 02 00 00 00 13.
  EXPECT_TRUE(TextKeyFromNumbers(0x2FF, 0x1300) == TextKey("FF0200000013"));
  // Rejected inputs: empty, one digit, eleven digits, non-hex letters and bytes split by spaces.
  for (const char* bad : {"", "F", "FFFF0100000", "GG0000000000", "FF FF 01 00"})
    EXPECT_TRUE(TextKey(bad).IsEmpty()) << bad;
  EXPECT_TRUE(TextKey(nullptr).IsEmpty());
}

}  // namespace
