// The fused passes of the leapfrog step and the tree against the separate
// assignments they replace, bit for bit: the samplers' draws depend on
// every rounding being the same. Element-wise results are compared with
// Eigen's element-wise expressions, and every sum with the passes' own
// order of addition, written out below as a plain loop. Sizes cover the
// empty vector, each remainder of the pairs and blocks of four, and a long
// vector.

#include "vela/mcmc/fused_passes.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace fused = vela::mcmc::internal;

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
  if (a.size() != b.size()) return false;
  for (Eigen::Index i = 0; i < a.size(); ++i)
    if (!same_bits(a(i), b(i))) return false;
  return true;
}

// Values over many magnitudes, so that sums and products round (and a
// change of the order of a sum changes its bits), with negative zeros
// mixed in.
Eigen::VectorXd values(boost::random::mixmax& rng, Eigen::Index n) {
  boost::random::normal_distribution<> normal;
  Eigen::VectorXd v(n);
  for (Eigen::Index i = 0; i < n; ++i)
    v(i) = (i % 7 == 3) ? -0.0 : normal(rng) * std::exp(4 * normal(rng));
  return v;
}

// The sum of t_0 .. t_{n-1} in the passes' order: four chains over the
// whole blocks of four (chain j the terms with i % 4 == j, left to right),
// then c_0 + c_2 and c_1 + c_3, a pair left after the blocks added to
// these (or standing for them when there is no whole block), those two
// added, and last an odd element. One term is its own sum; no terms sum
// to +0.
double ordered_sum(const std::vector<double>& t) {
  const std::size_t n = t.size();
  if (n == 0) return 0;
  if (n == 1) return t[0];
  const std::size_t blocks = n / 4;
  double x0 = t[0], x1 = t[1];
  if (blocks > 0) {
    double c[4] = {t[0], t[1], t[2], t[3]};
    for (std::size_t b = 1; b < blocks; ++b)
      for (std::size_t j = 0; j < 4; ++j) c[j] = c[j] + t[4 * b + j];
    x0 = c[0] + c[2];
    x1 = c[1] + c[3];
    if (n % 4 >= 2) {
      x0 = x0 + t[4 * blocks];
      x1 = x1 + t[4 * blocks + 1];
    }
  }
  double s = x0 + x1;
  if (n % 2 == 1) s = s + t[n - 1];
  return s;
}

// sum_i a_i b_i in the passes' order.
double ordered_dot(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
  std::vector<double> t(static_cast<std::size_t>(a.size()));
  for (Eigen::Index i = 0; i < a.size(); ++i)
    t[static_cast<std::size_t>(i)] = a(i) * b(i);
  return ordered_sum(t);
}

std::vector<Eigen::Index> sizes() {
  std::vector<Eigen::Index> s;
  for (Eigen::Index n = 0; n <= 13; ++n) s.push_back(n);
  s.push_back(1000);
  s.push_back(1001);
  return s;
}

TEST(FusedPasses, KickDriftMatchesTheKickThenTheDrift) {
  boost::random::mixmax rng(0, 1, 3, 1);
  const double h_p = 0.0625 * 1.1, h_q = 0.125 * 1.1;
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd q = values(rng, n), p = values(rng, n),
                          g = values(rng, n), m = values(rng, n).cwiseAbs();
    for (bool diag : {false, true}) {
      Eigen::VectorXd p_ref = p, q_ref = q;
      p_ref -= h_p * g;
      if (diag)
        q_ref += h_q * m.cwiseProduct(p_ref);
      else
        q_ref += h_q * p_ref;
      // Out of place, then in place.
      Eigen::VectorXd q_out(n), p_out(n);
      fused::kick_drift(n, q.data(), p.data(), g.data(),
                        diag ? m.data() : nullptr, q_out.data(), p_out.data(),
                        h_p, h_q);
      EXPECT_TRUE(same_bits(p_out, p_ref)) << n << " " << diag;
      EXPECT_TRUE(same_bits(q_out, q_ref)) << n << " " << diag;
      Eigen::VectorXd q_in = q, p_in = p;
      fused::kick_drift(n, q_in.data(), p_in.data(), g.data(),
                        diag ? m.data() : nullptr, q_in.data(), p_in.data(),
                        h_p, h_q);
      EXPECT_TRUE(same_bits(p_in, p_ref)) << n << " " << diag;
      EXPECT_TRUE(same_bits(q_in, q_ref)) << n << " " << diag;
    }
  }
}

