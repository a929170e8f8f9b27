#include "vela/lib/vela_math/rev.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace vela::math;

// Sets the process's tape aside so that holders can be made and destroyed
// as at start-up and exit, and puts it back afterwards.
class TapeHolders : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ChainableStack::instance_;
    ChainableStack::instance_ = nullptr;
  }
  void TearDown() override {
    if (ChainableStack::instance_ != nullptr
        && ChainableStack::instance_ != saved_) {
      delete ChainableStack::instance_;
    }
    ChainableStack::instance_ = saved_;
  }
  ChainableStack::AutodiffStackStorage* saved_ = nullptr;
};

TEST_F(TapeHolders, FirstObserverCreatesTheTapeAndTheSecondSharesIt) {
  auto first = std::make_unique<ad_tape_observer>();
  auto* tape = ChainableStack::instance_;
  ASSERT_NE(tape, nullptr);
  EXPECT_EQ(tape->arena.block_count(), 1u);
  EXPECT_EQ(tape->arena.block_size(0), stack_alloc::initial_block_size);
  EXPECT_TRUE(tape->chain_stack.empty());

  auto second = std::make_unique<ad_tape_observer>();
  EXPECT_EQ(ChainableStack::instance_, tape);

  // Destroying the sharing observer leaves the tape usable...
  second.reset();
  ASSERT_EQ(ChainableStack::instance_, tape);
  var still_usable(1.0);
  EXPECT_EQ(still_usable.val(), 1.0);

  // ...destroying the owner frees it.
  first.reset();
  EXPECT_EQ(ChainableStack::instance_, nullptr);
}

TEST_F(TapeHolders, RepeatedEntryKeepsTheOneHolderAndExitRemovesIt) {
  ad_tape_observer observer;
  auto* tape = ChainableStack::instance_;
  observer.on_scheduler_entry(false);
  EXPECT_EQ(ChainableStack::instance_, tape);
  // One exit suffices to remove the thread's single (owning) holder.
  observer.on_scheduler_exit(false);
  EXPECT_EQ(ChainableStack::instance_, nullptr);
  observer.on_scheduler_exit(false);  // no holder left: nothing happens
}

TEST_F(TapeHolders, AHolderMadeAfterTheOwnerIsGoneCreatesAFreshTape) {
  auto sharing_first = std::make_unique<ad_tape_observer>();
  auto sharing_second = std::make_unique<ad_tape_observer>();
  sharing_first.reset();  // the owner goes first
  ASSERT_EQ(ChainableStack::instance_, nullptr);

  // Re-entering the thread into the surviving observer makes it a holder
  // again; it finds no tape, so it creates one and owns it.
  sharing_second->on_scheduler_exit(false);
  sharing_second->on_scheduler_entry(false);
  ASSERT_NE(ChainableStack::instance_, nullptr);
  sharing_second.reset();
  EXPECT_EQ(ChainableStack::instance_, nullptr);
}

TEST(ThreadPool, InitIsIdempotentAndCapsToOneThread) {
  tbb::task_arena& a = init_threadpool_tbb();
  tbb::task_arena& b = init_threadpool_tbb(8);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.max_concurrency(), 1);
}

}  // namespace
