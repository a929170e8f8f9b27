/*
 * Runs the argument parser on whole command lines and compares its status, its output and the
 * resulting tree with hand-written expectations. command_line does one parse in its constructor
 * and keeps the tree, both recorded outputs and the status, so a test only inspects the result.
 * The status is 0 for an accepted line or a help request and 64 otherwise; usage and help go to
 * out, complaints to err. Many tests are tables of tokens and expected lines, so a change in
 * wording, spacing or argument order shows up here.
 */
#include "velacli/arguments/arg_method.hpp"
#include "velacli/arguments/arg_top_level.hpp"
#include "velacli/arguments/argument_parser.hpp"
#include "velacli/arguments/get_arg_val.hpp"
#include "velacli/arguments/valued_argument.hpp"
#include "tests/support/line_recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::line_recorder;

// One run of the parser over the top-level arguments as the driver builds
// them, with the program name "pair_demo".
struct command_line {
  // The parser keeps using the argument objects in args, so args is declared before it and
  // destroyed after it.
  velacli::top_level_arguments args;
  std::unique_ptr<velacli::argument_parser> parser;
  // Two recorders, so that a test can tell normal output from error output.
  line_recorder out;
  line_recorder err;
  // Neither 0 nor 64, the two results the tests expect, so a parse that did not run is not taken
  // for one of them.
  int status = -1;

  explicit command_line(const std::vector<std::string>& tokens) {
    parser = std::make_unique<velacli::argument_parser>(args.list());
    // argv[0] is the program name, which the usage text repeats. The rest point into tokens, which
    // may be a temporary that ends with the constructor call, so nothing here uses argv later.
    std::vector<const char*> argv{"pair_demo"};
    for (const std::string& t : tokens)
      argv.push_back(t.c_str());
    status = parser->parse_args(static_cast<int>(argv.size()), argv.data(),
                                out, err);
  }

  // Gives the configuration print-out of the tree as lines. A recorder of its own keeps these
  // lines apart from the ones the parse produced.
  std::vector<std::string> echo(const std::string& prefix = "") const {
    line_recorder w;
    parser->print(w, prefix);
    return w.lines;
  }
};

// Puts the tokens on one line with single spaces, to name the failing row of a table.
std::string join(const std::vector<std::string>& tokens) {
  std::string s;
  for (const std::string& t : tokens)
    s += (s.empty() ? "" : " ") + t;
  return s;
}

// The usage text, written out by hand: descriptions start at column 15,
// and the two names longer than 10 characters are not padded.
const std::vector<std::string> usage = {
    "Usage: pair_demo <arg1> <subarg1_1> ... <subarg1_m> ... <arg_n> "
    "<subarg_n_1> ... <subarg_n_m>",
    "",
    "Begin by selecting amongst the following inference methods and "
    "diagnostics,",
    "  sample      Bayesian inference with Markov Chain Monte Carlo",
    "  optimize    Point estimation",
    "  variational  Variational inference",
    "  diagnose    Model diagnostics",
    "  generate_quantities  Generate quantities of interest",
    "  pathfinder  Pathfinder algorithm",
    "  log_prob    Return the log density up to a constant and its "
    "gradients, given supplied parameters",
    "  laplace     Sample from a Laplace approximation",
    "",
    "Or see help information with",
    "  help        Prints help",
    "  help-all    Prints entire argument tree",
    "",
    "Additional configuration available by specifying",
    "  id          Unique process identifier",
    "  data        Input data options",
    "  init        Initialization method: \"x\" initializes randomly between "
    "[-x, x], \"0\" initializes to 0, anything else identifies a file of "
    "values",
    "  random      Random number configuration",
    "  output      File output options",
    "  num_threads  Number of threads available to the program. To use this "
    "argument, re-compile this model with VELA_THREADS=true.",
    "",
    "See pair_demo <arg1> [ help | help-all ] for details on individual "
    "arguments.",
    ""};

}  // namespace

