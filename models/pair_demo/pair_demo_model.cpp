// The compiled pair model: a multivariate normal prior on theta and a
// multivariate normal likelihood of y around theta, both with diagonal
// covariances built from the data's scales.
//
//   data { int N; int D; vector[D] y; vector[D] prior_mean;
//          vector[D] prior_std; vector[D] y_std; }
//   transformed data { matrix[D, D] Sigma_1 = diag_matrix(square(prior_std));
//                      matrix[D, D] Sigma_2 = diag_matrix(square(y_std)); }
//   parameters { vector[D] theta; }
//   model { theta ~ multi_normal(prior_mean, Sigma_1);
//           y ~ multi_normal(theta, Sigma_2); }
//
// Every operation records the index of the statement in progress and
// rethrows any std::exception with that statement's source location.
//
// The two covariances are diagonal and constant, so the model keeps only
// their diagonals, checked and factorised once: memory and start-up are
// O(D) (the factorisation's pivot order O(D log D)), where the D x D
// matrices would take O(D^2), and an evaluation costs O(D). A scale whose
// square is not a finite normal double is refused with the data, as the
// density could not use it: it would drop its term or turn into NaN; so is
// a y or prior_mean that is not finite, which would fail every evaluation
// or make it NaN.
//
// Both statements of the model block are evaluated at once, in one pass
// over D, from data prepared here (vela::math::diagonal_normal_pair). A
// theta holding a NaN or an infinity, which that pass declines, is
// evaluated statement by statement, which reports it at its statement
// with the density's message.

#include "vela/io/deserializer.hpp"
#include "vela/io/serializer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/lang/assign_impl.hpp"
#include "vela/lang/rethrow_located.hpp"
#include "vela/lib/vela_math/math.hpp"
#include "vela/lib/vela_math/rev/profiling.hpp"
#include "vela/model/model_base_crtp.hpp"
#include "vela/model/new_model.hpp"

#include <Eigen/Dense>
#include <boost/random/mixmax.hpp>

#include <cstddef>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pair_demo_model_namespace {

using vela::io::var_context;
using vector_d = Eigen::Matrix<double, Eigen::Dynamic, 1>;

// One text per source location; index 0 is in effect before any statement.
static constexpr const char* locations_array__[] = {
    " (found before start of program)",
    " (in 'pair_demo.vela', line 18, column 4 to column 20)",
    " (in 'pair_demo.vela', line 22, column 2 to column 44)",
    " (in 'pair_demo.vela', line 23, column 2 to column 35)",
    " (in 'pair_demo.vela', line 2, column 4 to column 10)",
    " (in 'pair_demo.vela', line 3, column 4 to column 10)",
    " (in 'pair_demo.vela', line 4, column 11 to column 12)",
    " (in 'pair_demo.vela', line 4, column 4 to column 16)",
    " (in 'pair_demo.vela', line 5, column 11 to column 12)",
    " (in 'pair_demo.vela', line 5, column 4 to column 25)",
    " (in 'pair_demo.vela', line 6, column 11 to column 12)",
    " (in 'pair_demo.vela', line 6, column 4 to column 24)",
    " (in 'pair_demo.vela', line 7, column 11 to column 12)",
    " (in 'pair_demo.vela', line 7, column 4 to column 20)",
    " (in 'pair_demo.vela', line 11, column 11 to column 12)",
    " (in 'pair_demo.vela', line 11, column 14 to column 15)",
    " (in 'pair_demo.vela', line 11, column 4 to column 25)",
    " (in 'pair_demo.vela', line 12, column 11 to column 12)",
    " (in 'pair_demo.vela', line 12, column 14 to column 15)",
    " (in 'pair_demo.vela', line 12, column 4 to column 25)",
    " (in 'pair_demo.vela', line 13, column 4 to column 45)",
    " (in 'pair_demo.vela', line 14, column 4 to column 41)",
    " (in 'pair_demo.vela', line 18, column 11 to column 12)"};

