#ifndef TESTS_PATHFINDER_HISTORY_FIXTURE_HPP
#define TESTS_PATHFINDER_HISTORY_FIXTURE_HPP

// An L-BFGS history built by hand on a quadratic objective with a known
// Hessian, and the inverse-Hessian estimate it implies, computed the long
// way: m explicit BFGS updates of the dense matrix Lambda (Nocedal and
// Wright, Numerical Optimization, 2nd ed., eq. 6.17),
//   H <- (I - rho s y^T) H (I - rho y s^T) + rho s s^T,  rho = 1 / (y . s).

#include <Eigen/Dense>
#include <boost/random/mixmax.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <cmath>

namespace pathfinder_test {

struct history {
  Eigen::MatrixXd S, Y;  // n x m, oldest pair first
  Eigen::VectorXd alpha, x, g;
};

/** m pairs of a quadratic with a random SPD Hessian A: y_i = A s_i. */
inline history make_history(int n, int m, unsigned int seed) {
  boost::random::mixmax rng(seed);
  boost::random::normal_distribution<double> normal;
  boost::random::uniform_real_distribution<double> uniform(0.5, 2.0);
  Eigen::MatrixXd G(n, n);
  for (int i = 0; i < n * n; ++i)
    G.data()[i] = normal(rng);
  const Eigen::MatrixXd A
      = G * G.transpose() / n + Eigen::MatrixXd::Identity(n, n);
  history h;
  h.S.resize(n, m);
  for (int i = 0; i < n * m; ++i)
    h.S.data()[i] = normal(rng);
  h.Y = A * h.S;
  h.alpha.resize(n);
  h.x.resize(n);
  h.g.resize(n);
  for (int i = 0; i < n; ++i) {
    h.alpha(i) = uniform(rng);
    h.x(i) = normal(rng);
    h.g(i) = normal(rng);
  }
  return h;
}

/** The dense inverse-Hessian estimate by explicit BFGS updates. */
inline Eigen::MatrixXd implied_inverse_hessian(const history& h) {
  const Eigen::Index n = h.S.rows();
  Eigen::MatrixXd H = h.alpha.asDiagonal();
  const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(n, n);
  for (Eigen::Index i = 0; i < h.S.cols(); ++i) {
    const Eigen::VectorXd s = h.S.col(i);
    const Eigen::VectorXd y = h.Y.col(i);
    const double rho = 1.0 / y.dot(s);
    H = (I - rho * s * y.transpose()) * H * (I - rho * y * s.transpose())
        + rho * s * s.transpose();
  }
  return H;
}

/** log N(z; mean, cov) through an LDLT factorisation of cov. */
inline double mvn_log_density(const Eigen::VectorXd& z,
                              const Eigen::VectorXd& mean,
                              const Eigen::MatrixXd& cov) {
  const Eigen::LDLT<Eigen::MatrixXd> ldlt(cov);
  const Eigen::VectorXd r = z - mean;
  const double quad = r.dot(ldlt.solve(r));
  const double log_det = ldlt.vectorD().array().log().sum();
  return -0.5 * (quad + log_det
                 + static_cast<double>(z.size()) * std::log(2 * M_PI));
}

}  // namespace pathfinder_test

#endif
