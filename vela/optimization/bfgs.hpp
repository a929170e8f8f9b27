#ifndef VELA_OPTIMIZATION_BFGS_HPP
#define VELA_OPTIMIZATION_BFGS_HPP

// The quasi-Newton minimiser: from the current point x_k it searches along
// p_k = -H_k g_k (H_k the update object's inverse-Hessian estimate) for a
// step meeting the strong Wolfe conditions, folds the step s and the
// gradient change y into H, and tests for convergence (Nocedal and Wright,
// Numerical Optimization, 2nd ed., Algorithm 6.1, p. 140). The first
// iteration, and any iteration whose line search fails, starts from
// steepest descent with a reset estimate.
//
// BFGSLineSearch is the minimiser over minus a model's log density.

#include "vela/optimization/bfgs_options.hpp"
#include "vela/optimization/model_adaptor.hpp"
#include "vela/optimization/step_status.hpp"
#include "vela/optimization/wolfe_line_search.hpp"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vela {
namespace optimization {

template <typename FunctorType, typename QNUpdateType, typename Scalar = double,
          int DimAtCompile = Eigen::Dynamic>
class BFGSMinimizer {
 public:
  using VectorT = Eigen::Matrix<Scalar, DimAtCompile, 1>;

  explicit BFGSMinimizer(const FunctorType& f) : _func(f) {}

  /**
   * Evaluates the start point and prepares the first iteration.
   * @throw std::runtime_error "Error evaluating initial BFGS point." when
   *   the objective cannot be evaluated there; other exceptions of the
   *   objective pass through
   */
  void initialize(const VectorT& x0) {
    _xk = x0;
    const int ret = _func(_xk, _fk, _gk);
    if (ret)
      throw std::runtime_error("Error evaluating initial BFGS point.");
    _pk = -_gk;
    _itNum = 0;
    _note = "";
  }

  /**
   * One iteration: line search, update, new direction, convergence tests.
   * A step that ends the run has still moved the point and updated the
   * estimate.
   *
   * @return a StepStatus: 0 to go on, a termination code otherwise
   */
  int step() {
    ++_itNum;
    _note = "";

    // 1: the first iteration; 2: the retry after a failed line search.
    int resetB = (_itNum == 1) ? 1 : 0;
    if (_itNum == 1)
      _pk = -_gk;

    while (true) {
      if (_itNum > 1 && resetB == 0) {
        // The minimiser of the cubic through f and its slope at both ends
        // of the last step, stretched by 1% and capped at a full step.
        _alpha0 = _alpha = std::min(
            Scalar(1.0),
            Scalar(1.01)
                * CubicInterp(_gk_1.dot(_pk_1), _alphak_1, _fk - _fk_1,
                              _gk.dot(_pk_1), _ls_opts.minimum_step,
                              Scalar(1.0)));
      } else {
        _alpha0 = _alpha = _ls_opts.initial_step;
      }

      const int retCode = WolfeLineSearch(
          _func, _alpha, _xk_1, _fk_1, _gk_1, _pk, _xk, _fk, _gk,
          _ls_opts.sufficient_decrease, _ls_opts.curvature,
          _ls_opts.minimum_step, _ls_opts.max_iterations,
          _ls_opts.max_restarts);
      if (retCode == 0)
        break;
      if (resetB)
        return TERM_LSFAIL;
      resetB = 2;
      _note += "LS failed, Hessian reset";
      _pk = -_gk;
    }

    // The accepted point becomes current, the point before it previous.
    std::swap(_fk, _fk_1);
    _xk.swap(_xk_1);
    _gk.swap(_gk_1);
    _pk.swap(_pk_1);

    _sk = _xk - _xk_1;
    _yk = _gk - _gk_1;
    const Scalar gradNorm = _gk.norm();
    const Scalar stepNorm = _sk.norm();

    if (resetB) {
      // The stored direction and step factor are rescaled together, so
      // their product is still the step taken.
      const Scalar B0fact = _qn.update(_yk, _sk, true);
      _pk_1 /= B0fact;
      _alphak_1 = _alpha * B0fact;
    } else {
      _qn.update(_yk, _sk, false);
      _alphak_1 = _alpha;
    }
    _qn.search_direction(_pk, _gk);

    const Scalar eps = std::numeric_limits<Scalar>::epsilon();
    const Scalar objChange = std::fabs(_fk_1 - _fk);
    if (objChange < _conv_opts.objective_tolerance)
      return TERM_ABSF;
    if (gradNorm < _conv_opts.gradient_tolerance)
      return TERM_ABSGRAD;
    if (stepNorm < _conv_opts.param_tolerance)
      return TERM_ABSX;
    if (_itNum >= _conv_opts.max_iterations)
      return TERM_MAXIT;
    if (objChange
            / std::max({_conv_opts.objective_scale, std::fabs(_fk),
                        std::fabs(_fk_1)})
        < _conv_opts.relative_objective_tolerance * eps)
      return TERM_RELF;
    if (-_pk.dot(_gk) / std::max(_conv_opts.objective_scale, std::fabs(_fk))
        < _conv_opts.relative_gradient_tolerance * eps)
      return TERM_RELGRAD;
    return TERM_SUCCESS;
  }