class pair_demo_model final
    : public vela::model::model_base_crtp<pair_demo_model> {
 private:
  int N;
  int D;
  vector_d y_data__;
  vector_d prior_mean_data__;
  vector_d prior_std_data__;
  vector_d y_std_data__;
  // The rest of the model reads the data only through these views onto the
  // storage above; that is why the model can be neither copied nor moved.
  Eigen::Map<vector_d> y{nullptr, 0};
  Eigen::Map<vector_d> prior_mean{nullptr, 0};
  Eigen::Map<vector_d> prior_std{nullptr, 0};
  Eigen::Map<vector_d> y_std{nullptr, 0};
  // Sigma_1 = diag(prior_std .* prior_std), Sigma_2 = diag(y_std .* y_std).
  std::optional<vela::math::diagonal_covariance> Sigma_1;
  std::optional<vela::math::diagonal_covariance> Sigma_2;
  // Both sampling statements of the model block in one.
  std::optional<vela::math::diagonal_normal_pair> model_block__;

  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

  // Reads the data vector `name` of length D into its storage and points
  // its view at it. The caller has checked that D is not negative.
  void read_data_vector(const var_context& context__, const char* name,
                        vector_d& storage, Eigen::Map<vector_d>& view) {
    context__.validate_dims("data initialization", name, "double",
                            std::vector<std::size_t>{
                                static_cast<std::size_t>(D)});
    storage = vector_d::Constant(D, NaN);
    // Re-pointing an Eigen::Map is done by constructing it anew in place.
    new (&view) Eigen::Map<vector_d>(storage.data(), D);
    const std::vector<double> flat__ = context__.vals_r(name);
    for (int i = 1; i <= D; ++i) {
      vela::math::check_range("vector[uni] assign", name, D, i);
      view.coeffRef(i - 1) = flat__[i - 1];
    }
  }

  // The diagonal of diag_matrix(square(scale)).
  vector_d square(const Eigen::Map<vector_d>& scale) const {
    vector_d d(D);
    for (int i = 0; i < D; ++i) d(i) = scale(i) * scale(i);
    return d;
  }

  static constexpr const char* function__
      = "pair_demo_model_namespace::pair_demo_model";

 public:
  pair_demo_model(const var_context& context__, unsigned int random_seed__ = 0,
                  std::ostream* pstream__ = nullptr)
      : model_base_crtp(0) {
    // This model draws no random numbers and prints nothing while built.
    (void)random_seed__;
    (void)pstream__;
    int current_statement__ = 0;
    try {
      current_statement__ = 4;
      context__.validate_dims("data initialization", "N", "int",
                              std::vector<std::size_t>{});
      N = context__.vals_i("N")[0];
      current_statement__ = 5;
      context__.validate_dims("data initialization", "D", "int",
                              std::vector<std::size_t>{});
      D = context__.vals_i("D")[0];
      current_statement__ = 6;
      vela::math::validate_non_negative_index("y", "D", D);
      current_statement__ = 7;
      read_data_vector(context__, "y", y_data__, y);
      vela::math::check_finite(function__, "y", y);
      current_statement__ = 8;
      vela::math::validate_non_negative_index("prior_mean", "D", D);
      current_statement__ = 9;
      read_data_vector(context__, "prior_mean", prior_mean_data__,
                       prior_mean);
      vela::math::check_finite(function__, "prior_mean", prior_mean);
      current_statement__ = 10;
      vela::math::validate_non_negative_index("prior_std", "D", D);
      current_statement__ = 11;
      read_data_vector(context__, "prior_std", prior_std_data__, prior_std);
      vela::math::check_square_is_normal(function__, "prior_std", prior_std);
      current_statement__ = 12;
      vela::math::validate_non_negative_index("y_std", "D", D);
      current_statement__ = 13;
      read_data_vector(context__, "y_std", y_std_data__, y_std);
      vela::math::check_square_is_normal(function__, "y_std", y_std);
      current_statement__ = 14;
      vela::math::validate_non_negative_index("Sigma_1", "D", D);
      current_statement__ = 17;
      vela::math::validate_non_negative_index("Sigma_2", "D", D);
      current_statement__ = 20;
      Sigma_1.emplace(square(prior_std));
      current_statement__ = 21;
      Sigma_2.emplace(square(y_std));
      model_block__.emplace(prior_mean, *Sigma_1, y, *Sigma_2);
      current_statement__ = 22;
      vela::math::validate_non_negative_index("theta", "D", D);
    } catch (const std::exception& e) {
      vela::lang::rethrow_located(e, locations_array__[current_statement__]);
    }
    num_params_r__ = static_cast<std::size_t>(D);
  }

  pair_demo_model(const pair_demo_model&) = delete;
  pair_demo_model(pair_demo_model&&) = delete;
  pair_demo_model& operator=(const pair_demo_model&) = delete;
  pair_demo_model& operator=(pair_demo_model&&) = delete;

  ~pair_demo_model() override {}

  std::string model_name() const override { return "pair_demo_model"; }

  std::vector<std::string> model_compile_info() const override {
    return std::vector<std::string>{
        "velac_version = vudar3 v2.36.0",
        "velacflags = --filename-in-msg=pair_demo.vela"};
  }

  // The terms of a log density on doubles: the model has exactly three, so
  // a fixed array keeps the evaluation free of heap allocation.
  struct double_terms__ {
    double values[3];
    int count = 0;
    void push_back(double term) { values[count++] = term; }
    const double* begin() const { return values; }
    const double* end() const { return values + count; }
  };

  // The log density of the model on scalar type T (double or var), over any
  // contiguous container of T. Terms: the prior, the likelihood, then a
  // constant zero.
  template <bool propto__, bool jacobian__, typename T__, typename VecR>
  T__ log_prob_body(VecR& params_r__) const {
    using vector_t = Eigen::Matrix<T__, Eigen::Dynamic, 1>;
    // theta has no constraint, so there is no Jacobian term whatever
    // jacobian__ says.
    constexpr bool is_var = std::is_same<T__, vela::math::var>::value;
    using accum_t =
        std::conditional_t<is_var,
                           std::vector<vela::math::var,
                                       vela::math::arena_allocator<
                                           vela::math::var>>,
                           double_terms__>;
    accum_t lp_accum__;
    T__ lp__(0.0);
    if constexpr (is_var) {
      // Room for 128 terms in the arena, so an evaluation makes no heap
      // allocation of its own.
      lp_accum__.reserve(128);
    }
    vela::io::deserializer<T__> in__(params_r__);
    int current_statement__ = 0;
    try {
      current_statement__ = 1;
      auto theta = in__.template read<vector_t>(static_cast<std::size_t>(D));
      current_statement__ = 2;
      T__ both__;
      if (model_block__->try_lpdf<propto__>(theta, both__)) {
        lp_accum__.push_back(both__);
      } else {
        lp_accum__.push_back(
            vela::math::multi_normal_lpdf<propto__>(theta, prior_mean,
                                                    *Sigma_1));
        current_statement__ = 3;
        lp_accum__.push_back(
            vela::math::multi_normal_lpdf<propto__>(y, theta,
                                                    *Sigma_2));
      }
    } catch (const std::exception& e) {
      vela::lang::rethrow_located(e, locations_array__[current_statement__]);
    }
    lp_accum__.push_back(lp__);
    if constexpr (is_var) {
      return vela::math::sum(lp_accum__);
    } else {
      double total = 0.0;
      for (double term : lp_accum__) total += term;
      return total;
    }
  }

  template <bool propto__, bool jacobian__, typename T__>
  T__ log_prob_impl(Eigen::Matrix<T__, Eigen::Dynamic, 1>& params_r__,
                    std::ostream* pstream__) const {
    (void)pstream__;
    return log_prob_body<propto__, jacobian__, T__>(params_r__);
  }

  template <bool propto__, bool jacobian__, typename T__>
  T__ log_prob_impl(std::vector<T__>& params_r__, std::vector<int>& params_i__,
                    std::ostream* pstream__) const {
    (void)params_i__;
    (void)pstream__;
    return log_prob_body<propto__, jacobian__, T__>(params_r__);
  }

  // Writes the constrained values: theta unchanged, as it has no
  // constraint. The model has no transformed parameters and no generated
  // quantities, so the flags add nothing; vars is already sized to D.
  template <typename VecR, typename VecVar>
  void write_array_body(VecR& params_r__, VecVar& vars__) const {
    if (D == 0) return;
    int current_statement__ = 0;
    try {
      current_statement__ = 1;
      vela::io::deserializer<double> in__(params_r__);
      vela::io::serializer<double> out__(vars__);
      auto theta = in__.template read<vector_d>(static_cast<std::size_t>(D));
      out__.write(theta);
    } catch (const std::exception& e) {
      vela::lang::rethrow_located(e, locations_array__[current_statement__]);
    }
  }

  template <typename RNG>
  void write_array_impl(RNG& base_rng__, vector_d& params_r__,
                        vector_d& vars__, bool emit_transformed_parameters__,
                        bool emit_generated_quantities__,
                        std::ostream* pstream__) const {
    (void)base_rng__;
    (void)emit_transformed_parameters__;
    (void)emit_generated_quantities__;
    (void)pstream__;
    vars__ = vector_d::Constant(D, NaN);
    write_array_body(params_r__, vars__);
  }

  template <typename RNG>
  void write_array_impl(RNG& base_rng__, std::vector<double>& params_r__,
                        std::vector<int>& params_i__,
                        std::vector<double>& vars__,
                        bool emit_transformed_parameters__,
                        bool emit_generated_quantities__,
                        std::ostream* pstream__) const {
    (void)base_rng__;
    (void)params_i__;
    (void)emit_transformed_parameters__;
    (void)emit_generated_quantities__;
    (void)pstream__;
    vars__.assign(static_cast<std::size_t>(D), NaN);
    write_array_body(params_r__, vars__);
  }

  // Reads theta from the context as constrained values into vars__, which
  // the caller has sized to D.
  void transform_inits_impl(const var_context& context__,
                            std::vector<double>& vars__,
                            std::ostream* pstream__) const {
    (void)pstream__;
    int current_statement__ = 0;
    try {
      current_statement__ = 1;
      context__.validate_dims("parameter initialization", "theta", "double",
                              std::vector<std::size_t>{
                                  static_cast<std::size_t>(D)});
      vector_d theta = vector_d::Constant(D, NaN);
      {
        const std::vector<double> theta_flat__ = context__.vals_r("theta");
        for (int i = 1; i <= D; ++i) {
          vela::math::check_range("vector[uni] assign", "theta", D, i);
          theta.coeffRef(i - 1) = theta_flat__[i - 1];
        }
      }
      vela::io::serializer<double> out__(vars__);
      out__.write(theta);
    } catch (const std::exception& e) {
      vela::lang::rethrow_located(e, locations_array__[current_statement__]);
    }
  }

  void transform_inits(const var_context& context, std::vector<int>& params_i,
                       std::vector<double>& vars,
                       std::ostream* pstream__) const override {
    (void)params_i;
    vars.resize(num_params_r__, 0.0);
    transform_inits_impl(context, vars, pstream__);
  }

  void transform_inits(const var_context& context, vector_d& params_r,
                       std::ostream* pstream__) const override {
    // The output is left untouched when reading fails.
    std::vector<double> work(static_cast<std::size_t>(params_r.size()), 0.0);
    std::vector<int> params_i;
    transform_inits(context, params_i, work, pstream__);
    params_r = Eigen::Map<vector_d>(work.data(),
                                    static_cast<Eigen::Index>(work.size()));
  }

  template <typename VecIn, typename VecOut>
  void unconstrain_array_body(const VecIn& params_constrained__,
                              VecOut& vars__) const {
    int current_statement__ = 0;
    try {
      vector_d theta = vector_d::Constant(D, NaN);
      current_statement__ = 1;
      vela::io::deserializer<double> in__(params_constrained__);
      vela::model::internal::assign_impl(
          theta, in__.template read<vector_d>(static_cast<std::size_t>(D)),
          "assigning variable theta");
      vela::io::serializer<double> out__(vars__);
      out__.write(theta);
    } catch (const std::exception& e) {
      vela::lang::rethrow_located(e, locations_array__[current_statement__]);
    }
  }

  void unconstrain_array(const vector_d& params_constrained, vector_d& vars,
                         std::ostream* pstream__) const override {
    (void)pstream__;
    vars = vector_d::Constant(D, NaN);
    unconstrain_array_body(params_constrained, vars);
  }

  void unconstrain_array(const std::vector<double>& params_constrained,
                         std::vector<double>& vars,
                         std::ostream* pstream__) const override {
    (void)pstream__;
    vars = std::vector<double>(static_cast<std::size_t>(D), NaN);
    unconstrain_array_body(params_constrained, vars);
  }

  void get_param_names(std::vector<std::string>& names__,
                       bool emit_transformed_parameters__,
                       bool emit_generated_quantities__) const override {
    (void)emit_transformed_parameters__;
    (void)emit_generated_quantities__;
    names__ = std::vector<std::string>{"theta"};
  }

  void get_dims(std::vector<std::vector<std::size_t>>& dimss__,
                bool emit_transformed_parameters__,
                bool emit_generated_quantities__) const override {
    (void)emit_transformed_parameters__;
    (void)emit_generated_quantities__;
    dimss__ = std::vector<std::vector<std::size_t>>{
        std::vector<std::size_t>{static_cast<std::size_t>(D)}};
  }

  void constrained_param_names(std::vector<std::string>& param_names__,
                               bool emit_transformed_parameters__,
                               bool emit_generated_quantities__) const override {
    (void)emit_transformed_parameters__;
    (void)emit_generated_quantities__;
    for (int i = 1; i <= D; ++i)
      param_names__.emplace_back("theta." + std::to_string(i));
  }

  void unconstrained_param_names(
      std::vector<std::string>& param_names__,
      bool emit_transformed_parameters__,
      bool emit_generated_quantities__) const override {
    (void)emit_transformed_parameters__;
    (void)emit_generated_quantities__;
    for (int i = 1; i <= D; ++i)
      param_names__.emplace_back("theta." + std::to_string(i));
  }
};

