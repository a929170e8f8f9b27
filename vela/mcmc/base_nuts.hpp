#ifndef VELA_MCMC_BASE_NUTS_HPP
#define VELA_MCMC_BASE_NUTS_HPP

#include "vela/lib/vela_math/fun/log_sum_exp.hpp"
#include "vela/mcmc/base_hmc.hpp"
#include "vela/mcmc/fused_passes.hpp"
#include "vela/mcmc/ps_point.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vela {
namespace mcmc {

/**
 * The No-U-Turn sampler with multinomial sampling of the trajectory
 * (Hoffman and Gelman, JMLR 15, 2014; Betancourt, arXiv:1701.02434, 2017,
 * appendix A). A transition doubles the trajectory in random directions,
 * each new half a balanced tree of leapfrog steps, until the trajectory
 * turns back on itself, a step diverges or the maximum depth is reached.
 * A state of energy h has weight exp(H0 - h); the draw is chosen in
 * proportion to the weights inside a subtree and with a bias towards the
 * new half between the old trajectory and a new subtree. The U-turn test is
 * the generalised criterion on the momentum sum rho and the velocities
 * (sharp momenta) at both ends, p#_- . rho > 0 and p#_+ . rho > 0, applied
 * after every merge to the merged trajectory and to the two pieces that
 * straddle its seam.
 *
 * Every vector the tree needs is kept by the sampler (one frame per level
 * of recursion), so that a transition allocates nothing once the first one
 * has sized them; the draw it returns reuses the given draw's storage.
 * States and sums move between the tree's slots by trading storage
 * wherever the slot they leave is written before it is read, and a state
 * that is both an end of the trajectory and a proposal stays in one slot
 * (the tree tracks where the ends are), so that a state is copied only
 * when the direction turns at an end that is a proposal. Each leaf's
 * closing kick also writes its velocity and momentum, and the U-turn
 * checks of a merge are one pass (fused_passes.hpp); every value is the
 * one the plain assignments would give.
 */
template <class Model, template <class, class> class Hamiltonian,
          template <class> class Integrator, class BaseRNG>
class base_nuts : public base_hmc<Model, Hamiltonian, Integrator, BaseRNG> {
  typedef base_hmc<Model, Hamiltonian, Integrator, BaseRNG> hmc;
  typedef typename hmc::hamiltonian_type hamiltonian_type;

 public:
  base_nuts(const Model& model, BaseRNG& rng)
      : hmc(model, rng),
        depth_(0),
        max_depth_(5),
        max_deltaH_(1000),
        n_leapfrog_(0),
        divergent_(false),
        energy_(0),
        n_(static_cast<Eigen::Index>(model.num_unconstrained_params())),
        z_fwd_(n_),
        z_bck_(n_),
        z_sample_(n_),
        z_propose_(n_),
        p_fwd_fwd_(n_),
        p_sharp_fwd_fwd_(n_),
        p_fwd_bck_(n_),
        p_sharp_fwd_bck_(n_),
        p_bck_fwd_(n_),
        p_sharp_bck_fwd_(n_),
        p_bck_bck_(n_),
        p_sharp_bck_bck_(n_),
        rho_(n_),
        rho_fwd_(n_),
        rho_bck_(n_) {}

  /** Keeps the value only when it is positive. */
  void set_max_depth(int d) {
    if (d > 0) max_depth_ = d;
  }

  int get_max_depth() const { return max_depth_; }
  int depth() const { return depth_; }
  int n_leapfrog() const { return n_leapfrog_; }
  bool divergent() const { return divergent_; }
  double energy() const { return energy_; }

