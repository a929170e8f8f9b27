/*
 * Lets a test drive samplers and services with a density given as a lambda, then check the outcome
 * through counters, recorded output and closed forms. A log density call reaches log_prob_impl,
 * which passes the raw point to one of two evaluate overloads: for doubles the lambda runs without
 * a gradient, for autodiff scalars its gradient is stored in a single tape node. The counters are
 * mutable, so const evaluations can raise them and tests compare values before and after a step.
 * pair_data feeds the compiled pair model through a context and computes the same density and
 * gradient by hand.
 */
#ifndef TESTS_MODEL_DATA_SVC_TEST_MODELS_HPP
#define TESTS_MODEL_DATA_SVC_TEST_MODELS_HPP

// Small doubles for the model-level services: a model whose density,
// transforms and generated quantities are plain functions chosen by each
// test, and a logger and a writer that record what they receive.

#include "../test_pair_model_context.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/lib/vela_math/rev.hpp"
#include "vela/model/model_base_crtp.hpp"
#include "vela/model/new_model.hpp"

#include <Eigen/Dense>
#include <boost/random/mixmax.hpp>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace svc_test {

/** A model of plain functions. The density receives the point, the two
    flags and, for the differentiable forms, a gradient to fill. */
class scripted_model
    : public vela::model::model_base_crtp<scripted_model> {
 public:
  using density_fn = std::function<double(
      const std::vector<double>& x, bool propto, bool jacobian,
      std::vector<double>* gradient, std::ostream* msgs)>;

  // The base class is initialised before the members, so count(dims) reads dims before it is moved
  // into dims_.
  scripted_model(std::vector<std::string> names,
                 std::vector<std::vector<std::size_t>> dims, density_fn lp)
      : vela::model::model_base_crtp<scripted_model>(count(dims)),
        names_(std::move(names)),
        dims_(std::move(dims)),
        lp_(std::move(lp)) {}

  /** One vector parameter "x" of length n. */
  scripted_model(std::size_t n, density_fn lp)
      : scripted_model({"x"}, {{n}}, std::move(lp)) {}

  // Optional behaviour, set by the tests.
  std::function<double(double)> constrain = [](double u) { return u; };
  // Both transforms act on one coordinate at a time and should be set as an inverse pair. The
  // density is not routed through them: it receives the unconstrained point and the jacobian flag,
  // and must add any Jacobian term itself.
  std::function<double(double)> unconstrain = [](double c) { return c; };
  /** Called before write_array computes (may throw). */
  std::function<void()> on_write_array;
  /** Called by transform_inits before it reads (may throw). */
  std::function<void(std::ostream*)> on_transform_inits;
  /** Names of generated quantities and how they are computed. */
  std::vector<std::string> gq_names;
  // Receives the generator, the unconstrained parameters and an output vector that already has one
  // NaN per entry of gq_names. It should fill that vector without growing it, because the results
  // are copied into space sized from gq_names.
  std::function<void(boost::random::mixmax&, const std::vector<double>&,
                     std::vector<double>&)>
      generate;

  // The counters rise before the density is called, so an evaluation that throws is counted too.
  // They are plain ints and expect calls from one thread at a time.
  mutable int num_double_evals = 0;
  mutable int num_var_evals = 0;
  mutable int num_transform_inits = 0;

  std::string model_name() const override { return "scripted_model"; }
  std::vector<std::string> model_compile_info() const override { return {}; }

  // The flags are ignored here and in get_dims, so generated quantities are listed only by
  // constrained_param_names. The output is replaced, whereas the two flat name lists below are
  // appended to.
  void get_param_names(std::vector<std::string>& names, bool,
                       bool) const override {
    names = names_;
  }
  void get_dims(std::vector<std::vector<std::size_t>>& dims, bool,
                bool) const override {
    dims = dims_;
  }
  void constrained_param_names(std::vector<std::string>& names, bool,
                               bool include_gqs) const override {
    flat_names(names);
    // Generated quantities follow the parameters, the same order in which write_array_impl lays
    // out the values.
    if (include_gqs)
      names.insert(names.end(), gq_names.begin(), gq_names.end());
  }
  void unconstrained_param_names(std::vector<std::string>& names, bool,
                                 bool) const override {
    flat_names(names);
  }

  // T decides which evaluate overload runs: a double pointer gives a plain value, a var pointer a
  // value with its gradient on the tape.
  template <bool propto, bool jacobian, typename T>
  T log_prob_impl(std::vector<T>& params_r, std::vector<int>&,
                  std::ostream* msgs) const {
    return evaluate<propto, jacobian>(params_r.data(), params_r.size(), msgs);
  }
  template <bool propto, bool jacobian, typename T>
  T log_prob_impl(Eigen::Matrix<T, -1, 1>& params_r,
                  std::ostream* msgs) const {
    return evaluate<propto, jacobian>(
        params_r.data(), static_cast<std::size_t>(params_r.size()), msgs);
  }

  void transform_inits(const vela::io::var_context& context,
                       std::vector<int>&, std::vector<double>& params_r,
                       std::ostream* msgs) const override {
    ++num_transform_inits;
    // The hook runs before params_r is touched, so if it throws the caller's vector is unchanged.
    if (on_transform_inits)
      on_transform_inits(msgs);
    params_r.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) {
      // The shape is checked before the values are read, so a mismatch is reported by the context
      // rather than showing up as a wrong length of params_r.
      context.validate_dims("parameter initialization", names_[i], "double",
                            dims_[i]);
      for (double c : context.vals_r(names_[i]))
        params_r.push_back(unconstrain(c));
    }
  }
  void transform_inits(const vela::io::var_context& context,
                       vector_d& params_r,
                       std::ostream* msgs) const override {
    std::vector<int> params_i;
    std::vector<double> p;
    transform_inits(context, params_i, p, msgs);
    // The map only views the local p; the assignment copies the values into params_r before p is
    // destroyed.
    params_r = Eigen::Map<vector_d>(p.data(), p.size());
  }

  void unconstrain_array(const std::vector<double>& constrained,
                         std::vector<double>& unconstrained,
                         std::ostream*) const override {
    unconstrained.assign(num_unconstrained_params(), 0.0);
    // Too short an input throws std::out_of_range from at(); surplus values are ignored.
    for (std::size_t i = 0; i < unconstrained.size(); ++i)
      unconstrained[i] = unconstrain(constrained.at(i));
  }
  void unconstrain_array(const vector_d& constrained, vector_d& unconstrained,
                         std::ostream* msgs) const override {
    std::vector<double> c(constrained.data(),
                          constrained.data() + constrained.size());
    std::vector<double> u;
    unconstrain_array(c, u, msgs);
    unconstrained = Eigen::Map<vector_d>(u.data(), u.size());
  }

  void write_array_impl(boost::random::mixmax& rng,
                        std::vector<double>& params_r, std::vector<int>&,
                        std::vector<double>& vars, bool,
                        bool include_gqs, std::ostream*) const {
    const std::size_t p = num_unconstrained_params();
    // Everything starts as NaN and at full length before the hook runs. If the hook throws, the
    // caller sees NaN rather than old values, and generated quantities stay NaN when generate is
    // not set.
    vars.assign(p + (include_gqs ? gq_names.size() : 0),
                std::numeric_limits<double>::quiet_NaN());
    if (on_write_array)
      on_write_array();
    for (std::size_t i = 0; i < p; ++i)
      vars[i] = constrain(params_r.at(i));
    if (include_gqs && generate) {
      std::vector<double> gq(gq_names.size(),
                             std::numeric_limits<double>::quiet_NaN());
      // generate works on a copy of the parameters, so it cannot change the caller's point.
      std::vector<double> x(params_r.begin(), params_r.begin() + p);
      generate(rng, x, gq);
      for (std::size_t k = 0; k < gq.size(); ++k)
        vars[p + k] = gq[k];
    }
  }
  void write_array_impl(boost::random::mixmax& rng, vector_d& params_r,
                        vector_d& vars, bool include_tparams, bool include_gqs,
                        std::ostream* msgs) const {
    std::vector<double> u(params_r.data(), params_r.data() + params_r.size());
    std::vector<int> params_i;
    std::vector<double> v;
    // Emptied first, so that if the call below throws, the caller is left with a vector of length
    // 0 instead of stale values. This differs from the std::vector form, which leaves NaN entries.
    vars.resize(0);
    write_array_impl(rng, u, params_i, v, include_tparams, include_gqs, msgs);
    vars = Eigen::Map<vector_d>(v.data(), v.size());
  }

 private:
  // Adds up the product of each parameter's extents. An empty list is a scalar and counts as 1,
  // while a zero extent counts as 0: {{2, 3}, {}} gives 6 + 1 = 7. It is static because the
  // constructor calls it before the members exist.
  static std::size_t count(const std::vector<std::vector<std::size_t>>& dims) {
    std::size_t total = 0;
    for (const auto& d : dims) {
      std::size_t size = 1;
      for (std::size_t k : d)
        size *= k;
      total += size;
    }
    return total;
  }

  void flat_names(std::vector<std::string>& names) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      std::size_t size = 1;
      for (std::size_t k : dims_[i])
        size *= k;
      // Numbering is flat and starts at 1, whatever the shape: a 2 by 3 parameter b yields b.1 to
      // b.6, and a scalar still gets the suffix .1.
      for (std::size_t k = 0; k < size; ++k)
        names.push_back(names_[i] + "." + std::to_string(k + 1));
    }
  }

  template <bool propto, bool jacobian>
  double evaluate(double* x, std::size_t n, std::ostream* msgs) const {
    ++num_double_evals;
    // The null gradient tells the density that this is a plain evaluation; std_normal uses it to
    // decide whether propto drops everything.
    return lp_(std::vector<double>(x, x + n), propto, jacobian, nullptr, msgs);
  }

  // One node whose reverse pass adds adjoint * partial to every leaf, the
  // same shape of node the library's densities record.
  template <bool propto, bool jacobian>
  vela::math::var evaluate(vela::math::var* x, std::size_t n,
                           std::ostream* msgs) const {
    ++num_var_evals;
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
      values[i] = x[i].val();
    std::vector<double> gradient(n, 0.0);
    // The density runs before anything is allocated on the arena, so a refusal by exception leaves
    // no node behind.
    const double value = lp_(values, propto, jacobian, &gradient, msgs);
    // The callback runs in the reverse pass, after this function has returned and its vectors are
    // gone. Operands and partials are therefore copied to the arena, and the lambda captures only
    // the two pointers and n.
    auto& arena = vela::math::ChainableStack::instance_->arena;
    auto** operands = arena.alloc_array<vela::math::vari_value<double>*>(n);
    double* partials = arena.alloc_array<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      operands[i] = x[i].vi();
      partials[i] = gradient[i];
    }
    return vela::math::var(vela::math::make_callback_vari(
        value, [operands, partials, n](auto& node) {
          // The update adds rather than assigns, because a leaf may also feed other nodes. For
          // std_normal at x = 2 the partial is -2, so a node adjoint of 1 adds -2 to the leaf.
          for (std::size_t i = 0; i < n; ++i)
            operands[i]->adj_ += node.adj_ * partials[i];
        }));
  }

  std::vector<std::string> names_;
  std::vector<std::vector<std::size_t>> dims_;
  density_fn lp_;
};