// The usage text is the same as for help and goes to out as well; only the status and help_shown
// tell the two cases apart.
TEST(ArgumentParser, WithoutTokensPrintsUsageAndFails) {
  command_line c({});
  EXPECT_EQ(64, c.status);
  EXPECT_EQ(usage, c.out.lines);
  EXPECT_TRUE(c.err.lines.empty());
  EXPECT_FALSE(c.parser->help_shown());
}

// In the second line id=2 has been read before help, and bogus=1 after it causes no complaint.
TEST(ArgumentParser, HelpPrintsUsageAndIgnoresLaterTokens) {
  for (const auto& tokens : std::vector<std::vector<std::string>>{
           {"help"}, {"id=2", "help", "bogus=1"}}) {
    command_line c(tokens);
    EXPECT_EQ(0, c.status) << join(tokens);
    EXPECT_TRUE(c.parser->help_shown());
    EXPECT_EQ(usage, c.out.lines);
    EXPECT_TRUE(c.err.lines.empty());
  }
}

TEST(ArgumentParser, HelpInsideAGroupPrintsThatGroupThenUsage) {
  command_line c({"sample", "help"});
  EXPECT_EQ(0, c.status);
  EXPECT_TRUE(c.parser->help_shown());
  // Help for a group gives its name, its description and the names of its direct subarguments,
  // without going into them. The full usage follows after one blank line.
  std::vector<std::string> expected
      = {"sample", "  Bayesian inference with Markov Chain Monte Carlo",
         "  Valid subarguments: num_samples, num_warmup, save_warmup, thin, "
         "adapt, algorithm, num_chains",
         ""};
  expected.insert(expected.end(), usage.begin(), usage.end());
  EXPECT_EQ(expected, c.out.lines);
}

TEST(ArgumentParser, HelpAllPrintsTheWholeTreeThenUsage) {
  command_line c({"help-all"});
  EXPECT_EQ(0, c.status);
  const std::vector<std::string>& out = c.out.lines;
  // Start of the tree. Each level is indented by two more columns, and a node's own text by two
  // beyond its name: method stands at 2, sample at 4, num_samples at 6.
  const std::vector<std::string> first
      = {"  method=<list element>",
         "    Analysis method (Note that method= is optional)",
         "    Valid values: sample, optimize, variational, diagnose, "
         "generate_quantities, pathfinder, log_prob, laplace",
         "    Defaults to sample",
         "",
         "    sample",
         "      Bayesian inference with Markov Chain Monte Carlo",
         "      Valid subarguments: num_samples, num_warmup, save_warmup, "
         "thin, adapt, algorithm, num_chains",
         "",
         "      num_samples=<int>",
         "        Number of sampling iterations",
         "        Valid values: 0 <= num_samples",
         "        Defaults to 1000",
         ""};
  // The slices below take first.size() lines from the front and usage.size() from the end, so the
  // output must be long enough before those iterators are formed.
  ASSERT_GT(out.size(), first.size() + usage.size());
  EXPECT_EQ(first, std::vector<std::string>(out.begin(),
                                            out.begin() + first.size()));
  EXPECT_EQ(usage,
            std::vector<std::string>(out.end() - usage.size(), out.end()));

  // output is a top-level group and stands at the same indentation as method. An empty default is
  // shown as two quotes here, whereas the echo of a parse leaves it blank.
  const std::vector<std::string> output_group
      = {"  output",
         "    File output options",
         "    Valid subarguments: file, diagnostic_file, refresh, sig_figs, "
         "profile_file, save_velacli_config",
         "",
         "    file=<string>",
         "      Output file",
         "      Valid values: Path to existing file",
         "      Defaults to output.csv",
         "",
         "    diagnostic_file=<string>",
         "      Auxiliary output file for diagnostic information",
         "      Valid values: Path to existing file",
         "      Defaults to \"\"",
         "",
         "    refresh=<int>",
         "      Number of iterations between screen updates",
         "      Valid values: 0 <= refresh",
         "      Defaults to 100",
         ""};
  // Looks for the lines as one unbroken run at any position, so arguments added elsewhere in the
  // tree do not disturb the check.
  auto at = std::search(out.begin(), out.end(), output_group.begin(),
                        output_group.end());
  EXPECT_NE(out.end(), at) << "output group help not found";

  // Deep in the sample tree: the default text of the bounded delta and
  // the list of engines.
  const std::vector<std::string> delta
      = {"        delta=<double>",
         "          Adaptation target acceptance statistic",
         "          Valid values: 0.100000 <= delta <= 1.000000",
         "          Defaults to 0.8", ""};
  EXPECT_NE(out.end(), std::search(out.begin(), out.end(), delta.begin(),
                                   delta.end()));
}