  sample transition(sample& init_sample,
                    vela::callbacks::logger& logger) override {
    this->sample_stepsize();
    reserve_frames();

    this->start_at(init_sample, logger);

    // Only the momenta and velocities of the outer ends start as those of
    // the starting state: the first doubling writes the inner end of the
    // side it builds and hands the outer end of the old side to the inner
    // end of the other.
    double H0;
    if constexpr (hamiltonian_type::elementwise) {
      H0 = 0.5 * internal::velocity_copies_square_sum(
               n_, this->z_.p.data(), metric(), p_sharp_fwd_fwd_.data(),
               p_sharp_bck_bck_.data(), p_fwd_fwd_.data(), p_bck_bck_.data(),
               rho_.data())
           + this->z_.V;
    } else {
      p_fwd_fwd_ = this->z_.p;
      this->hamiltonian_.velocity(this->z_, p_sharp_fwd_fwd_);
      p_bck_bck_ = this->z_.p;
      p_sharp_bck_bck_ = p_sharp_fwd_fwd_;
      rho_ = this->z_.p;
      H0 = this->hamiltonian_.H(this->z_);
    }
    // The draw starts as the starting state, which is also both ends of
    // the trajectory (see end_ and far_). The proposal needs no start: a
    // subtree's first leaf writes it.
    swap_state(z_sample_, this->z_);
    end_ = &z_sample_;
    far_ = &z_sample_;
    // The side the last doubling extended: +1 forward, -1 backward, 0 none.
    int side = 0;

    depth_ = 0;
    divergent_ = false;
    int n_leapfrog = 0;
    double sum_metro_prob = 0;
    // The starting state has weight exp(H0 - H0) = 1.
    double log_sum_weight = 0;

    while (depth_ < max_depth_) {
      // The new side's momentum sum starts at zero; the subtree writes it
      // as 0 + its sum instead of it being cleared first.
      bool valid_subtree = false;
      double log_sum_weight_subtree = -std::numeric_limits<double>::infinity();

      // The old trajectory's sum and outer end move to the old side by
      // trading storage: the vectors they leave are written by the subtree
      // (or rho_ after it) before anything reads them.
      const bool forward = this->rand_uniform_() > 0.5;
      if (side == (forward ? -1 : 1)) turn(side);
      side = forward ? 1 : -1;
      if (forward) {
        // Extend forward; the old trajectory is the backward side.
        rho_bck_.swap(rho_);
        p_bck_fwd_.swap(p_fwd_fwd_);
        p_sharp_bck_fwd_.swap(p_sharp_fwd_fwd_);
        valid_subtree = extend(p_sharp_fwd_bck_, p_sharp_fwd_fwd_, rho_fwd_,
                               p_fwd_bck_, p_fwd_fwd_, H0, 1, n_leapfrog,
                               log_sum_weight_subtree, sum_metro_prob, logger);
      } else {
        // Extend backward; the old trajectory is the forward side.
        rho_fwd_.swap(rho_);
        p_fwd_bck_.swap(p_bck_bck_);
        p_sharp_fwd_bck_.swap(p_sharp_bck_bck_);
        valid_subtree = extend(p_sharp_bck_fwd_, p_sharp_bck_bck_, rho_bck_,
                               p_bck_fwd_, p_bck_bck_, H0, -1, n_leapfrog,
                               log_sum_weight_subtree, sum_metro_prob, logger);
      }

      if (!valid_subtree) break;
      ++depth_;

      // Biased progressive sampling: the new subtree replaces the draw with
      // probability min(1, w_subtree / w_old). The first subtree is one leaf,
      // kept in the point itself.
      bool take = log_sum_weight_subtree > log_sum_weight;
      if (!take)
        take = this->rand_uniform_()
               < std::exp(log_sum_weight_subtree - log_sum_weight);
      if (take) {
        keep_far_end(side);
        swap_tracked(z_sample_, depth_ == 1 ? this->z_ : z_propose_);
      }
      log_sum_weight
          = vela::math::log_sum_exp(log_sum_weight, log_sum_weight_subtree);

      // rho = rho_bck + rho_fwd, with the checks of the whole trajectory
      // and of the two pieces across the seam.
      if (!merge(rho_bck_, rho_fwd_, p_fwd_bck_, p_bck_fwd_, p_sharp_bck_bck_,
                 p_sharp_fwd_fwd_, p_sharp_fwd_bck_, p_sharp_bck_fwd_, rho_,
                 internal::sum_into::store))
        break;
    }

    n_leapfrog_ = n_leapfrog;
    const double accept_prob = sum_metro_prob / static_cast<double>(n_leapfrog);

    swap_state(this->z_, z_sample_);
    energy_ = this->hamiltonian_.H(this->z_);
    return this->draw_at_point(init_sample, -this->z_.V, accept_prob);
  }

  void get_sampler_param_names(std::vector<std::string>& names) override {
    names.push_back("stepsize__");
    names.push_back("treedepth__");
    names.push_back("n_leapfrog__");
    names.push_back("divergent__");
    names.push_back("energy__");
  }

