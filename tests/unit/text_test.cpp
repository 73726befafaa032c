#include "text.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Text, FoldingChangesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLowered("AbZ@[`{09\xc9\xe9"), "abz@[`{09\xc9\xe9");
  EXPECT_EQ(AsciiUppered("aBz@[`{09\xc9\xe9"), "ABZ@[`{09\xc9\xe9");
}

TEST(Text, TrimmingRemovesEveryByteUpTo32) {
  EXPECT_EQ(Trimmed(std::string_view("\x01\t \r\n a b \x1f\x20", 11)), "a b");
  EXPECT_EQ(Trimmed(" \xa0x\xa0 "), "\xa0x\xa0");
  EXPECT_EQ(Trimmed("   "), "");
  EXPECT_EQ(Trimmed(std::string_view("\0a\0", 3)), "a");
}

TEST(Text, TrailingBackslashAddedOnce) {
  EXPECT_EQ(WithTrailingBackslash("D:\\Roms"), "D:\\Roms\\");
  EXPECT_EQ(WithTrailingBackslash("D:\\Roms\\"), "D:\\Roms\\");
  EXPECT_EQ(WithTrailingBackslash("roms/"), "roms/\\");
}

}  // namespace
}  // namespace zv