TEST(ArgumentParser, InfoPrintsVersionAndBuildFlagsOnly) {
  // sample after info is not acted on: nothing but the listing is printed, and info counts as help
  // for help_shown.
  command_line c({"info", "sample"});
  EXPECT_EQ(0, c.status);
  EXPECT_TRUE(c.parser->help_shown());
  // These values belong to the build: another library version, or a build with threads, MPI or
  // OpenCL, needs other lines here.
  const std::vector<std::string> expected
      = {"vela_version_major = 2",     "vela_version_minor = 36",
         "vela_version_patch = 0",     "VELA_THREADS=false",
         "VELA_MPI=false",             "VELA_OPENCL=false",
         "VELA_NO_RANGE_CHECKS=false", "VELA_CPP_OPTIMS=false"};
  EXPECT_EQ(expected, c.out.lines);
  EXPECT_TRUE(c.err.lines.empty());
}

TEST(ArgumentParser, TakesTopLevelArgumentsInAnyOrder) {
  struct order_case {
    std::vector<std::string> tokens;
    int id;
  };
  // A bare id, without an equals sign, is accepted and keeps the default of 1. id=0 is the lowest
  // value allowed, and it also shows that a given 0 is not taken for unset.
  const order_case cases[] = {{{"sample"}, 1},
                              {{"id=2", "sample"}, 2},
                              {{"sample", "id=2"}, 2},
                              {{"id", "sample"}, 1},
                              {{"method=sample", "id=0"}, 0}};
  for (const auto& oc : cases) {
    command_line c(oc.tokens);
    EXPECT_EQ(0, c.status) << join(oc.tokens);
    EXPECT_TRUE(c.err.lines.empty()) << join(oc.tokens);
    EXPECT_FALSE(c.parser->help_shown());
    EXPECT_EQ(oc.id,
              velacli::get_arg_val<velacli::int_argument>(*c.parser, "id"));
  }
}