  void get_sampler_params(std::vector<double>& values) override {
    values.push_back(this->epsilon_);
    values.push_back(depth_);
    values.push_back(n_leapfrog_);
    values.push_back(divergent_);
    values.push_back(energy_);
  }

  /**
   * The subtree of the current doubling (of depth depth_) in direction
   * sign: for the first doubling a single leaf stepping from the draw,
   * which holds the starting state, and whose proposal is the point itself.
   */
  bool extend(Eigen::VectorXd& p_sharp_beg, Eigen::VectorXd& p_sharp_end,
              Eigen::VectorXd& rho, Eigen::VectorXd& p_beg,
              Eigen::VectorXd& p_end, double H0, double sign, int& n_leapfrog,
              double& log_sum_weight, double& sum_metro_prob,
              vela::callbacks::logger& logger) {
    if (depth_ > 0)
      return build_subtree(depth_, z_propose_, p_sharp_beg, p_sharp_end, rho,
                           true, p_beg, p_end, H0, sign, n_leapfrog,
                           log_sum_weight, sum_metro_prob, logger);
    double log_weight;
    if constexpr (hamiltonian_type::elementwise) {
      const double epsilon = sign * this->epsilon_;
      this->integrator_.evolve_from_open(*end_, this->z_, this->hamiltonian_,
                                         epsilon, logger);
      const double kinetic = 0.5 * internal::kick_velocity_square_sum(
                                       n_, this->z_.g.data(), this->z_.p.data(),
                                       metric(), 0.5 * epsilon,
                                       p_sharp_beg.data(), p_beg.data());
      log_weight = account_leaf(kinetic, H0, n_leapfrog, sum_metro_prob);
    } else {
      log_weight
          = leaf_step_from(*end_, H0, sign, n_leapfrog, sum_metro_prob, logger);
      this->hamiltonian_.velocity_and_momentum(this->z_, p_sharp_beg, p_beg);
    }
    end_ = &this->z_;
    log_sum_weight = vela::math::log_sum_exp(log_sum_weight, log_weight);
    p_sharp_end = p_sharp_beg;
    rho.array() = this->z_.p.array() + 0.0;
    p_end = p_beg;
    return !this->divergent_;
  }

  /**
   * p_sharp_plus . rho > 0 and p_sharp_minus . rho > 0 (NaN: false); the
   * two products are summed side by side (internal::dot_pair).
   */
  virtual bool compute_criterion(Eigen::VectorXd& p_sharp_minus,
                                 Eigen::VectorXd& p_sharp_plus,
                                 Eigen::VectorXd& rho) {
    double plus = 0;
    double minus = 0;
    internal::dot_pair(rho.size(), p_sharp_plus.data(), p_sharp_minus.data(),
                       rho.data(), plus, minus);
    return plus > 0 && minus > 0;
  }

  /**
   * Builds a subtree of 2^depth leapfrog steps from the sampler's point in
   * direction sign and returns whether it is valid (no divergent leaf, no
   * U-turn inside). On return the point is the subtree's last state,
   * z_propose the state chosen within it, rho has the subtree's momenta
   * added and log_sum_weight the log of its weights added.
   */
  bool build_tree(int depth, ps_point& z_propose, Eigen::VectorXd& p_sharp_beg,
                  Eigen::VectorXd& p_sharp_end, Eigen::VectorXd& rho,
                  Eigen::VectorXd& p_beg, Eigen::VectorXd& p_end, double H0,
                  double sign, int& n_leapfrog, double& log_sum_weight,
                  double& sum_metro_prob, vela::callbacks::logger& logger) {
    end_ = &this->z_;
    const bool valid = build_subtree(depth, z_propose, p_sharp_beg, p_sharp_end,
                                     rho, false, p_beg, p_end, H0, sign,
                                     n_leapfrog, log_sum_weight,
                                     sum_metro_prob, logger);
    if (end_ != &this->z_) this->z_.ps_point::operator=(*end_);
    return valid;
  }