/** -0.5 * sum(x^2) with gradient -x; the constant -0.5 log(2 pi) per
    coordinate unless propto; propto on doubles drops everything, as the
    generated models do. */
inline double std_normal(const std::vector<double>& x, bool propto, bool,
                         std::vector<double>* gradient, std::ostream*) {
  if (propto && gradient == nullptr)
    return 0.0;
  double lp = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // For x = (1, 2) the sum is -2.5 and the gradient (-1, -2); without propto the constant lowers
    // the value to about -4.338.
    lp -= 0.5 * x[i] * x[i];
    if (gradient)
      (*gradient)[i] = -x[i];
  }
  if (!propto)
    lp -= 0.5 * std::log(2 * M_PI) * static_cast<double>(x.size());
  return lp;
}

/** A logger that keeps every message with its level. */
struct recording_logger : vela::callbacks::logger {
  std::vector<std::pair<std::string, std::string>> entries;

  void debug(const std::string& m) override { entries.emplace_back("debug", m); }
  // The stream overloads forward to the string ones, so both forms leave the same kind of entry.
  void debug(const std::stringstream& m) override { debug(m.str()); }
  void info(const std::string& m) override { entries.emplace_back("info", m); }
  void info(const std::stringstream& m) override { info(m.str()); }
  void warn(const std::string& m) override { entries.emplace_back("warn", m); }
  void warn(const std::stringstream& m) override { warn(m.str()); }
  void error(const std::string& m) override { entries.emplace_back("error", m); }
  void error(const std::stringstream& m) override { error(m.str()); }
  void fatal(const std::string& m) override { entries.emplace_back("fatal", m); }
  void fatal(const std::stringstream& m) override { fatal(m.str()); }