TEST(ArgumentParser, EchoesEveryDefaultOfASamplingRun) {
  command_line c({"sample"});
  ASSERT_EQ(0, c.status);
  // The default seed comes from the clock and can differ from run to run, so the expected text
  // asks the argument object for the value it holds.
  auto* seed = dynamic_cast<velacli::arg_seed*>(
      velacli::get_arg(*c.parser, "random", "seed"));
  ASSERT_NE(nullptr, seed);
  // A group's name comes before its members. Below a list stands the selected choice, indented,
  // followed by its settings. An empty default leaves two spaces between the equals sign and
  // (Default).
  const std::vector<std::string> expected
      = {"method = sample (Default)",
         "  sample",
         "    num_samples = 1000 (Default)",
         "    num_warmup = 1000 (Default)",
         "    save_warmup = false (Default)",
         "    thin = 1 (Default)",
         "    adapt",
         "      engaged = true (Default)",
         "      gamma = 0.05 (Default)",
         "      delta = 0.8 (Default)",
         "      kappa = 0.75 (Default)",
         "      t0 = 10 (Default)",
         "      init_buffer = 75 (Default)",
         "      term_buffer = 50 (Default)",
         "      window = 25 (Default)",
         "      save_metric = false (Default)",
         "    algorithm = hmc (Default)",
         "      hmc",
         "        engine = nuts (Default)",
         "          nuts",
         "            max_depth = 10 (Default)",
         "        metric = diag_e (Default)",
         "        metric_file =  (Default)",
         "        stepsize = 1 (Default)",
         "        stepsize_jitter = 0 (Default)",
         "    num_chains = 1 (Default)",
         "id = 1 (Default)",
         "data",
         "  file =  (Default)",
         "init = 2 (Default)",
         "random",
         "  seed = " + std::to_string(seed->clock_seed()) + " (Default)",
         "output",
         "  file = output.csv (Default)",
         "  diagnostic_file =  (Default)",
         "  refresh = 100 (Default)",
         "  sig_figs = -1 (Default)",
         "  profile_file = profile.csv (Default)",
         "  save_velacli_config = false (Default)",
         "num_threads = 1 (Default)"};
  EXPECT_EQ(expected, c.echo());
  // The prefix goes before the indentation.
  EXPECT_EQ("# " + expected[2], c.echo("# ")[2]);
}

TEST(ArgumentParser, EchoShowsOnlyTheSelectedBranchOfEachList) {
  struct echo_case {
    std::vector<std::string> tokens;
    std::vector<std::string> lines;  // consecutive lines of the echo
  };
  // Rows such as the newton one cross the end of a branch, so a line from an unselected branch
  // would break the run: after algorithm = newton come newton and then jacobian, with no L-BFGS
  // setting in between. fixed_param differs in having no line of its own below the list. Real
  // numbers appear with six significant digits, so a default of ten million is shown as 1e+07
  // while 10000 is written out.
  const std::vector<echo_case> cases = {
      {{"optimize"},
       {"method = optimize", "  optimize", "    algorithm = lbfgs (Default)",
        "      lbfgs", "        init_alpha = 0.001 (Default)",
        "        tol_obj = 1e-12 (Default)",
        "        tol_rel_obj = 10000 (Default)",
        "        tol_grad = 1e-08 (Default)",
        "        tol_rel_grad = 1e+07 (Default)",
        "        tol_param = 1e-08 (Default)",
        "        history_size = 5 (Default)",
        "    jacobian = false (Default)", "    iter = 2000 (Default)",
        "    save_iterations = false (Default)", "id = 1 (Default)"}},
      {{"optimize", "algorithm=newton"},
       {"    algorithm = newton", "      newton",
        "    jacobian = false (Default)"}},
      {{"sample", "algorithm=hmc", "engine=static"},
       {"        engine = static", "          static",
        "            int_time = 6.28319 (Default)",
        "        metric = diag_e (Default)"}},
      {{"sample", "algorithm=fixed_param"},
       {"    algorithm = fixed_param", "    num_chains = 1 (Default)"}},
      {{"variational"},
       {"  variational", "    algorithm = meanfield (Default)",
        "      meanfield", "    iter = 10000 (Default)"}},
      {{"diagnose"},
       {"    test = gradient (Default)", "      gradient",
        "        epsilon = 1e-06 (Default)", "        error = 1e-06 (Default)",
        "id = 1 (Default)"}},
      {{"sample", "random", "seed=0", "output", "sig_figs=3"},
       {"random", "  seed = 0", "output", "  file = output.csv (Default)",
        "  diagnostic_file =  (Default)", "  refresh = 100 (Default)",
        "  sig_figs = 3"}},
  };
  for (const auto& ec : cases) {
    command_line c(ec.tokens);
    ASSERT_EQ(0, c.status) << join(ec.tokens);
    const std::vector<std::string> echo = c.echo();
    EXPECT_NE(echo.end(), std::search(echo.begin(), echo.end(),
                                      ec.lines.begin(), ec.lines.end()))
        << join(ec.tokens);
  }
}