 protected:
  /**
   * build_tree, where rho_is_zero says that rho holds zeros (what a fresh
   * momentum sum would be cleared to) or has never been written: the
   * subtree's sum s is then written as 0 + s, bit for bit the sum added to
   * cleared storage, and the clearing pass is saved. The tree's own sums
   * all start so.
   */
  bool build_subtree(int depth, ps_point& z_propose,
                     Eigen::VectorXd& p_sharp_beg, Eigen::VectorXd& p_sharp_end,
                     Eigen::VectorXd& rho, bool rho_is_zero,
                     Eigen::VectorXd& p_beg, Eigen::VectorXd& p_end, double H0,
                     double sign, int& n_leapfrog, double& log_sum_weight,
                     double& sum_metro_prob, vela::callbacks::logger& logger) {
    if (depth == 0) {
      const double log_weight
          = leaf_step(H0, sign, n_leapfrog, sum_metro_prob, logger);
      end_ = &this->z_;
      log_sum_weight = vela::math::log_sum_exp(log_sum_weight, log_weight);
      z_propose = this->z_;
      this->hamiltonian_.velocity(this->z_, p_sharp_beg);
      p_sharp_end = p_sharp_beg;
      if (rho_is_zero)
        rho.array() = this->z_.p.array() + 0.0;
      else
        rho += this->z_.p;
      p_beg = this->z_.p;
      p_end = p_beg;
      return !this->divergent_;
    }
    if (depth == 1)
      return build_leaf_pair(z_propose, p_sharp_beg, p_sharp_end, rho,
                             rho_is_zero, p_beg, p_end, H0, sign, n_leapfrog,
                             log_sum_weight, sum_metro_prob, logger);

    // The work vectors of this node: frame depth is used by exactly one
    // node at a time, as the two halves below it use frames depth - 1.
    tree_frame& f = frames_[depth];

    // First half.
    double log_sum_weight_init = -std::numeric_limits<double>::infinity();
    const bool valid_init = build_subtree(
        depth - 1, z_propose, p_sharp_beg, f.p_sharp_init_end, f.rho_init, true,
        p_beg, f.p_init_end, H0, sign, n_leapfrog, log_sum_weight_init,
        sum_metro_prob, logger);
    if (!valid_init) return false;

    // Second half. Its proposal needs no copy of the point to start from:
    // the first leaf of the half always overwrites it.
    double log_sum_weight_final = -std::numeric_limits<double>::infinity();
    const bool valid_final = build_subtree(
        depth - 1, f.z_propose_final, f.p_sharp_final_beg, p_sharp_end,
        f.rho_final, true, f.p_final_beg, p_end, H0, sign, n_leapfrog,
        log_sum_weight_final, sum_metro_prob, logger);
    if (!valid_final) return false;

    // Multinomial sample from the right subtree.
    const double log_sum_weight_subtree
        = vela::math::log_sum_exp(log_sum_weight_init, log_sum_weight_final);
    log_sum_weight
        = vela::math::log_sum_exp(log_sum_weight, log_sum_weight_subtree);
    const double accept_prob
        = std::exp(log_sum_weight_final - log_sum_weight_subtree);
    if (this->rand_uniform_() < accept_prob)
      swap_tracked(z_propose, f.z_propose_final);

    // The subtree's sum goes into rho; the checks are of the whole subtree,
    // then of the two pieces that straddle its seam: the first half with
    // the second half's first state, and the second half with the first
    // half's last state.
    return merge(f.rho_init, f.rho_final, f.p_final_beg, f.p_init_end,
                 p_sharp_beg, p_sharp_end, f.p_sharp_final_beg,
                 f.p_sharp_init_end, rho,
                 rho_is_zero ? internal::sum_into::add_to_zero
                             : internal::sum_into::add);
  }

  /**
   * The merge of two adjacent pieces of a trajectory, with momentum sums r1
   * (the earlier piece in the direction of travel) and r2, in one pass:
   * their sum s = r1 + r2 goes to total as `mode` says, and the result is
   * the U-turn criterion (what compute_criterion gives) of the merged
   * trajectory (v_beg, v_end, s) and of the two pieces across the seam:
   * the first piece extended by the second's first state (v_beg, v_fb,
   * r1 + e1) and the second extended by the first's last state (v_ie,
   * v_end, r2 + e2).
   */
  static bool merge(const Eigen::VectorXd& r1, const Eigen::VectorXd& r2,
                    const Eigen::VectorXd& e1, const Eigen::VectorXd& e2,
                    const Eigen::VectorXd& v_beg, const Eigen::VectorXd& v_end,
                    const Eigen::VectorXd& v_fb, const Eigen::VectorXd& v_ie,
                    Eigen::VectorXd& total, internal::sum_into mode) {
    double d[6];
    internal::merge_criteria(r1.size(), r1.data(), r2.data(), e1.data(),
                             e2.data(), v_beg.data(), v_end.data(),
                             v_fb.data(), v_ie.data(), total.data(), mode, d);
    return (d[0] > 0 && d[1] > 0) & (d[2] > 0 && d[3] > 0)
           & (d[4] > 0 && d[5] > 0);
  }

