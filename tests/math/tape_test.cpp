/*
 * Checks the life of the global tape: where nodes are recorded, which of them a reverse sweep
 * visits and in what order, and what recovery undoes. Leaves go on a stack the sweep does not run,
 * callbacks go on the chain stack, and owned heap objects are listed on a third. A nested scope
 * marks the present sizes, and recovering it returns to those marks without touching older nodes.
 * Most tests compare snapshots taken around an action, and the fixture resets the tape between
 * tests.
 */
#include "tape_state.hpp"
#include "vela/lib/vela_math/rev.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vela::math;
using vela::math::test::tape_state;

// TearDown also closes scopes that a test leaves open on purpose or by an early return from a
// fatal assertion.
class Tape : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_tape(); }
  void TearDown() override { test::reset_tape(); }
};

// A node that counts how often the sweep reaches it.
void record_counting_node(int& count) {
  // The closure keeps just this pointer, so the counter must live until the last sweep that can
  // reach the node.
  int* counter = &count;
  reverse_pass_callback([counter] { ++*counter; });
}

// Owned object that reports its destruction into a log.
struct logged_alloc : chainable_alloc {
  // The string is not owned and must outlive the recovery that deletes this object.
  std::string* log;
  char tag;
  logged_alloc(std::string* l, char t) : log(l), tag(t) {}
  ~logged_alloc() override { log->push_back(tag); }
};

TEST_F(Tape, LeafFromDoubleGoesOnNoChainStackWithZeroAdjoint) {
  const tape_state before = tape_state::now();
  var x(2.5);
  EXPECT_EQ(x.val(), 2.5);
  EXPECT_EQ(x.adj(), 0.0);
  const tape_state after = tape_state::now();
  EXPECT_EQ(after.no_chain, before.no_chain + 1);
  EXPECT_EQ(after.chain, before.chain);
  EXPECT_EQ(ChainableStack::instance_->no_chain_stack.back(), x.vi_);
  // A leaf takes exactly the size of its node from the arena, with no bookkeeping beside it.
  EXPECT_EQ(after.position, before.position + sizeof(vari_value<double>));
}

TEST_F(Tape, LeafBlockIsLeavesMadeOneByOneInOneAllocation) {
  // On an arena that already holds a node, and in sizes that end inside
  // the first block and past it.
  var before_block(1.0);
  // The loop does not recover between sizes, so blocks of leaves pile up behind earlier ones. Size
  // 0 must record nothing, and 4000 leaves of 24 bytes need 96000 bytes, more than the first block
  // holds.
  for (std::size_t n : {0u, 1u, 5u, 4000u}) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = 0.5 * i - 3.0;
    const tape_state before = tape_state::now();
    vari_value<double>* leaves = internal::make_leaf_block(values.data(), n);
    const tape_state after = tape_state::now();
    const auto& stack = ChainableStack::instance_->no_chain_stack;
    // Fatal on a mismatch, because the loop below indexes the stack by this count.
    ASSERT_EQ(after.no_chain, before.no_chain + n) << n;
    EXPECT_EQ(after.chain, before.chain);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(leaves[i].val_, values[i]);
      EXPECT_EQ(leaves[i].adj_, 0.0);
      // The stack must list the leaves in array order, just as if they had been made one at a
      // time.
      EXPECT_EQ(stack[before.no_chain + i], &leaves[i]) << n << " " << i;
    }
  }
  EXPECT_EQ(before_block.val(), 1.0);
}

// Each recovery function is called at the wrong level: the nested one with no scope open, the full
// one inside a scope. The check must come before any change, so the snapshots have to match after
// the throw.
TEST_F(Tape, RecoveryOutsideItsLevelThrowsAndChangesNothing) {
  var a(1.0);
  {
    const tape_state before = tape_state::now();
    try {
      recover_memory_nested();
      FAIL() << "expected std::logic_error";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(),
                   "empty_nested() must be false before calling "
                   "recover_memory_nested()");
    }
    EXPECT_EQ(tape_state::now(), before);
  }
  // This scope is left open at the end of the test and closed by the fixture.
  start_nested();
  var b(2.0);
  {
    const tape_state before = tape_state::now();
    try {
      recover_memory();
      FAIL() << "expected std::logic_error";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(),
                   "empty_nested() must be true before calling "
                   "recover_memory()");
    }
    EXPECT_EQ(tape_state::now(), before);
  }
}

TEST_F(Tape, RecoverMemoryEmptiesStacksAndRestartsAtBlockZero) {
  for (int i = 0; i < 5000; ++i) {  // 5000 * 24 bytes spill past block 0
    var v(static_cast<double>(i));
  }
  int count = 0;
  record_counting_node(count);
  ASSERT_GT(ChainableStack::instance_->arena.current_block_index(), 0u);
  // Recovery must keep this number of blocks, and the same load run again must fit in them, so
  // repeated gradient evaluations stop obtaining memory.
  const std::size_t blocks = ChainableStack::instance_->arena.block_count();

  recover_memory();
  const auto& tape = *ChainableStack::instance_;
  EXPECT_TRUE(tape.chain_stack.empty());
  EXPECT_TRUE(tape.no_chain_stack.empty());
  EXPECT_EQ(tape.arena.current_block_index(), 0u);
  EXPECT_EQ(tape.arena.position(), tape.arena.block_begin(0));
  EXPECT_EQ(tape.arena.block_count(), blocks);

  // Doing the same again needs no new block.
  for (int i = 0; i < 5000; ++i) {
    var v(static_cast<double>(i));
  }
  EXPECT_EQ(tape.arena.block_count(), blocks);
}

