/*
 * Keeps named real and integer variables in two maps, each entry a flat value vector with its
 * dimensions, and answers the var_context queries from them. The chainable setters add or
 * overwrite entries, so a test can start from a ready data set, change one variable and pass the
 * context to make_model. Integers also answer real lookups. A missing name gives empty vectors,
 * not an error, so absence shows through contains_r and contains_i.
 */
#ifndef TESTS_MODEL_TEST_PAIR_MODEL_CONTEXT_HPP
#define TESTS_MODEL_TEST_PAIR_MODEL_CONTEXT_HPP

// A minimal in-memory variable context for the model's tests: real and
// integer variables by name, with the generic dimension check, so that the
// tests do not depend on a file reader; the example data sets and the
// model built on them.

#include "vela/io/var_context.hpp"
#include "vela/model/model_base.hpp"
#include "vela/model/new_model.hpp"

#include <complex>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pair_model_test {

class test_context : public vela::io::var_context {
 public:
  test_context& real(const std::string& name, std::vector<double> values,
                     std::vector<std::size_t> dims) {
    // Replaces values and dimensions together, so an old shape cannot outlive its values. Nothing
    // here compares the product of dims with the number of values.
    r_[name] = {std::move(values), std::move(dims)};
    return *this;
  }
  test_context& vec(const std::string& name, std::vector<double> values) {
    // The size must be read before values is moved from; {1.0, -0.5} is stored with dimensions
    // {2}.
    const std::size_t n = values.size();
    return real(name, std::move(values), {n});
  }
  test_context& integer(const std::string& name, int value) {
    // A scalar is one value with no dimensions, the empty product being 1.
    i_[name] = {std::vector<int>{value}, std::vector<std::size_t>{}};
    return *this;
  }
  test_context& erase(const std::string& name) {
    r_.erase(name);
    i_.erase(name);
    return *this;
  }

  bool contains_r(const std::string& name) const override {
    return r_.count(name) > 0 || contains_i(name);
  }
  std::vector<double> vals_r(const std::string& name) const override {
    auto it = r_.find(name);
    // A name present in both maps resolves to the real entry; dims_r uses the same order, so
    // values and shape agree.
    if (it != r_.end()) return it->second.first;
    auto jt = i_.find(name);
    if (jt != i_.end())
      return std::vector<double>(jt->second.first.begin(),
                                 jt->second.first.end());
    return {};
  }
  std::vector<std::complex<double>> vals_c(const std::string&) const override {
    return {};
  }
  std::vector<std::size_t> dims_r(const std::string& name) const override {
    auto it = r_.find(name);
    if (it != r_.end()) return it->second.second;
    return dims_i(name);
  }
  bool contains_i(const std::string& name) const override {
    return i_.count(name) > 0;
  }
  std::vector<int> vals_i(const std::string& name) const override {
    auto it = i_.find(name);
    return it == i_.end() ? std::vector<int>{} : it->second.first;
  }
  std::vector<std::size_t> dims_i(const std::string& name) const override {
    auto it = i_.find(name);
    // A stored scalar and an unknown name both give an empty list, so dimensions alone cannot tell
    // them apart.
    return it == i_.end() ? std::vector<std::size_t>{} : it->second.second;
  }
  void names_r(std::vector<std::string>& names) const override {
    names.clear();
    // Integer names are left out here, although contains_r accepts them.
    for (const auto& kv : r_) names.push_back(kv.first);
  }
  void names_i(std::vector<std::string>& names) const override {
    names.clear();
    for (const auto& kv : i_) names.push_back(kv.first);
  }
  void validate_dims(const std::string& stage, const std::string& name,
                     const std::string& base_type,
                     const std::vector<std::size_t>& dims) const override {
    // The qualification is needed: unqualified, the name would find this four-argument member
    // instead of the generic check.
    vela::io::validate_dims(*this, stage, name, base_type, dims);
  }

 private:
  std::map<std::string, std::pair<std::vector<double>, std::vector<std::size_t>>>
      r_;
  std::map<std::string, std::pair<std::vector<int>, std::vector<std::size_t>>>
      i_;
};

// The data of the two-dimensional example.
inline test_context two_dim_data() {
  test_context c;
  c.integer("N", 2).integer("D", 2);
  c.vec("y", {1.0, -0.5});
  c.vec("prior_mean", {0.0, 1.0});
  c.vec("prior_std", {2.0, 0.5});
  c.vec("y_std", {1.0, 1.0});
  return c;
}

// The data of the one-dimensional example.
inline test_context one_dim_data() {
  test_context c;
  c.integer("N", 1).integer("D", 1);
  c.vec("y", {1.0});
  c.vec("prior_mean", {0.0});
  c.vec("prior_std", {1.0});
  c.vec("y_std", {1.0});
  return c;
}

// The compiled model on `c`. The program never deletes the factory's
// model; the tests own theirs.
inline std::unique_ptr<vela::model::model_base> make_model(
    const test_context& c) {
  return std::unique_ptr<vela::model::model_base>(&new_model(c, 0, nullptr));
}

}  // namespace pair_model_test

#endif