  /** The work vectors of one internal node of the tree. */
  struct tree_frame {
    explicit tree_frame(Eigen::Index n)
        : z_propose_final(n),
          p_sharp_init_end(n),
          p_init_end(n),
          rho_init(n),
          p_sharp_final_beg(n),
          p_final_beg(n),
          rho_final(n),
          rho_subtree(n) {}
    ps_point z_propose_final;
    Eigen::VectorXd p_sharp_init_end;
    Eigen::VectorXd p_init_end;
    Eigen::VectorXd rho_init;
    Eigen::VectorXd p_sharp_final_beg;
    Eigen::VectorXd p_final_beg;
    Eigen::VectorXd rho_final;
    // The sum of a two-leaf subtree (when the metric's velocity is not
    // fused into the leaf's passes).
    Eigen::VectorXd rho_subtree;
  };

  /**
   * One leaf: a leapfrog step of sign * epsilon from the end of the
   * trajectory (end_) into the point; counts it,
   * flags a divergence (h - H0 above the threshold, a NaN energy counting
   * as +inf) and adds min(1, exp(H0 - h)) to the acceptance sum. Returns
   * the leaf's log weight H0 - h.
   */
  double leaf_step(double H0, double sign, int& n_leapfrog,
                   double& sum_metro_prob, vela::callbacks::logger& logger) {
    return leaf_step_from(*end_, H0, sign, n_leapfrog, sum_metro_prob, logger);
  }

  /** leaf_step, with the step starting from the state of `from`. */
  double leaf_step_from(const ps_point& from, double H0, double sign,
                        int& n_leapfrog, double& sum_metro_prob,
                        vela::callbacks::logger& logger) {
    const double kinetic = this->integrator_.evolve_from_T(
        from, this->z_, this->hamiltonian_, sign * this->epsilon_, logger);
    return account_leaf(kinetic, H0, n_leapfrog, sum_metro_prob);
  }

  /**
   * The bookkeeping of a leaf whose step has just put the point at the new
   * state, of kinetic energy `kinetic`; returns its log weight.
   */
  double account_leaf(double kinetic, double H0, int& n_leapfrog,
                      double& sum_metro_prob) {
    ++n_leapfrog;

    // H = T + V, with T summed by the step's closing kick.
    double h = kinetic + this->z_.V;
    if (std::isnan(h)) h = std::numeric_limits<double>::infinity();
    if ((h - H0) > this->max_deltaH_) this->divergent_ = true;

    if (H0 - h > 0)
      sum_metro_prob += 1;
    else
      sum_metro_prob += std::exp(H0 - h);
    return H0 - h;
  }

  /**
   * The subtree of depth 1, two leaves, built without the general node's
   * bookkeeping: with single-leaf halves the seam pieces are the whole
   * subtree (the first half's last state is the first state, the second
   * half's first state the last one, and both extended sums equal the
   * subtree's momentum sum p1 + p2), so the three U-turn checks coincide
   * and one is made; the halves' own sums, velocities and momenta at the
   * seam are never read, and the second leaf is copied into the proposal
   * only when it is chosen. The first leaf becomes the proposal without a
   * copy: the point trades storage with the proposal, and the second step
   * reads the first leaf there and writes the point. The random draw and
   * every result are those of the general node.
   */
  bool build_leaf_pair(ps_point& z_propose, Eigen::VectorXd& p_sharp_beg,
                       Eigen::VectorXd& p_sharp_end, Eigen::VectorXd& rho,
                       bool rho_is_zero, Eigen::VectorXd& p_beg,
                       Eigen::VectorXd& p_end,
                       double H0, double sign, int& n_leapfrog,
                       double& log_sum_weight, double& sum_metro_prob,
                       vela::callbacks::logger& logger) {
    if constexpr (hamiltonian_type::elementwise)
      return build_leaf_pair_fused(z_propose, p_sharp_beg, p_sharp_end, rho,
                                   rho_is_zero, p_beg, p_end, H0, sign,
                                   n_leapfrog, log_sum_weight, sum_metro_prob,
                                   logger);
    // log_sum_exp(-inf, w) is w: each half's log weight is its leaf's.
    const double log_weight_init
        = leaf_step(H0, sign, n_leapfrog, sum_metro_prob, logger);
    end_ = &this->z_;
    this->hamiltonian_.velocity_and_momentum(this->z_, p_sharp_beg, p_beg);
    // After a divergence neither the point nor the proposal is read again.
    if (this->divergent_) return false;
    swap_state(z_propose, this->z_);

    const double log_weight_final = leaf_step_from(
        z_propose, H0, sign, n_leapfrog, sum_metro_prob, logger);
    this->hamiltonian_.velocity_and_momentum(this->z_, p_sharp_end, p_end);
    if (this->divergent_) return false;

    choose_in_pair(log_weight_init, log_weight_final, log_sum_weight,
                   z_propose);

    Eigen::VectorXd& rho_subtree = frames_[1].rho_subtree;
    add_sum(p_beg, p_end, rho_subtree, rho, rho_is_zero);
    return compute_criterion(p_sharp_beg, p_sharp_end, rho_subtree);
  }