TEST_F(Tape, EmptyScopeLeavesTapeExactlyAsBefore) {
  var a(1.0);
  int count = 0;
  record_counting_node(count);
  const tape_state before = tape_state::now();
  start_nested();
  EXPECT_FALSE(empty_nested());
  recover_memory_nested();
  EXPECT_TRUE(empty_nested());
  // The whole snapshot can be compared, block count included, because nothing was allocated inside
  // the scope.
  EXPECT_EQ(tape_state::now(), before);
}

TEST_F(Tape, InnerRecoveryKeepsOuterScopeAndOuterRecoveryRestoresAll) {
  var top(1.0);
  const tape_state at_top = tape_state::now();
  start_nested();
  var outer(2.0);
  int outer_count = 0;
  record_counting_node(outer_count);
  // Taken inside the outer scope and after its nodes, so it is the state the inner recovery has to
  // return to.
  const tape_state in_outer = tape_state::now();

  start_nested();
  for (int i = 0; i < 4000; ++i) {  // spill into another block
    var v(static_cast<double>(i));
  }
  int inner_count = 0;
  record_counting_node(inner_count);
  recover_memory_nested();
  // Fields are compared one by one because the inner scope added a block that recovery keeps, so
  // whole snapshots would differ.
  EXPECT_EQ(tape_state::now().chain, in_outer.chain);
  EXPECT_EQ(tape_state::now().no_chain, in_outer.no_chain);
  EXPECT_EQ(tape_state::now().position, in_outer.position);
  EXPECT_EQ(tape_state::now().block, in_outer.block);
  EXPECT_EQ(outer.val(), 2.0);

  recover_memory_nested();
  tape_state after = tape_state::now();
  // Blocks the scopes added stay for reuse; everything else is as before.
  after.block_count = at_top.block_count;
  EXPECT_EQ(after, at_top);
  EXPECT_EQ(top.val(), 1.0);
}

TEST_F(Tape, NestedSweepNeverReachesNodesMadeBeforeTheScope) {
  int before_scope = 0;
  record_counting_node(before_scope);
  start_nested();
  int in_scope = 0;
  record_counting_node(in_scope);
  var root(3.0);
  // Both callbacks are on the same chain stack; the sweep must stop at the size marked by
  // start_nested. The root starts with an adjoint of 1.
  reverse_sweep(root);
  EXPECT_EQ(in_scope, 1);
  EXPECT_EQ(before_scope, 0);
  EXPECT_EQ(root.adj(), 1.0);
  recover_memory_nested();

  // At top level the sweep visits the whole chain stack.
  var top_root(1.0);
  reverse_sweep(top_root);
  // A count of exactly 1 also confirms that the nested sweep had not run this node. The scope's
  // own callback was dropped by the recovery.
  EXPECT_EQ(before_scope, 1);
}

TEST_F(Tape, SweepRunsChainStackNewestFirst) {
  std::string order;
  std::string* log = &order;
  reverse_pass_callback([log] { log->push_back('a'); });
  reverse_pass_callback([log] { log->push_back('b'); });
  reverse_pass_callback([log] { log->push_back('c'); });
  // The root is a leaf off the chain stack and none of the callbacks depend on it. They run all
  // the same, since the sweep goes by stack order and not by dependency; newest first means a node
  // has received its full adjoint before it passes it on.
  reverse_sweep(var(0.0));
  EXPECT_EQ(order, "cba");
}

TEST_F(Tape, RecoveriesDeleteOwnedObjectsInOrder) {
  std::string log;
  // There is no matching delete: constructing the object registers it with the tape, which deletes
  // it on recovery.
  new logged_alloc(&log, 'a');
  start_nested();
  new logged_alloc(&log, 'b');
  new logged_alloc(&log, 'c');
  recover_memory_nested();
  // Objects are deleted in the order they were made, unlike the sweep, and 'a' survives because it
  // predates the scope. The full recovery then deletes 'a' and 'd', giving "bcad".
  EXPECT_EQ(log, "bc");
  EXPECT_EQ(ChainableStack::instance_->alloc_stack.size(), 1u);
  new logged_alloc(&log, 'd');
  recover_memory();
  EXPECT_EQ(log, "bcad");
  EXPECT_TRUE(ChainableStack::instance_->alloc_stack.empty());
}

TEST_F(Tape, ArenaAllocatorContainersLiveInTheArena) {
  const char* before = ChainableStack::instance_->arena.position();
  std::vector<var, arena_allocator<var>> terms;
  // Reserving up front makes one allocation of 128 elements, so the arena must advance by exactly
  // that many bytes. Growing step by step would leave the outgrown buffers behind in the arena as
  // well.
  terms.reserve(128);
  EXPECT_GE(reinterpret_cast<const char*>(terms.data()), before);
  EXPECT_EQ(ChainableStack::instance_->arena.position(),
            before + 128 * sizeof(var));
}

}  // namespace