static_assert(!std::is_copy_constructible<pair_demo_model>::value &&
                  !std::is_move_constructible<pair_demo_model>::value &&
                  !std::is_copy_assignable<pair_demo_model>::value &&
                  !std::is_move_assignable<pair_demo_model>::value,
              "the model's data views point into its own storage");

}  // namespace pair_demo_model_namespace

// Static initialisation of the model's unit runs in definition order. The
// autodiff core's header defines this unit's tape observer first (it is
// included above); as the model's objects are linked first, that observer
// creates the process's tape before any other unit's, and it is destroyed
// last at exit, freeing the tape. The profile map follows it.
namespace pair_demo_model_namespace {

// 8 initial buckets, maximum load factor 4.0.
vela::math::profile_map profiles__ = [] {
  vela::math::profile_map m(8);
  m.max_load_factor(4.0f);
  return m;
}();

}  // namespace pair_demo_model_namespace

vela::model::model_base& new_model(const vela::io::var_context& data_context,
                                   unsigned int seed,
                                   std::ostream* msg_stream) {
  // A throwing constructor frees the memory that new obtained.
  auto* m = new pair_demo_model_namespace::pair_demo_model(data_context, seed,
                                                           msg_stream);
  return *m;
}

vela::math::profile_map& get_vela_profile_data() {
  return pair_demo_model_namespace::profiles__;
}
