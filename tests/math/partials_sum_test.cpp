/*
 * Checks the two building blocks by which a function puts its own derivatives on the tape: a sum
 * recorded as a single node, and a propagator that holds one block of partials per operand. The
 * propagator is used in a fixed order: construct it from the operands, fill in the partials, then
 * call build, which records the result and the callbacks. The tests count nodes with tape
 * snapshots and then run the callbacks to see the adjoints arrive.
 */
#include "tape_state.hpp"
#include "vela/lib/vela_math/math.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace vela::math;
using vela::math::test::tape_state;
using var_vector = Eigen::Matrix<var, Eigen::Dynamic, 1>;

class PartialsAndSum : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_tape(); }
  void TearDown() override { test::reset_tape(); }
};

var_vector leaves(std::initializer_list<double> values) {
  var_vector v(static_cast<Eigen::Index>(values.size()));
  Eigen::Index i = 0;
  for (double x : values) {
    v(i++) = var(x);
  }
  return v;
}

// An empty sum is a leaf of value 0 on the no-chain stack. It has no operands to pass an adjoint
// to, so a place on the chain stack would be wasted work in each sweep.
TEST_F(PartialsAndSum, SumOfEmptyListIsAConstantTheSweepNeverVisits) {
  std::vector<var, arena_allocator<var>> terms;
  const tape_state before = tape_state::now();
  var s = sum(terms);
  EXPECT_EQ(s.val(), 0.0);
  EXPECT_EQ(tape_state::now().chain, before.chain);
  EXPECT_EQ(tape_state::now().no_chain, before.no_chain + 1);
}

TEST_F(PartialsAndSum, SumOfOneElementIsANewNodePassingTheAdjointThrough) {
  std::vector<var, arena_allocator<var>> terms{var(4.25)};
  var s = sum(terms);
  EXPECT_NE(s.vi_, terms[0].vi_);
  EXPECT_EQ(s.val(), 4.25);
  // The adjoint is set by hand and this one node is run, because a sweep would seed it with 1. A
  // value of 3 tells passing the adjoint on from adding a constant 1.
  s.adj() = 3.0;
  s.vi_->chain();
  EXPECT_EQ(terms[0].adj(), 3.0);
}

TEST_F(PartialsAndSum, SumAddsLeftToRightAndSpreadsItsAdjointToEveryTerm) {
  // 1e16 + 1 + 1 loses both ones when added left to right; a reordered sum
  // (1 + 1 + 1e16) would keep them.
  std::vector<var, arena_allocator<var>> terms{var(1e16), var(1.0), var(1.0)};
  var s = sum(terms);
  // Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie that rounds back to 1e16, twice over. The
  // terms lost from the value still get an adjoint of 1 below.
  EXPECT_EQ(s.val(), 1e16);
  reverse_sweep(s);
  for (const var& t : terms) {
    EXPECT_EQ(t.adj(), 1.0);
  }
}

TEST_F(PartialsAndSum, BuildRecordsOneResultAndOneCallbackPerOperand) {
  var_vector y = leaves({1.0, 2.0, 3.0});
  Eigen::VectorXd mu = Eigen::VectorXd::Constant(3, 7.0);
  Eigen::MatrixXd sigma = Eigen::MatrixXd::Identity(3, 3);
  const tape_state before = tape_state::now();

  auto ops = internal::make_partials_propagator(y, mu, sigma);
  // Edges are numbered by operand position, so this one belongs to y. The edges of mu and sigma
  // are left alone.
  ops.edge<0>().partials_ << 0.5, -1.0, 2.0;
  var result = ops.build(10.0);

  const tape_state after = tape_state::now();
  EXPECT_EQ(after.no_chain, before.no_chain + 1);
  EXPECT_EQ(after.chain, before.chain + 3);
  EXPECT_EQ(result.val(), 10.0);

  result.adj() = 2.0;  // as if a later node had passed 2 down
  auto& chain = ChainableStack::instance_->chain_stack;
  // Walks the callbacks recorded since the snapshot, newest first like a sweep, but without
  // seeding the result with 1. Counting down with i - 1 as the index keeps the unsigned counter
  // from wrapping when the stack was empty before.
  for (std::size_t i = chain.size(); i > before.chain; --i) {
    chain[i - 1]->chain();
  }
  // Each adjoint is the result's adjoint times the partial: 2 * 0.5 = 1, 2 * -1 = -2 and 2 * 2 =
  // 4.
  EXPECT_EQ(y(0).adj(), 1.0);
  EXPECT_EQ(y(1).adj(), -2.0);
  EXPECT_EQ(y(2).adj(), 4.0);
  EXPECT_EQ(mu, Eigen::VectorXd::Constant(3, 7.0));
}

TEST_F(PartialsAndSum, PartialsStartAtZeroAndSurviveTheOperandContainer) {
  var_vector* y = new var_vector(leaves({1.0, 2.0}));
  // Copies the variables, not the nodes, so the adjoints can still be read here once the original
  // container is gone.
  var_vector kept = *y;
  auto ops = internal::make_partials_propagator(Eigen::VectorXd::Zero(2).eval(),
                                                *y);
  EXPECT_EQ(ops.edge<1>().partials_, Eigen::VectorXd::Zero(2));
  ops.edge<1>().partials_ << 3.0, 4.0;
  var result = ops.build(0.0);
  delete y;  // the closures hold their own copy of the node pointers
  reverse_sweep(result);
  EXPECT_EQ(kept(0).adj(), 3.0);
  EXPECT_EQ(kept(1).adj(), 4.0);
}

TEST_F(PartialsAndSum, EmptyDifferentiableOperandRecordsNoWorkButStillBuilds) {
  var_vector y(0);
  Eigen::VectorXd mu(0);
  const tape_state before = tape_state::now();
  auto ops = internal::make_partials_propagator(y, mu);
  var result = ops.build(1.5);
  // Both operands still get a callback, the empty differentiable one included, so the count
  // depends on the number of operands and not on their sizes.
  EXPECT_EQ(tape_state::now().chain, before.chain + 2);
  EXPECT_EQ(tape_state::now().no_chain, before.no_chain + 1);
  reverse_sweep(result);
  EXPECT_EQ(result.val(), 1.5);
}

}  // namespace