TEST(ArgumentParser, RejectsBadValuesWithTwoLinesAndFails) {
  struct bad_case {
    std::vector<std::string> tokens;
    // The text after the equals sign exactly as given; valid below is the rule text that the
    // argument prints.
    std::string value;
    std::string name;
    std::string valid;
  };
  const std::string sig_figs_valid
      = "0 <= integer <= 18 or -1 to use the default number of significant "
        "figures";
  // 4294967296 is 2 to the power 32, one more than the largest seed accepted; -1 is the one
  // negative value with a meaning.
  const std::string seed_valid
      = "non-negative integer < 4294967296  or -1 to generate seed from "
        "system time";
  // The rows cover malformed text, values outside the rule and values too large for the type. An
  // integer must fill the whole text: 12abc, 1e3, 4.0, 0x10, an empty string and a leading space
  // are refused. id=2147483648 is one above the largest 32-bit int and gives the same two lines as
  // a negative id. delta=1 is refused here while 0.1 and 0.9999 are accepted in the next test, so
  // its range includes the lower end and not the upper.
  const std::vector<bad_case> cases = {
      {{"sample", "num_samples=-1"}, "-1", "num_samples", "0 <= num_samples"},
      {{"sample", "num_samples=12abc"}, "12abc", "num_samples",
       "0 <= num_samples"},
      {{"sample", "num_samples=1e3"}, "1e3", "num_samples",
       "0 <= num_samples"},
      {{"sample", "num_samples="}, "", "num_samples", "0 <= num_samples"},
      {{"sample", "num_samples=abc"}, "abc", "num_samples",
       "0 <= num_samples"},
      {{"sample", "num_samples= 5"}, " 5", "num_samples", "0 <= num_samples"},
      {{"sample", "num_samples=99999999999"}, "99999999999", "num_samples",
       "0 <= num_samples"},
      {{"sample", "num_warmup=-10"}, "-10", "num_warmup", "0 <= num_warmup"},
      {{"sample", "thin=0"}, "0", "thin", "0 < thin"},
      {{"sample", "num_chains=0"}, "0", "num_chains", "0 < num_chains"},
      {{"sample", "save_warmup=True"}, "True", "save_warmup",
       "[0, 1, false, true]"},
      {{"sample", "adapt", "window=-1"}, "-1", "window", "0 <= window"},
      {{"sample", "adapt", "init_buffer=7.5"}, "7.5", "init_buffer",
       "0 <= init_buffer"},
      {{"sample", "adapt", "delta=1"}, "1", "delta",
       "0.100000 <= delta <= 1.000000"},
      {{"sample", "adapt", "delta=0.05"}, "0.05", "delta",
       "0.100000 <= delta <= 1.000000"},
      {{"sample", "adapt", "gamma=0"}, "0", "gamma", "0 < gamma"},
      {{"sample", "algorithm=hmc", "stepsize=0.1x"}, "0.1x", "stepsize",
       "0 < stepsize"},
      {{"sample", "algorithm=hmc", "stepsize=nan"}, "nan", "stepsize",
       "0 < stepsize"},
      {{"sample", "algorithm=hmc", "stepsize_jitter=1.5"}, "1.5",
       "stepsize_jitter", "0.000000 <= stepsize_jitter <= 1.000000"},
      {{"sample", "algorithm=hmc", "engine=nuts", "max_depth=0"}, "0",
       "max_depth", "0 < max_depth"},
      {{"sample", "algorithm=hmc", "metric=bogus"}, "bogus", "metric",
       "unit_e, diag_e, dense_e"},
      {{"sample", "algorithm=gibbs"}, "gibbs", "algorithm",
       "hmc, fixed_param"},
      {{"method=nonsense"}, "nonsense", "method",
       "sample, optimize, variational, diagnose, generate_quantities, "
       "pathfinder, log_prob, laplace"},
      {{"sample", "output", "sig_figs=19"}, "19", "sig_figs", sig_figs_valid},
      {{"sample", "output", "sig_figs=-2"}, "-2", "sig_figs", sig_figs_valid},
      {{"sample", "output", "refresh=-5"}, "-5", "refresh", "0 <= refresh"},
      {{"sample", "num_threads=2"}, "2", "num_threads", "num_threads == 1"},
      {{"sample", "random", "seed=4294967296"}, "4294967296", "seed",
       seed_valid},
      {{"sample", "random", "seed=-2"}, "-2", "seed", seed_valid},
      {{"sample", "random", "seed=99999999999999999999"},
       "99999999999999999999", "seed", seed_valid},
      {{"sample", "id=-1"}, "-1", "id", "id >= 0"},
      {{"sample", "id=2147483648"}, "2147483648", "id", "id >= 0"},
      {{"optimize", "iter=0x10"}, "0x10", "iter", "0 < iter"},
      {{"optimize", "algorithm=bfgs", "tol_obj=-1e-3"}, "-1e-3", "tol_obj",
       "0 < tol_obj"},
      {{"variational", "algorithm=fullrank", "eta=0"}, "0", "eta", "0 < eta"},
      {{"pathfinder", "history_size=0"}, "0", "history_size",
       "0 < history_size"},
      {{"pathfinder", "num_paths=4.0"}, "4.0", "num_paths", "0 < num_paths"},
      {{"diagnose", "test=gradient", "epsilon=0"}, "0", "epsilon",
       "0 < epsilon"},
      {{"laplace", "draws=-1"}, "-1", "draws", "0 <= draws"},
      {{"log_prob", "jacobian=yes"}, "yes", "jacobian",
       "[0, 1, false, true]"},
  };
  for (const auto& bc : cases) {
    // Tokens after the bad one are never read.
    std::vector<std::string> tokens = bc.tokens;
    // Were it read, err would get a mistyped report after the two lines and the comparison below
    // would fail.
    tokens.push_back("not_an_argument");
    command_line c(tokens);
    EXPECT_EQ(64, c.status) << join(tokens);
    // The value is quoted unchanged. For num_samples= it is empty, so the first line begins with a
    // space.
    const std::vector<std::string> expected
        = {bc.value + " is not a valid value for \"" + bc.name + "\"",
           "  Valid values: " + bc.valid};
    EXPECT_EQ(expected, c.err.lines) << join(tokens);
    EXPECT_TRUE(c.out.lines.empty()) << join(tokens);
  }
}