  std::vector<std::string> at(const std::string& level) const {
    std::vector<std::string> out;
    for (const auto& e : entries)
      if (e.first == level)
        out.push_back(e.second);
    return out;
  }
  // Matches the whole message exactly, not a part of it.
  bool has(const std::string& level, const std::string& text) const {
    for (const auto& e : entries)
      if (e.first == level && e.second == text)
        return true;
    return false;
  }
};

/** A writer that keeps one record per call, tagged by the operation. */
struct recording_writer : vela::callbacks::writer {
  // Each call adds one tag here. Calls with a state or a matrix also add one entry to values, so
  // the k-th such tag belongs to values[k].
  std::vector<std::string> lines;
  std::vector<std::vector<double>> values;

  void operator()(const std::vector<std::string>& names) override {
    std::string line = "names:";
    for (std::size_t i = 0; i < names.size(); ++i)
      line += (i ? "," : "") + names[i];
    lines.push_back(line);
  }
  void operator()(const std::vector<double>& state) override {
    lines.push_back("values");
    values.push_back(state);
  }
  void operator()() override { lines.push_back("blank"); }
  void operator()(const std::string& message) override {
    lines.push_back("message:" + message);
  }
  void operator()(
      const Eigen::Ref<const Eigen::Matrix<double, Eigen::Dynamic,
                                           Eigen::Dynamic>,
                       0, Eigen::OuterStride<>>& m) override {
    lines.push_back("matrix");
    values.emplace_back(m.data(), m.data() + m.size());
  }
};