  /**
   * build_leaf_pair for a metric that acts element by element: each leaf's
   * closing kick also writes its velocity and momentum, and the second's
   * also adds the subtree's momentum sum into rho and forms the two
   * products of its U-turn check, so that a leaf is two passes over the
   * vectors besides the gradient. The results are those of the separate
   * operations.
   */
  bool build_leaf_pair_fused(ps_point& z_propose, Eigen::VectorXd& p_sharp_beg,
                             Eigen::VectorXd& p_sharp_end,
                             Eigen::VectorXd& rho, bool rho_is_zero,
                             Eigen::VectorXd& p_beg, Eigen::VectorXd& p_end,
                             double H0, double sign, int& n_leapfrog,
                             double& log_sum_weight, double& sum_metro_prob,
                             vela::callbacks::logger& logger) {
    const double epsilon = sign * this->epsilon_;
    const double half_epsilon = 0.5 * epsilon;
    const double* m = metric();

    this->integrator_.evolve_from_open(*end_, this->z_, this->hamiltonian_,
                                       epsilon, logger);
    end_ = &this->z_;
    const double kinetic_init
        = 0.5 * internal::kick_velocity_square_sum(
              n_, this->z_.g.data(), this->z_.p.data(), m, half_epsilon,
              p_sharp_beg.data(), p_beg.data());
    const double log_weight_init
        = account_leaf(kinetic_init, H0, n_leapfrog, sum_metro_prob);
    if (this->divergent_) return false;
    // The first leaf becomes the proposal; the second steps from it into
    // the point, which is then the end again.
    swap_state(z_propose, this->z_);

    // The sum goes into rho even when this leaf diverges: rho is not read
    // after an invalid subtree.
    this->integrator_.evolve_from_open(z_propose, this->z_, this->hamiltonian_,
                                       epsilon, logger);
    double d[3];
    internal::kick_velocity_pair(n_, this->z_.g.data(), this->z_.p.data(), m,
                                 half_epsilon, p_sharp_end.data(),
                                 p_end.data(), p_beg.data(),
                                 p_sharp_beg.data(), rho.data(), rho_is_zero,
                                 d);
    const double log_weight_final
        = account_leaf(0.5 * d[0], H0, n_leapfrog, sum_metro_prob);
    if (this->divergent_) return false;

    choose_in_pair(log_weight_init, log_weight_final, log_sum_weight,
                   z_propose);
    return d[1] > 0 && d[2] > 0;
  }

  /**
   * The weights of a valid pair of leaves added to log_sum_weight, and the
   * multinomial choice between them: the second leaf, which is the point,
   * replaces the first as the proposal with probability w2 / (w1 + w2).
   */
  void choose_in_pair(double log_weight_init, double log_weight_final,
                      double& log_sum_weight, ps_point& z_propose) {
    const double log_sum_weight_subtree
        = vela::math::log_sum_exp(log_weight_init, log_weight_final);
    log_sum_weight
        = vela::math::log_sum_exp(log_sum_weight, log_sum_weight_subtree);
    if (this->rand_uniform_()
        < std::exp(log_weight_final - log_sum_weight_subtree))
      take_last_leaf(z_propose);
  }