TEST(ArgumentParser, AcceptsValuesAtTheEdgesOfTheirRules) {
  struct good_case {
    std::vector<std::string> tokens;
    // Names from the top level down to the leaf, with the chosen value after the name of a list.
    std::vector<const char*> path;
    std::string shown;  // the echo's value text
    // True when the value equals the default, even if the user typed it.
    bool is_default;
  };
  // The expected text can differ from what was typed, as it is printed from the parsed value: +12
  // gives 12, save_warmup=1 gives true, 0x1p-3 gives 0.125, and delta=0.80 gives 0.8 and counts as
  // the default. A real number may be hexadecimal or inf, although an integer refuses 0x10. A
  // token is split at its first equals sign, so file=a=b.json gives a=b.json. metric is given
  // twice and the last one holds, unlike a repeated id at the top level, which is reported as
  // misplaced.
  const std::vector<good_case> cases = {
      {{"sample", "num_samples=0"}, {"method", "sample", "num_samples"}, "0",
       false},
      {{"sample", "num_samples=+12"}, {"method", "sample", "num_samples"},
       "12", false},
      {{"sample", "save_warmup=1"}, {"method", "sample", "save_warmup"},
       "true", false},
      {{"sample", "adapt", "delta=0.1"},
       {"method", "sample", "adapt", "delta"}, "0.1", false},
      {{"sample", "adapt", "delta=0.9999"},
       {"method", "sample", "adapt", "delta"}, "0.9999", false},
      {{"sample", "adapt", "delta=0.80"},
       {"method", "sample", "adapt", "delta"}, "0.8", true},
      {{"sample", "adapt", "window=4294967295"},
       {"method", "sample", "adapt", "window"}, "4294967295", false},
      {{"sample", "adapt", "init_buffer=0"},
       {"method", "sample", "adapt", "init_buffer"}, "0", false},
      {{"sample", "algorithm=hmc", "stepsize=inf"},
       {"method", "sample", "algorithm", "hmc", "stepsize"}, "inf", false},
      {{"sample", "algorithm=hmc", "stepsize=0x1p-3"},
       {"method", "sample", "algorithm", "hmc", "stepsize"}, "0.125", false},
      {{"sample", "algorithm=hmc", "stepsize_jitter=1"},
       {"method", "sample", "algorithm", "hmc", "stepsize_jitter"}, "1",
       false},
      {{"sample", "algorithm=hmc", "metric=unit_e", "metric=dense_e"},
       {"method", "sample", "algorithm", "hmc", "metric"}, "dense_e", false},
      {{"sample", "random", "seed=4294967295"}, {"random", "seed"},
       "4294967295", false},
      {{"sample", "random", "seed=0"}, {"random", "seed"}, "0", false},
      {{"sample", "output", "sig_figs=0"}, {"output", "sig_figs"}, "0",
       false},
      {{"sample", "output", "sig_figs=18"}, {"output", "sig_figs"}, "18",
       false},
      {{"sample", "output", "sig_figs=-1"}, {"output", "sig_figs"}, "-1",
       true},
      {{"sample", "num_threads=1"}, {"num_threads"}, "1", true},
      {{"sample", "init=0.5"}, {"init"}, "0.5", false},
      {{"sample", "init="}, {"init"}, "", false},
      {{"sample", "data", "file=a=b.json"}, {"data", "file"}, "a=b.json",
       false},
      {{"diagnose", "test=gradient", "epsilon=1e-300"},
       {"method", "diagnose", "test", "gradient", "epsilon"}, "1e-300", false},
      {{"laplace", "draws=0"}, {"method", "laplace", "draws"}, "0", false},
      {{"pathfinder", "num_paths=1"}, {"method", "pathfinder", "num_paths"},
       "1", false},
  };
  for (const auto& gc : cases) {
    command_line c(gc.tokens);
    EXPECT_EQ(0, c.status) << join(gc.tokens);
    EXPECT_TRUE(c.err.lines.empty()) << join(gc.tokens);
    velacli::argument* node = c.parser->arg(gc.path[0]);
    // The first name is looked up in the parser and the rest node by node. A name that is not
    // found leaves node null and ends the loop.
    for (std::size_t i = 1; node != nullptr && i < gc.path.size(); ++i)
      node = node->arg(gc.path[i]);
    // dynamic_cast of a null pointer gives null, so the check below covers both a missing node and
    // one that holds no value.
    auto* leaf = dynamic_cast<velacli::valued_argument*>(node);
    ASSERT_NE(nullptr, leaf) << join(gc.tokens);
    EXPECT_EQ(gc.shown, leaf->print_value()) << join(gc.tokens);
    EXPECT_EQ(gc.is_default, leaf->is_default()) << join(gc.tokens);
  }
}