  const VectorT& curr_x() const { return _xk; }
  const VectorT& curr_g() const { return _gk; }
  const VectorT& curr_p() const { return _pk; }
  Scalar curr_f() const { return _fk; }
  const VectorT& prev_x() const { return _xk_1; }
  const VectorT& prev_g() const { return _gk_1; }
  const VectorT& prev_p() const { return _pk_1; }
  Scalar prev_f() const { return _fk_1; }
  /** ||x_k - x_{k-1}||, as the rescaled direction times its factor. */
  Scalar prev_step_size() const { return _pk_1.norm() * _alphak_1; }
  /** The multiple of prev_p() that was the last step. */
  Scalar prev_step_factor() const { return _alphak_1; }
  /** The step accepted by the last line search. */
  Scalar alpha() const { return _alpha; }
  /** The first trial step of the last line search. */
  Scalar alpha0() const { return _alpha0; }
  /** Calls of step() so far. */
  std::size_t iter_num() const { return _itNum; }
  const std::string& note() const { return _note; }

  LSOptions<Scalar>& ls_options() { return _ls_opts; }
  const LSOptions<Scalar>& ls_options() const { return _ls_opts; }
  ConvergenceOptions<Scalar>& convergence_options() { return _conv_opts; }
  const ConvergenceOptions<Scalar>& convergence_options() const {
    return _conv_opts;
  }
  QNUpdateType& get_qnupdate() { return _qn; }
  const QNUpdateType& get_qnupdate() const { return _qn; }

 protected:
  FunctorType _func;
  VectorT _gk, _gk_1, _xk_1, _xk, _pk, _pk_1;
  Scalar _fk = 0, _fk_1 = 0, _alphak_1 = 0;
  Scalar _alpha = 0, _alpha0 = 0;
  std::size_t _itNum = 0;
  std::string _note;
  QNUpdateType _qn;
  LSOptions<Scalar> _ls_opts;
  ConvergenceOptions<Scalar> _conv_opts;
  // Scratch of step(), kept so that an iteration allocates nothing.
  VectorT _sk, _yk;
};

template <typename M, typename QNUpdateType, typename Scalar = double,
          int DimAtCompile = Eigen::Dynamic, bool jacobian = false>
class BFGSLineSearch
    : public BFGSMinimizer<ModelAdaptor<M, jacobian>, QNUpdateType, Scalar,
                           DimAtCompile> {
  using Base = BFGSMinimizer<ModelAdaptor<M, jacobian>, QNUpdateType, Scalar,
                             DimAtCompile>;

 public:
  using VectorT = typename Base::VectorT;

  /** Default options and update; evaluates the start point.
      @throw std::runtime_error "Error evaluating initial BFGS point." */
  BFGSLineSearch(M& model, const std::vector<double>& params_r,
                 const std::vector<int>& params_i, std::ostream* msgs = nullptr)
      : Base(ModelAdaptor<M, jacobian>(model, params_i, msgs)) {
    initialize(params_r);
  }

  /** Explicit options and update object (with its history capacity);
      evaluates the start point.
      @throw std::runtime_error "Error evaluating initial BFGS point." */
  BFGSLineSearch(M& model, const std::vector<double>& params_r,
                 const std::vector<int>& params_i,
                 const LSOptions<Scalar>& ls_options,
                 const ConvergenceOptions<Scalar>& convergence_options,
                 const QNUpdateType& qn_update, std::ostream* msgs = nullptr)
      : Base(ModelAdaptor<M, jacobian>(model, params_i, msgs)) {
    this->_ls_opts = ls_options;
    this->_conv_opts = convergence_options;
    this->_qn = qn_update;
    initialize(params_r);
  }

  using Base::initialize;
  /** Restarts from params_r, as at construction. */
  void initialize(const std::vector<double>& params_r) {
    VectorT x(static_cast<Eigen::Index>(params_r.size()));
    for (std::size_t i = 0; i < params_r.size(); ++i)
      x[static_cast<Eigen::Index>(i)] = params_r[i];
    Base::initialize(x);
  }

  /** Evaluations of the objective so far, the start point and failed
      evaluations included. */
  std::size_t grad_evals() const { return this->_func.fevals(); }
  Scalar logp() const { return -this->curr_f(); }
  Scalar grad_norm() const { return this->curr_g().norm(); }
  void x(std::vector<double>& x) const {
    const VectorT& xk = this->curr_x();
    x.assign(xk.data(), xk.data() + xk.size());
  }
};

}  // namespace optimization
}  // namespace vela

#endif