  /**
   * The second leaf of a pair, in the point, becomes the pair's proposal:
   * the two trade storage, and the end of the trajectory is then the
   * proposal (the point's storage is free until the next leaf writes it).
   */
  void take_last_leaf(ps_point& z_propose) {
    swap_state(z_propose, this->z_);
    end_ = &z_propose;
  }

  /** swap_state, with the end of the trajectory following its state. */
  void swap_tracked(ps_point& a, ps_point& b) {
    swap_state(a, b);
    if (end_ == &a)
      end_ = &b;
    else if (end_ == &b)
      end_ = &a;
  }

  /**
   * A change of direction, the point being at the end of `side`: that end
   * becomes the far end, kept in its side's slot (by trading storage with
   * the point, or left where it is when that is the draw or the slot
   * itself, or else copied), and the old far end becomes the end the next
   * leaf steps from.
   */
  void turn(int side) {
    ps_point& slot = side > 0 ? z_fwd_ : z_bck_;
    ps_point* parked = &slot;
    if (end_ == &this->z_)
      swap_state(slot, this->z_);
    else if (end_ == &z_sample_ || end_ == &slot)
      parked = end_;
    else
      slot = *end_;
    end_ = far_;
    far_ = parked;
  }

  /**
   * Before the draw trades storage with a new one: a far end that is the
   * draw itself moves to its side's slot (side being the side the last
   * doubling extended, so the far end is on the other).
   */
  void keep_far_end(int side) {
    if (far_ != &z_sample_) return;
    ps_point& slot = side > 0 ? z_bck_ : z_fwd_;
    swap_state(slot, z_sample_);
    far_ = &slot;
  }

  /** The inverse metric of an element-wise metric (null for the unit one). */
  const double* metric() const {
    if constexpr (hamiltonian_type::elementwise)
      return hamiltonian_type::elementwise_inverse(this->z_);
    else
      return nullptr;
  }

  /**
   * sum = a + b and total += sum in one pass: the values of the two
   * assignments made apart. With total_is_zero, total is taken to hold
   * zeros without being read, and gets 0 + sum (which differs from sum in
   * the sign of a negative zero).
   */
  static void add_sum(const Eigen::VectorXd& a, const Eigen::VectorXd& b,
                      Eigen::VectorXd& sum, Eigen::VectorXd& total,
                      bool total_is_zero) {
    internal::sum_and_add(a.size(), a.data(), b.data(), sum.data(),
                          total.data(), total_is_zero);
  }

  /** One frame per depth an internal node can have (1 to max depth - 1). */
  void reserve_frames() {
    const std::size_t needed = static_cast<std::size_t>(max_depth_);
    if (frames_.size() < needed) {
      frames_.reserve(needed);
      while (frames_.size() < needed) frames_.emplace_back(n_);
    }
  }

  int depth_;
  int max_depth_;
  double max_deltaH_;
  int n_leapfrog_;
  bool divergent_;
  double energy_;

 private:
  Eigen::Index n_;
  // The ends of the trajectory, the draw and the proposal of a subtree.
  ps_point z_fwd_;
  ps_point z_bck_;
  ps_point z_sample_;
  ps_point z_propose_;
  // Momenta and velocities at the outer and inner ends of the forward and
  // backward sides, and the momentum sums.
  Eigen::VectorXd p_fwd_fwd_;
  Eigen::VectorXd p_sharp_fwd_fwd_;
  Eigen::VectorXd p_fwd_bck_;
  Eigen::VectorXd p_sharp_fwd_bck_;
  Eigen::VectorXd p_bck_fwd_;
  Eigen::VectorXd p_sharp_bck_fwd_;
  Eigen::VectorXd p_bck_bck_;
  Eigen::VectorXd p_sharp_bck_bck_;
  Eigen::VectorXd rho_;
  Eigen::VectorXd rho_fwd_;
  Eigen::VectorXd rho_bck_;
  std::vector<tree_frame> frames_;
  // Where the states at the two outer ends of the trajectory are during a
  // transition: end_ at the end of the side last extended (the state the
  // next leaf steps from; the leaf itself is written into the point), far_
  // at the other. Each is the point, the draw, a proposal or one of the two
  // end slots, so that a state moves by trading storage or not at all.
  ps_point* end_ = nullptr;
  ps_point* far_ = nullptr;
};

}  // namespace mcmc
}  // namespace vela

#endif