TEST(FusedPasses, VelocityCopyMatchesTheVelocityAndTheCopy) {
  boost::random::mixmax rng(0, 1, 7, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd p = values(rng, n), m = values(rng, n).cwiseAbs();
    Eigen::VectorXd v(n), c(n);
    fused::velocity_copy(n, m.data(), p.data(), v.data(), c.data());
    EXPECT_TRUE(same_bits(v, m.cwiseProduct(p))) << n;
    EXPECT_TRUE(same_bits(c, p)) << n;
    fused::velocity_copy(n, nullptr, p.data(), v.data(), c.data());
    EXPECT_TRUE(same_bits(v, p)) << n;
  }
}

TEST(FusedPasses, NegateKickMatchesTheNegationThenTheKick) {
  boost::random::mixmax rng(0, 1, 4, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd g = values(rng, n), p = values(rng, n);
    Eigen::VectorXd g_ref = g, p_ref = p;
    g_ref = -g_ref;
    p_ref -= 0.0625 * g_ref;
    Eigen::VectorXd g_out = g, p_out = p;
    fused::negate_kick(n, g_out.data(), p_out.data(), 0.0625);
    EXPECT_TRUE(same_bits(g_out, g_ref)) << n;
    EXPECT_TRUE(same_bits(p_out, p_ref)) << n;
  }
}

TEST(FusedPasses, NegateKickSquareSumGivesTheKineticEnergysSum) {
  boost::random::mixmax rng(0, 1, 8, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd g = values(rng, n), p = values(rng, n),
                          m = values(rng, n).cwiseAbs();
    for (bool diag : {false, true}) {
      Eigen::VectorXd g_ref = g, p_ref = p;
      g_ref = -g_ref;
      p_ref -= 0.0625 * g_ref;
      const double s_ref = diag ? ordered_dot(p_ref, m.cwiseProduct(p_ref))
                                : ordered_dot(p_ref, p_ref);
      Eigen::VectorXd g_out = g, p_out = p;
      const double s = fused::negate_kick_square_sum(
          n, g_out.data(), p_out.data(), diag ? m.data() : nullptr, 0.0625);
      EXPECT_TRUE(same_bits(g_out, g_ref)) << n << " " << diag;
      EXPECT_TRUE(same_bits(p_out, p_ref)) << n << " " << diag;
      EXPECT_TRUE(same_bits(s, s_ref)) << n << " " << diag;
    }
  }
}

TEST(FusedPasses, SumAndAddMatchesTheSumThenTheAccumulation) {
  boost::random::mixmax rng(0, 1, 5, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd x = values(rng, n), y = values(rng, n),
                          t0 = values(rng, n);
    for (bool zero : {false, true}) {
      Eigen::VectorXd t_ref = t0;
      if (zero) t_ref.setZero();
      const Eigen::VectorXd s_ref = x + y;
      t_ref += s_ref;
      // With zero set, the pass must not read the stale values in t.
      Eigen::VectorXd s(n), t = t0;
      fused::sum_and_add(n, x.data(), y.data(), s.data(), t.data(), zero);
      EXPECT_TRUE(same_bits(s, s_ref)) << n << " " << zero;
      EXPECT_TRUE(same_bits(t, t_ref)) << n << " " << zero;
    }
  }
}

TEST(FusedPasses, DotPairSumsBothProductsInTheOrder) {
  boost::random::mixmax rng(0, 1, 6, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd a = values(rng, n), b = values(rng, n),
                          r = values(rng, n);
    double da = 1, db = 1;
    fused::dot_pair(n, a.data(), b.data(), r.data(), da, db);
    EXPECT_TRUE(same_bits(da, ordered_dot(a, r))) << n;
    EXPECT_TRUE(same_bits(db, ordered_dot(b, r))) << n;
  }
}

