/*
 * Checks four low-level helpers: aligned allocation, overflow-checked sizes, a seeded number
 * generator and a sorted directory listing. The tests share no state, so their order does not
 * matter. Only the listing test touches the disk, in a temporary folder of its own.
 */
#include "common/aligned_buffer.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/checked_size.h"
#include "common/directory_listing.h"
#include "common/generator.h"

TEST(AlignedBuffer, AddressIsAMultipleOf32AndDistanceIsStoredBeforeIt) {
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{1000}, std::size_t{16444}}) {
    auto* p = static_cast<unsigned char*>(alignedAllocate(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
    // An address that is already a multiple of 32 still moves on by a full 32 to leave room for
    // this byte, so the range is 1 to 32, never 0.
    EXPECT_GE(p[-1], 1);
    EXPECT_LE(p[-1], 32);
    std::memset(p, 0xAB, n);  // the whole block is usable (ASan checks the bounds)
    alignedRelease(p);
  }
  alignedRelease(nullptr);
}

TEST(AlignedBuffer, ImpossibleSizeGivesNothing) {
  EXPECT_EQ(alignedAllocate(SIZE_MAX), nullptr);
  // Room for the alignment would wrap: SIZE_MAX - 31 plus 32 is 0.
  EXPECT_EQ(alignedAllocate(SIZE_MAX - 31), nullptr);
}

TEST(CheckedSize, RefusesOverflowNegativeAndOversizedPictures) {
  // The 7 shows that a refused multiplication leaves the result untouched.
  std::size_t out = 7;
  EXPECT_FALSE(checkedMultiply(SIZE_MAX / 2 + 1, 2, &out));
  EXPECT_EQ(out, 7u);
  EXPECT_TRUE(pictureBytes(3, 2, &out));
  EXPECT_EQ(out, 24u);
  EXPECT_TRUE(pictureBytes(0, 5, &out));
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(pictureBytes(-1, 5, &out));
  EXPECT_FALSE(pictureBytes(5, -1, &out));
  EXPECT_FALSE(pictureBytes(kMaxPictureDimension + 1, 1, &out));
  EXPECT_FALSE(pictureBytes(kMaxPictureDimension, kMaxPictureDimension, &out));
}

TEST(Generator, MatchesTheClassicLinearCongruentialSequence) {
  Generator g;
  g.seed(1);
  // The first draws of the classic runtime's rand() after srand(1).
  EXPECT_EQ(g.next(), 41);
  EXPECT_EQ(g.next(), 18467);
  EXPECT_EQ(g.next(), 6334);
  EXPECT_EQ(g.next(), 26500);
  g.seed(0);
  EXPECT_EQ(g.next(), 38);
}

TEST(DirectoryListing, DotEntriesFirstThenBytewiseOrder) {
  char pattern[] = "/tmp/quiltora-list-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  for (const char* name : {"b.bmp", "A.jpg", "!x", "a.bmp", "\xc3\xa9.jpg"}) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::vector<std::string> names;
  ASSERT_TRUE(listDirectory(dir, names));
  // The dot entries lead by a rule of their own, since '!' (0x21) is below '.' (0x2e); 0xc3 comes
  // last only when bytes compare as unsigned.
  const std::vector<std::string> expected = {".", "..", "!x", "A.jpg", "a.bmp", "b.bmp", "\xc3\xa9.jpg"};
  EXPECT_EQ(names, expected);
  // Starts at 2 to pass over the dot entries; rmdir needs the folder empty.
  for (std::size_t i = 2; i < names.size(); ++i) std::remove((dir + "/" + names[i]).c_str());
  rmdir(dir.c_str());
  EXPECT_FALSE(listDirectory(dir, names));
}
