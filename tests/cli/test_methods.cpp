#include "velacli/arguments/arg_method.hpp"
#include "velacli/arguments/argument.hpp"
#include "velacli/methods/method.hpp"
#include "velacli/methods/method_table.hpp"

#include "../model/data/svc_test_models.hpp"
#include "../support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velacli::methods::make_method;
using velacli::methods::method_table;
using velacli::methods::output_layout;
using strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Every choice of the method list must reach a method that reads its
// settings from that choice's group: a choice without a row would parse and
// then do nothing.
TEST(MethodTable, EveryMethodChoiceHasARowInTheListOrder) {
  velacli::arg_method list;
  const auto& choices = list.values();
  // Stops here on a size mismatch, since the loop uses one index for both tables.
  ASSERT_EQ(method_table().size(), choices.size());
  for (std::size_t i = 0; i < choices.size(); ++i) {
    EXPECT_EQ(method_table()[i].name, choices[i]->name());
    auto m = make_method(choices[i]->name());
    ASSERT_NE(m, nullptr) << choices[i]->name();
    // Nothing was parsed, so configure reads the defaults of the choice's own group.
    EXPECT_NO_THROW(m->configure(*choices[i])) << choices[i]->name();
  }
  EXPECT_EQ(make_method("nothing"), nullptr);
}

// The method group as the parser leaves it after the given tokens.
struct method_group {
  // group is a pointer obtained from list, so the two are kept together.
  velacli::arg_method list;
  velacli::argument* group = nullptr;

  method_group(const std::string& name, strings tokens) {
    tokens.insert(tokens.begin(), "method=" + name);
    // parse_args takes tokens from the back of the vector, so the first one must come last:
    // method=pathfinder, num_paths=2 becomes num_paths=2, method=pathfinder.
    std::reverse(tokens.begin(), tokens.end());
    vela::callbacks::writer quiet;
    bool help = false;
    EXPECT_TRUE(list.parse_args(tokens, quiet, quiet, help));
    // A token left over would be one that the method group did not accept.
    EXPECT_TRUE(tokens.empty());
    group = list.arg(name);
  }
};

output_layout layout_of(const std::string& name, const strings& tokens,
                        unsigned int chains, const std::string& diagnostic) {
  method_group parsed(name, tokens);
  EXPECT_NE(parsed.group, nullptr);
  auto m = make_method(name);
  // The settings have to be in place before layout, which for pathfinder gives other names once
  // save_single_paths is set.
  m->configure(*parsed.group);
  return m->layout({"out.csv", diagnostic, chains, 1});
}

TEST(MethodLayout, PathfinderNamesItsFilesByPathCount) {
  struct layout_case {
    strings tokens;
    unsigned int paths;
    std::string diagnostic;
    strings sample, json, extra;
  };
  const layout_case cases[] = {
      // One path: the draws are the output file itself.
      {{}, 1, "", {"out.csv"}, {}, {}},
      {{}, 1, "d.csv", {"out.csv"}, {"d.json"}, {}},
      {{"save_single_paths=1"}, 1, "", {"out.csv"}, {"out.json"}, {}},
      // Several paths: the pooled draws are the output file, made by the
      // run; the single paths only when asked for.
      {{"num_paths=2"}, 2, "", {}, {}, {"out.csv"}},
      {{"num_paths=2", "save_single_paths=1"},
       2,
       "",
       {"out_path_1.csv", "out_path_2.csv"},
       {"out_path_1.json", "out_path_2.json"},
       {"out.csv"}},
      {{"num_paths=2"},
       2,
       "d.csv",
       {"out_path_1.csv", "out_path_2.csv"},
       {"d_path_1.json", "d_path_2.json"},
       {"out.csv"}},
  };
  for (const layout_case& c : cases) {
    output_layout out = layout_of("pathfinder", c.tokens, c.paths, c.diagnostic);
    const std::string label = std::to_string(c.paths) + " " + c.diagnostic;
    EXPECT_EQ(out.sample, c.sample) << label;
    EXPECT_EQ(out.diagnostic_json, c.json) << label;
    EXPECT_EQ(out.extra, c.extra) << label;
    EXPECT_TRUE(out.diagnostic_csv.empty()) << label;
    // The count follows the paths even when no file is named: num_paths=2 alone gives an empty
    // sample list and a num_sample of 2.
    EXPECT_EQ(out.num_sample, c.paths) << label;
    EXPECT_EQ(out.num_diagnostic_json, c.paths) << label;
  }
}