TEST(FusedPasses, KickVelocityMatchesTheKickTheVelocityAndTheEnergysSum) {
  boost::random::mixmax rng(0, 1, 9, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd g = values(rng, n), p = values(rng, n),
                          m = values(rng, n).cwiseAbs();
    for (bool diag : {false, true}) {
      for (bool copy : {false, true}) {
        Eigen::VectorXd g_ref = g, p_ref = p;
        g_ref = -g_ref;
        p_ref -= 0.0625 * g_ref;
        const Eigen::VectorXd v_ref = diag ? m.cwiseProduct(p_ref) : p_ref;
        const double s_ref = ordered_dot(p_ref, v_ref);
        Eigen::VectorXd g_out = g, p_out = p, v(n), c = values(rng, n);
        const Eigen::VectorXd c_before = c;
        const double s = fused::kick_velocity_square_sum(
            n, g_out.data(), p_out.data(), diag ? m.data() : nullptr,
            0.0625, v.data(), copy ? c.data() : nullptr);
        EXPECT_TRUE(same_bits(g_out, g_ref)) << n << " " << diag;
        EXPECT_TRUE(same_bits(p_out, p_ref)) << n << " " << diag;
        EXPECT_TRUE(same_bits(v, v_ref)) << n << " " << diag;
        EXPECT_TRUE(same_bits(c, copy ? p_ref : c_before))
            << n << " " << copy;
        EXPECT_TRUE(same_bits(s, s_ref)) << n << " " << diag;
      }
    }
  }
}

// The second leaf of a two-leaf subtree: the kick, its velocity and copy,
// the subtree's sum added into the running total, and the two products of
// the subtree's U-turn check.
TEST(FusedPasses, KickVelocityPairMatchesTheLeafAndTheSubtreesCheck) {
  boost::random::mixmax rng(0, 1, 10, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd g = values(rng, n), p = values(rng, n),
                          m = values(rng, n).cwiseAbs(), p1 = values(rng, n),
                          v1 = values(rng, n), t0 = values(rng, n);
    for (bool diag : {false, true}) {
      for (bool zero : {false, true}) {
        Eigen::VectorXd g_ref = g, p_ref = p;
        g_ref = -g_ref;
        p_ref -= 0.0625 * g_ref;
        const Eigen::VectorXd v_ref = diag ? m.cwiseProduct(p_ref) : p_ref;
        const Eigen::VectorXd s_ref = p1 + p_ref;
        Eigen::VectorXd t_ref = t0;
        if (zero) t_ref.setZero();
        t_ref += s_ref;
        Eigen::VectorXd g_out = g, p_out = p, v(n), c(n), t = t0;
        double d[3];
        fused::kick_velocity_pair(n, g_out.data(), p_out.data(),
                                  diag ? m.data() : nullptr, 0.0625, v.data(),
                                  c.data(), p1.data(), v1.data(), t.data(),
                                  zero, d);
        EXPECT_TRUE(same_bits(g_out, g_ref)) << n;
        EXPECT_TRUE(same_bits(p_out, p_ref)) << n;
        EXPECT_TRUE(same_bits(v, v_ref)) << n;
        EXPECT_TRUE(same_bits(c, p_ref)) << n;
        EXPECT_TRUE(same_bits(t, t_ref)) << n << " " << zero;
        EXPECT_TRUE(same_bits(d[0], ordered_dot(p_ref, v_ref))) << n;
        EXPECT_TRUE(same_bits(d[1], ordered_dot(v_ref, s_ref))) << n;
        EXPECT_TRUE(same_bits(d[2], ordered_dot(v1, s_ref))) << n;
      }
    }
  }
}

