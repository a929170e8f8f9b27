/*
 * Solves the Newton system in the eigenbasis of H, where forcing negative curvature takes one sign
 * change per eigenvalue.
 */
#include "vela/optimization/newton.hpp"

#include <Eigen/Eigenvalues>

namespace vela {
namespace optimization {

void make_negative_definite_and_solve(Eigen::MatrixXd& H, Eigen::VectorXd& g) {
  // The solver reads only the lower triangle of H.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(H);
  const Eigen::MatrixXd& eigenvectors = solver.eigenvectors();
  const Eigen::VectorXd& eigenvalues = solver.eigenvalues();
  Eigen::VectorXd eigenprojections = eigenvectors.transpose() * g;
  // A projection of 6 becomes -3 for eigenvalue 2 and for -2 alike.
  for (Eigen::Index i = 0; i < g.size(); ++i)
    eigenprojections[i] = -eigenprojections[i] / std::fabs(eigenvalues[i]);
  g = eigenvectors * eigenprojections;
}

}  // namespace optimization
}  // namespace vela