/** A context of named real and integer variables held in memory (the
    data of the pair model needs both kinds), in the services' spelling. */
class map_context : public pair_model_test::test_context {
 public:
  void add_r(const std::string& name, std::vector<double> values,
             std::vector<std::size_t> dims) {
    real(name, std::move(values), std::move(dims));
  }
  void add_i(const std::string& name, int value) { integer(name, value); }
};

/** Data of the pair model: D = y.size(), N = 1. */
struct pair_data {
  // All four vectors must have the same length: the loops run over y.size() and index the others
  // without a check.
  std::vector<double> y, prior_mean, prior_std, y_std;

  map_context context() const {
    const std::size_t d = y.size();
    map_context c;
    c.add_i("N", 1);
    c.add_i("D", static_cast<int>(d));
    c.add_r("y", y, {d});
    c.add_r("prior_mean", prior_mean, {d});
    c.add_r("prior_std", prior_std, {d});
    c.add_r("y_std", y_std, {d});
    return c;
  }

  /** log density up to a constant, as the model's propto forms on
      differentiable scalars give it: the two quadratic forms. */
  double lp_propto(const std::vector<double>& theta) const {
    // For pair3() at theta = 0 the three coordinates contribute -2, -0.1328 and -2.125, about
    // -4.2578 in all.
    double lp = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double a = (theta[i] - prior_mean[i]) / prior_std[i];
      const double b = (y[i] - theta[i]) / y_std[i];
      lp -= 0.5 * (a * a + b * b);
    }
    return lp;
  }

  /** The full log density: both normals with every constant. */
  double lp_full(const std::vector<double>& theta) const {
    double lp = lp_propto(theta);
    // Each of the two normals brings half of log(2 pi), hence one whole log(2 pi) per coordinate.
    // For pair3() at theta = 0 the constants come to 5.5136 + log 2, and the result is about
    // -10.4646.
    for (std::size_t i = 0; i < y.size(); ++i)
      lp -= std::log(2 * M_PI) + std::log(prior_std[i]) + std::log(y_std[i]);
    return lp;
  }

  /** d lp / d theta = -(theta - mu) / s1^2 + (y - theta) / s2^2. */
  std::vector<double> grad(const std::vector<double>& theta) const {
    std::vector<double> g(y.size());
    // The two pulls cancel at the posterior mean. In the first coordinate of pair3() the gradient
    // is 4 at theta = 0 and vanishes at 0.8.
    for (std::size_t i = 0; i < y.size(); ++i)
      g[i] = -(theta[i] - prior_mean[i]) / (prior_std[i] * prior_std[i])
             + (y[i] - theta[i]) / (y_std[i] * y_std[i]);
    return g;
  }
};

/** A three-coordinate pair model used by several tests. */
inline const pair_data& pair3() {
  static const pair_data d{{1.0, -0.5, 2.0},
                           {0.0, 0.25, -1.0},
                           {1.0, 2.0, 0.5},
                           {0.5, 1.0, 4.0}};
  return d;
}

/** The compiled model over pair3(), built once and freed at exit. */
inline vela::model::model_base& pair3_model() {
  // new_model returns a reference, and taking its address hands ownership to the unique_ptr. The
  // context is a temporary that is gone once this statement ends. Callers share the one instance,
  // so a change made through the reference is seen by later users.
  static const std::unique_ptr<vela::model::model_base> model(
      &new_model(pair3().context(), 0u, nullptr));
  return *model;
}

}  // namespace svc_test

#endif