// The merge of two pieces of a trajectory: the merged sum stored, added or
// added to zero, and the six products of the three U-turn checks.
TEST(FusedPasses, MergeCriteriaMatchesTheSumsAndTheThreeChecks) {
  boost::random::mixmax rng(0, 1, 11, 1);
  using fused::sum_into;
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd r1 = values(rng, n), r2 = values(rng, n),
                          e1 = values(rng, n), e2 = values(rng, n),
                          vb = values(rng, n), ve = values(rng, n),
                          vfb = values(rng, n), vie = values(rng, n),
                          t0 = values(rng, n);
    for (sum_into mode :
         {sum_into::store, sum_into::add, sum_into::add_to_zero}) {
      const Eigen::VectorXd s = r1 + r2;
      Eigen::VectorXd t_ref = t0;
      if (mode == sum_into::store) t_ref = s;
      if (mode == sum_into::add) t_ref += s;
      if (mode == sum_into::add_to_zero) {
        t_ref.setZero();
        t_ref += s;
      }
      const Eigen::VectorXd x1 = r1 + e1, x2 = r2 + e2;
      Eigen::VectorXd t = t0;
      double d[6];
      fused::merge_criteria(n, r1.data(), r2.data(), e1.data(), e2.data(),
                            vb.data(), ve.data(), vfb.data(), vie.data(),
                            t.data(), mode, d);
      const int k = static_cast<int>(mode);
      EXPECT_TRUE(same_bits(t, t_ref)) << n << " " << k;
      EXPECT_TRUE(same_bits(d[0], ordered_dot(ve, s))) << n;
      EXPECT_TRUE(same_bits(d[1], ordered_dot(vb, s))) << n;
      EXPECT_TRUE(same_bits(d[2], ordered_dot(vfb, x1))) << n;
      EXPECT_TRUE(same_bits(d[3], ordered_dot(vb, x1))) << n;
      EXPECT_TRUE(same_bits(d[4], ordered_dot(ve, x2))) << n;
      EXPECT_TRUE(same_bits(d[5], ordered_dot(vie, x2))) << n;
    }
    // The merged sum may replace either half's sum in place.
    for (bool into_first : {true, false}) {
      const Eigen::VectorXd s = r1 + r2, x1 = r1 + e1, x2 = r2 + e2;
      Eigen::VectorXd a = r1, b = r2;
      double* total = into_first ? a.data() : b.data();
      double d[6];
      fused::merge_criteria(n, a.data(), b.data(), e1.data(), e2.data(),
                            vb.data(), ve.data(), vfb.data(), vie.data(),
                            total, sum_into::store, d);
      EXPECT_TRUE(same_bits(into_first ? a : b, s)) << n << " " << into_first;
      EXPECT_TRUE(same_bits(d[0], ordered_dot(ve, s))) << n;
      EXPECT_TRUE(same_bits(d[2], ordered_dot(vfb, x1))) << n;
      EXPECT_TRUE(same_bits(d[5], ordered_dot(vie, x2))) << n;
    }
  }
}

TEST(FusedPasses, StartCopiesMatchTheVelocityTheCopiesAndTheEnergysSum) {
  boost::random::mixmax rng(0, 1, 12, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd p = values(rng, n), m = values(rng, n).cwiseAbs();
    for (bool diag : {false, true}) {
      const Eigen::VectorXd v_ref = diag ? m.cwiseProduct(p) : p;
      Eigen::VectorXd v1(n), v2(n), c1(n), c2(n), c3(n);
      const double s = fused::velocity_copies_square_sum(
          n, p.data(), diag ? m.data() : nullptr, v1.data(), v2.data(),
          c1.data(), c2.data(), c3.data());
      EXPECT_TRUE(same_bits(s, ordered_dot(p, v_ref))) << n;
      EXPECT_TRUE(same_bits(v1, v_ref) && same_bits(v2, v_ref)) << n;
      EXPECT_TRUE(same_bits(c1, p) && same_bits(c2, p) && same_bits(c3, p))
          << n;
    }
  }
}

TEST(FusedPasses, MomentumScalingDividesByTheCorrectlyRoundedRoot) {
  boost::random::mixmax rng(0, 1, 13, 1);
  for (Eigen::Index n : sizes()) {
    const Eigen::VectorXd z = values(rng, n), m = values(rng, n).cwiseAbs();
    Eigen::VectorXd ref(n);
    for (Eigen::Index i = 0; i < n; ++i) ref(i) = z(i) / std::sqrt(m(i));
    Eigen::VectorXd r(n), p = z;
    fused::square_roots(n, m.data(), r.data());
    fused::divide(n, p.data(), r.data());
    EXPECT_TRUE(same_bits(p, ref)) << n;
  }
}

}  // namespace