TEST(ArgumentParser, ReportsMistypedOrMisplacedTokensWithSuggestions) {
  // In these rows the line appears only when the name is known somewhere in the tree; foo and
  // Sample get no suggestions.
  const std::string perhaps
      = "Perhaps you meant one of the following valid configurations?";
  // Added at the end when no method was chosen, whether or not another complaint came first: id=2
  // alone gives just this line.
  const std::string no_method = "A method must be specified!";
  struct mistyped_case {
    std::vector<std::string> tokens;
    std::vector<std::string> err;
  };
  // Each suggestion is a full path from the top, one line for each place where the name exists:
  // history_size is found under lbfgs and under pathfinder, so there are two. A placeholder stands
  // for the value, except where the token is itself a choice: sample leads to method=sample. Names
  // are compared with their case, so Sample is unknown. id=3 is refused because id has been taken
  // already; a bare method is used up in the same way, which leaves the sample after it without a
  // place.
  const std::vector<mistyped_case> cases = {
      {{"method=sample", "sample"},
       {"sample is either mistyped or misplaced.", perhaps,
        "  method=sample"}},
      {{"method", "sample"},
       {"sample is either mistyped or misplaced.", perhaps,
        "  method=sample"}},
      {{"sample", "id=2", "id=3"},
       {"id=3 is either mistyped or misplaced.", perhaps, "  id=<int>"}},
      {{"opencl"},
       {"opencl is either mistyped or misplaced.",
        "Re-compile the model with VELA_OPENCL to use OpenCL VelaCli "
        "arguments.",
        no_method}},
      {{"foo=1"}, {"foo=1 is either mistyped or misplaced.", no_method}},
      {{"id=2"}, {no_method}},
      {{"optimize", "algorithm=bfgs", "history_size=10"},
       {"history_size=10 is either mistyped or misplaced.", perhaps,
        "  method=optimize algorithm=lbfgs history_size=<int>",
        "  method=pathfinder history_size=<int>"}},
      {{"sample", "algorithm=hmc", "engine=static", "max_depth=5"},
       {"max_depth=5 is either mistyped or misplaced.", perhaps,
        "  method=sample algorithm=hmc engine=nuts max_depth=<int>"}},
      // The second adapt is met inside the adapt group, which refuses it
      // silently; the parser then reports it.
      {{"sample", "adapt", "engaged=0", "adapt", "delta=0.9"},
       {"adapt is either mistyped or misplaced.", perhaps,
        "  method=sample adapt", "  method=variational adapt"}},
      {{"sample", "seed=5"},
       {"seed=5 is either mistyped or misplaced.", perhaps,
        "  random seed=<x>"}},
      {{"sample", "metric=dense_e"},
       {"metric=dense_e is either mistyped or misplaced.", perhaps,
        "  method=sample algorithm=hmc metric=<list_element>"}},
      {{"Sample"}, {"Sample is either mistyped or misplaced.", no_method}},
  };
  for (const auto& mc : cases) {
    command_line c(mc.tokens);
    EXPECT_EQ(64, c.status) << join(mc.tokens);
    // The whole of err is compared, so an extra line or another order of suggestions fails too.
    EXPECT_EQ(mc.err, c.err.lines) << join(mc.tokens);
    EXPECT_TRUE(c.out.lines.empty()) << join(mc.tokens);
  }
}

TEST(ArgumentParser, LooksUpTopLevelArgumentsByExactName) {
  command_line c({"sample"});
  ASSERT_NE(nullptr, c.parser->arg("method"));
  EXPECT_EQ("num_threads", c.parser->arg("num_threads")->name());
  EXPECT_EQ(nullptr, c.parser->arg("Method"));
  // sample was selected, but it is a choice below method and not a top-level argument.
  EXPECT_EQ(nullptr, c.parser->arg("sample"));
  // The seven are method, id, data, init, random, output and num_threads, with method in front, as
  // the next check needs.
  ASSERT_EQ(7u, c.args.list().size());
  // These compare addresses: the parser hands out the objects of args and not copies, and method()
  // refers to the same object.
  EXPECT_EQ(c.parser->arg("method"), c.args.list()[0]);
  EXPECT_EQ(c.parser->arg("method"), &c.parser->method());
}
