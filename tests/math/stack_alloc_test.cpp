#include "tests/support/case_names.hpp"
#include "vela/lib/vela_math/rev/stack_alloc.hpp"

#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

using vela::math::stack_alloc;
// Sizes are mostly written as multiples of this, but the literals 200000 and 300000 rely on its
// value of 65536 bytes: 300000 must exceed twice the first block. Check them again if the constant
// changes.
constexpr std::size_t first = stack_alloc::initial_block_size;

struct growth_case {
  const char* what;
  // Bytes asked for, in order, from a fresh arena. They are multiples of 8.
  std::vector<std::size_t> requests;
  std::vector<std::size_t> expected_block_sizes;
  // Index of the block in use after the last request, counted from 0.
  std::size_t expected_current_block;
};

class StackAllocGrowth : public ::testing::TestWithParam<growth_case> {};

TEST_P(StackAllocGrowth, ObtainsBlocksOfTheExpectedSizes) {
  const growth_case& c = GetParam();
  stack_alloc arena;
  for (std::size_t len : c.requests) {
    char* p = static_cast<char*>(arena.alloc(len));
    // Every allocation lies wholly inside the current block.
    ASSERT_GE(p, arena.block_begin(arena.current_block_index()));
    // Equality is allowed because a block made to the exact size of a large request is filled to
    // its last byte.
    ASSERT_LE(p + len, arena.end_of_current_block());
  }
  // Fatal on a mismatch, so that the loop below does not index a block that does not exist.
  ASSERT_EQ(arena.block_count(), c.expected_block_sizes.size()) << c.what;
  for (std::size_t i = 0; i < c.expected_block_sizes.size(); ++i) {
    EXPECT_EQ(arena.block_size(i), c.expected_block_sizes[i]) << c.what;
  }
  EXPECT_EQ(arena.current_block_index(), c.expected_current_block) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StackAllocGrowth,
    ::testing::Values(
        growth_case{"ending one word short of the end stays",
                    {first - 8},
                    {first},
                    0},
        growth_case{"ending exactly at the end moves on",
                    {first - 8, 8},
                    {first, 2 * first},
                    1},
        growth_case{"whole first block in one request moves on",
                    {first},
                    {first, 2 * first},
                    1},
        growth_case{"small requests double each new block",
                    {first - 8, first * 2 - 8, first * 4 - 8, 8},
                    {first, 2 * first, 4 * first, 8 * first},
                    3},
        growth_case{"larger than twice the last block gets exactly its size",
                    {300000},
                    {first, 300000},
                    1},
        growth_case{"a block filled to its end is left on the next request",
                    {300000, 8, 300000},
                    {first, 300000, 600000},
                    2}),
    [](const auto& info) { return test_support::case_name(info.param.what); });

// Neighbouring requests touch, with no header or padding between them, so arrays allocated in one
// go can be laid out and measured by size alone.
TEST(StackAlloc, AllocationsAreContiguousWithinABlock) {
  stack_alloc arena;
  char* a = static_cast<char*>(arena.alloc(24));
  char* b = static_cast<char*>(arena.alloc(40));
  EXPECT_EQ(b, a + 24);
  EXPECT_EQ(arena.position(), b + 40);
}

TEST(StackAlloc, RecoveryReusesBlocksAndSkipsTooSmallOnes) {
  stack_alloc arena;
  arena.alloc(first);       // block 1: 131072
  arena.alloc(2 * first);   // block 2: 262144
  ASSERT_EQ(arena.block_count(), 3u);
  // Addresses are kept to show that after recovery the same memory is handed out again, not a new
  // block of the same size.
  const char* block0 = arena.block_begin(0);
  const char* block2 = arena.block_begin(2);

  arena.recover_all();
  EXPECT_EQ(arena.current_block_index(), 0u);
  EXPECT_EQ(arena.position(), block0);
  EXPECT_EQ(arena.end_of_current_block(), block0 + first);

  // Too large for blocks 0 and 1: lands at the start of block 2, which was
  // kept, and no memory is obtained.
  char* p = static_cast<char*>(arena.alloc(200000));
  EXPECT_EQ(p, block2);
  EXPECT_EQ(arena.current_block_index(), 2u);
  EXPECT_EQ(arena.block_count(), 3u);

  // Block 1 stays idle: filling block 2 to its end moves to a new block.
  arena.alloc(4 * first - 200000);
  EXPECT_EQ(arena.current_block_index(), 3u);
  EXPECT_EQ(arena.block_size(3), 8 * first);
}

TEST(StackAlloc, NewBlockDoublesTheLastBlockNotTheOneJustLeft) {
  stack_alloc arena;
  arena.alloc(first);  // block 1: 2 * first
  arena.recover_all();
  // Stays in block 0 and leaves one word free, so the next request has to move on from there.
  arena.alloc(first - 8);
  // Leaves block 0, passes over block 1 (too small) and appends a block of
  // twice block 1, not twice block 0 (which would be smaller than the
  // request and so give exactly 200000).
  arena.alloc(200000);
  ASSERT_EQ(arena.block_count(), 3u);
  EXPECT_EQ(arena.block_size(2), 4 * first);
  EXPECT_EQ(arena.current_block_index(), 2u);
}

// Block 0 exists from construction, so recovery needs no earlier allocation and must not release
// it.
TEST(StackAlloc, RecoverAllOnAFreshArenaKeepsBlockZero) {
  stack_alloc arena;
  const char* start = arena.position();
  arena.recover_all();
  EXPECT_EQ(arena.position(), start);
  EXPECT_EQ(arena.current_block_index(), 0u);
  EXPECT_EQ(arena.block_count(), 1u);
}

TEST(StackAlloc, NestedRecoveryRestoresThePositionAcrossBlocks) {
  stack_alloc arena;
  // Moves off the start of the block, so that restoring the position differs from merely
  // restarting block 0.
  arena.alloc(100 * 8);
  const char* saved = arena.position();
  arena.start_nested();
  arena.alloc(first);  // spills into a new block
  ASSERT_EQ(arena.current_block_index(), 1u);
  arena.recover_nested();
  EXPECT_EQ(arena.current_block_index(), 0u);
  EXPECT_EQ(arena.position(), saved);
  // The end pointer has to go back together with the position; otherwise later requests would be
  // measured against the end of another block.
  EXPECT_EQ(arena.end_of_current_block(), arena.block_begin(0) + first);
  EXPECT_EQ(arena.nesting_depth(), 0u);
  // The block the scope added is kept for reuse.
  EXPECT_EQ(arena.block_count(), 2u);
}

// Three ints take 12 bytes, and 12 % 8 = 4, so without rounding up to 16 the double would be
// misaligned.
TEST(StackAlloc, ArraysOfNarrowTypesKeepLaterAllocationsAligned) {
  stack_alloc arena;
  arena.alloc_array<int>(3);
  double* d = arena.alloc_array<double>(1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 8, 0u);
}

// 2^61 doubles of 8 bytes are 2^64 bytes, which wraps to 0 in a 64-bit size. Unchecked, the
// request would look like an empty one and succeed, so the count must be tested before
// multiplying.
TEST(StackAlloc, ImpossibleArrayCountThrowsBadAlloc) {
  stack_alloc arena;
  const char* before = arena.position();
  EXPECT_THROW(arena.alloc_array<double>(std::size_t(1) << 61),
               std::bad_alloc);
  EXPECT_EQ(arena.position(), before);
}

}  // namespace