TEST(MethodLayout, DiagnosticFileIsJsonForLaplaceOnlyAndMetricForSample) {
  // The chain number goes before the extension, and the extension of the diagnostic file is
  // replaced: d.csv gives d_1.json.
  output_layout laplace = layout_of("laplace", {}, 2, "d.csv");
  EXPECT_EQ(laplace.sample, (strings{"out_1.csv", "out_2.csv"}));
  EXPECT_EQ(laplace.diagnostic_json, (strings{"d_1.json", "d_2.json"}));
  EXPECT_TRUE(laplace.diagnostic_csv.empty());

  output_layout sample = layout_of("sample", {"adapt", "save_metric=1"}, 2,
                                   "d.csv");
  EXPECT_EQ(sample.diagnostic_csv, (strings{"d_1.csv", "d_2.csv"}));
  EXPECT_TRUE(sample.diagnostic_json.empty());
  // Metric files take their stem from the output file, not from the diagnostic file.
  EXPECT_EQ(sample.metric, (strings{"out_metric_1.json", "out_metric_2.json"}));

  output_layout diagnose = layout_of("diagnose", {}, 1, "");
  EXPECT_EQ(diagnose.sample, strings{"out.csv"});
  EXPECT_TRUE(diagnose.diagnostic_csv.empty());
  EXPECT_TRUE(diagnose.metric.empty());
  // The count is 1 although the list of names is empty.
  EXPECT_EQ(diagnose.num_diagnostic_csv, 1u);
}

}  // namespace

namespace {

// A mode the sampler cannot use although its values are finite: the log
// density there, or an entry of its gradient, is not finite. Evaluated
// with the run's Jacobian setting.
TEST(LaplaceMethod, RefusesAModeWhereTheDensityOrItsGradientIsNotFinite) {
  struct density_case {
    std::string label;
    std::string jacobian;  // the argument's value
    double lp_plain, lp_jacobian;
    std::vector<double> gradient;
    std::string message;  // after the file's name; empty: accepted
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const density_case cases[] = {
      {"zero density", "1", -inf, -inf, {1, 2},
       "the log density there is -inf, but must be finite."},
      {"NaN density", "0", nan, nan, {1, 2},
       "the log density there is nan, but must be finite."},
      {"gradient overflows", "1", -3, -3, {-inf, inf},
       "entry 1 of the gradient of the log density there is -inf, but must "
       "be finite."},
      {"second gradient entry", "0", -3, -3, {1, nan},
       "entry 2 of the gradient of the log density there is nan, but must be "
       "finite."},
      // Only the instance the run uses counts.
      {"zero only with the Jacobian", "1", -3, -inf, {1, 2},
       "the log density there is -inf, but must be finite."},
      {"zero only without it", "1", -inf, -3, {1, 2}, ""},
      {"ordinary", "0", -3, -3, {1, 2}, ""},
  };
  const fs::path dir = fs::path(::testing::TempDir()) / "velacli_laplace_mode";
  fs::create_directories(dir);
  const std::string mode = (dir / "mode.json").string();
  test_support::write_file(mode, "{\"x\": [0.5, -0.5]}");
  for (const density_case& c : cases) {
    SCOPED_TRACE(c.label);
    svc_test::scripted_model model(
        2, [&c](const std::vector<double>&, bool, bool jacobian,
                std::vector<double>* gradient, std::ostream*) {
          if (gradient)
            *gradient = c.gradient;
          return jacobian ? c.lp_jacobian : c.lp_plain;
        });
    method_group parsed("laplace", {"mode=" + mode, "jacobian=" + c.jacobian});
    ASSERT_NE(parsed.group, nullptr);
    auto m = make_method("laplace");
    m->configure(*parsed.group);
    vela::callbacks::logger logger;
    const std::vector<velacli::methods::context_ptr> inits;
    const strings init_files;
    const velacli::methods::input_context context{model, 1, 1, logger, inits,
                                                  init_files};
    std::string message;
    try {
      m->read_inputs(context);
    } catch (const std::invalid_argument& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message.empty()
                           ? ""
                           : "Mode from file \"" + mode + "\": " + c.message);
  }
  // A density that throws is left to the sampler, which reports it.
  svc_test::scripted_model throwing(
      2, [](const std::vector<double>&, bool, bool, std::vector<double>*,
            std::ostream*) -> double { throw std::domain_error("no"); });
  method_group parsed("laplace", {"mode=" + mode});
  auto m = make_method("laplace");
  m->configure(*parsed.group);
  vela::callbacks::logger logger;
  const std::vector<velacli::methods::context_ptr> inits;
  const strings init_files;
  EXPECT_NO_THROW(
      m->read_inputs({throwing, 1, 1, logger, inits, init_files}));
  fs::remove_all(dir);
}

}  // namespace
