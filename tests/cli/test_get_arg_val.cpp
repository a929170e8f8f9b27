/*
 * Parses short command lines into the top-level argument tree and reads leaves back by a path of
 * names, checking both the value and the type asked for. parsed_tree runs the parser in its
 * constructor, so a test starts from a finished parse and only looks things up. A path passes a
 * group by its name, and a list by the list's name followed by the selected choice. thrown_message
 * turns a failed lookup into text, so that the wording of the error can be compared.
 */
#include "velacli/arguments/arg_top_level.hpp"
#include "velacli/arguments/argument_parser.hpp"
#include "velacli/arguments/get_arg_val.hpp"
#include "velacli/arguments/list_argument.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velacli::bool_argument;
using velacli::get_arg_val;
using velacli::int_argument;
using velacli::real_argument;
using velacli::string_argument;
using velacli::u_int_argument;

// A parsed tree as the driver holds it; parse errors fail the test.
struct parsed_tree {
  // The parser works on the argument objects that args.list() hands out, so args is declared
  // first: members are destroyed in reverse order and the parser goes before the tree.
  velacli::top_level_arguments args;
  std::unique_ptr<velacli::argument_parser> parser;

  explicit parsed_tree(const std::vector<std::string>& tokens) {
    parser = std::make_unique<velacli::argument_parser>(args.list());
    // The program name fills argv[0]; the other pointers point into tokens, which outlives the
    // parse_args call.
    std::vector<const char*> argv{"pair_demo"};
    for (const std::string& t : tokens)
      argv.push_back(t.c_str());
    vela::callbacks::writer quiet;
    EXPECT_EQ(0, parser->parse_args(static_cast<int>(argv.size()),
                                     argv.data(), quiet, quiet));
  }
};

// Gives the text of the std::invalid_argument that f throws, or a fixed sentence when f returns
// normally. An exception of another type is not caught and fails the test.
template <typename F>
std::string thrown_message(F f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no std::invalid_argument";
}

}  // namespace

TEST(GetArgVal, ReadsDefaultsAlongTheSelectedBranches) {
  parsed_tree t({"sample"});
  const velacli::argument_parser& p = *t.parser;
  EXPECT_EQ(1, get_arg_val<int_argument>(p, "id"));
  EXPECT_EQ(1000, get_arg_val<int_argument>(p, "method", "sample",
                                            "num_samples"));
  EXPECT_EQ(0.8, get_arg_val<real_argument>(p, "method", "sample", "adapt",
                                            "delta"));
  // The type asked for follows the leaf: this buffer is unsigned, while num_samples is a signed
  // int.
  EXPECT_EQ(75u, get_arg_val<u_int_argument>(p, "method", "sample", "adapt",
                                             "init_buffer"));
  EXPECT_TRUE(get_arg_val<bool_argument>(p, "method", "sample", "adapt",
                                         "engaged"));
  EXPECT_EQ("", get_arg_val<string_argument>(p, "method", "sample",
                                             "algorithm", "hmc",
                                             "metric_file"));
  // Two lists lie on this path, algorithm and engine, and each is followed by its selected choice.
  EXPECT_EQ(10, get_arg_val<int_argument>(p, "method", "sample", "algorithm",
                                          "hmc", "engine", "nuts",
                                          "max_depth"));
  EXPECT_EQ("output.csv", get_arg_val<string_argument>(p, "output", "file"));
}

TEST(GetArgVal, ReadsTheValuesTheUserGave) {
  parsed_tree t({"sample", "num_samples=200", "adapt", "delta=0.95",
                 "algorithm=hmc", "engine=static", "int_time=3.5",
                 "metric=dense_e", "output", "diagnostic_file=diag.csv"});
  const velacli::argument_parser& p = *t.parser;
  EXPECT_EQ(200, get_arg_val<int_argument>(p, "method", "sample",
                                           "num_samples"));
  EXPECT_EQ(0.95, get_arg_val<real_argument>(p, "method", "sample", "adapt",
                                             "delta"));
  EXPECT_EQ(3.5, get_arg_val<real_argument>(p, "method", "sample",
                                            "algorithm", "hmc", "engine",
                                            "static", "int_time"));
  EXPECT_EQ("diag.csv",
            get_arg_val<string_argument>(p, "output", "diagnostic_file"));
  // Here the path ends at the list and not at one of its choices, so value() gives the chosen
  // name.
  auto* metric = dynamic_cast<velacli::list_argument*>(velacli::get_arg(
      p, "method", "sample", "algorithm", "hmc", "metric"));
  ASSERT_NE(nullptr, metric);
  EXPECT_EQ("dense_e", metric->value());
}

TEST(GetArgVal, StartsAtAGroupOrAtTheSelectedChoiceOfAList) {
  parsed_tree t({"diagnose", "test=gradient", "error=0.001"});
  velacli::argument* diagnose
      = velacli::get_arg(*t.parser, "method", "diagnose");
  ASSERT_NE(nullptr, diagnose);
  // One step down from a node already found. The list it returns is the start of the paths below,
  // which therefore begin with the name of the choice.
  velacli::argument* test = velacli::internal::get_arg_pointer(diagnose,
                                                               "test");
  ASSERT_NE(nullptr, test);
  EXPECT_EQ(1e-6, get_arg_val<real_argument>(*test, "gradient", "epsilon"));
  EXPECT_EQ(0.001, get_arg_val<real_argument>(*test, "gradient", "error"));

  parsed_tree o({"optimize", "algorithm=lbfgs", "history_size=7"});
  velacli::argument* algorithm
      = velacli::get_arg(*o.parser, "method", "optimize", "algorithm");
  ASSERT_NE(nullptr, algorithm);
  EXPECT_EQ(7, get_arg_val<int_argument>(*algorithm, "lbfgs",
                                         "history_size"));
  velacli::argument* optimize = velacli::get_arg(*o.parser, "method",
                                                 "optimize");
  EXPECT_EQ(2000, get_arg_val<int_argument>(*optimize, "iter"));
}

TEST(GetArgVal, ReportsMissingNames) {
  parsed_tree t({"sample"});
  const velacli::argument_parser& p = *t.parser;
  velacli::argument* sample = velacli::get_arg(p, "method", "sample");
  ASSERT_NE(nullptr, sample);
  // A path of one name puts that name in the message: seed exists, but under random and not at the
  // top.
  EXPECT_EQ("Unable to find: seed",
            thrown_message([&] { get_arg_val<int_argument>(p, "seed"); }));
  EXPECT_EQ("Unable to find: num_paths", thrown_message([&] {
              get_arg_val<int_argument>(*sample, "num_paths");
            }));
  EXPECT_EQ("encountered nullptr", thrown_message([&] {
              get_arg_val<string_argument>(p, "output", "no_such_file");
            }));
  // A name before the last that is missing, or a choice not selected.
  EXPECT_EQ("encountered nullptr", thrown_message([&] {
              get_arg_val<int_argument>(p, "method", "optimize", "iter");
            }));
  // get_arg does not throw for the same path: it returns null, and get_arg_val is what raises the
  // exception.
  EXPECT_EQ(nullptr, velacli::get_arg(p, "method", "optimize", "iter"));
  EXPECT_EQ(nullptr, velacli::get_arg(p, "nothing", "at", "all"));
  // A leaf of another type than the one asked for.
  EXPECT_NE("no std::invalid_argument", thrown_message([&] {
              // delta holds a real number. Comparing with the fallback text proves that something
              // was thrown without fixing its wording.
              get_arg_val<int_argument>(p, "method", "sample", "adapt",
                                        "delta");
            }));
}
