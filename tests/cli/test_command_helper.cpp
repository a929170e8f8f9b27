// The driver's loaders and argument checks, against the compiled model.

#include "velacli/command_helper.hpp"

#include "vela/model/new_model.hpp"
#include "tests/support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::write_file;

namespace fs = std::filesystem;

// Runs `f` and returns the message of the std::invalid_argument it throws.
template <typename F>
std::string invalid_argument_message(F f) {
  // Other exception types pass through and fail the calling test. The fixed text returned on
  // success lets accepted cases be checked with the same string comparison as refused ones.
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// Gives each test an empty folder of its own, the context of the shared data file, and ownership
// of the models it builds.
class CommandHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's own name is part of the path, so two tests of this fixture do not write into the
    // same folder.
    dir_ = fs::path(::testing::TempDir()) / "velacli_helper" / info->name();
    // A failed earlier run leaves its folder behind, so old files are cleared first; otherwise a
    // test that expects a missing file could find one. Removing a folder that does not exist is no
    // error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    data_ = velacli::get_var_context(std::string(VELA_TEST_DATA_DIR)
                                     + "/pair.json");
  }
  void TearDown() override {
    // After a failure the folder stays, so the files of the failing test can be inspected.
    if (!HasFailure())
      fs::remove_all(dir_);
  }

  // The model on tests/cli/data/pair.json: theta.1, theta.2.
  vela::model::model_base& model() { return keep(new_model(*data_, 0, nullptr)); }

  // Takes ownership of a model that new_model returns by reference. Pass a model in just once,
  // since a second call with the same one would delete it twice. Each call to model() builds a new
  // model, so tests that need it repeatedly hold on to the reference.
  vela::model::model_base& keep(vela::model::model_base& m) {
    models_.emplace_back(&m);
    return m;
  }

  // Expected messages are built with this too, so they contain the same spelling of the path that
  // was passed to the function under test.
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }

  fs::path dir_;
  std::shared_ptr<vela::io::var_context> data_;
  // Declared after data_, so these models are destroyed before the context model() built them
  // from.
  std::vector<std::unique_ptr<vela::model::model_base>> models_;
};

TEST_F(CommandHelper, VecVarContextReadsPerChainFilesOrOneSharedFile) {
  write_file(path("inits_1.json"), "{\"a\": 1}");
  write_file(path("inits_2.json"), "{\"a\": 2}");
  std::vector<std::string> read;
  // The chain id goes in before the ending: "inits.json" with two chains from id 1 looks for
  // inits_1.json and inits_2.json. The last argument collects the names of the files read, in
  // chain order.
  auto contexts
      = velacli::get_vec_var_context(path("inits.json"), 2, 1, &read);
  ASSERT_EQ(contexts.size(), 2u);
  EXPECT_EQ(contexts[0]->vals_r("a"), std::vector<double>{1});
  EXPECT_EQ(contexts[1]->vals_r("a"), std::vector<double>{2});
  EXPECT_EQ(read, (std::vector<std::string>{path("inits_1.json"),
                                            path("inits_2.json")}));

  // Only the given file: every chain shares its one context.
  write_file(path("shared.json"), "{\"a\": 3}");
  // Emptied so that the comparison below sees just what the next call records.
  read.clear();
  contexts = velacli::get_vec_var_context(path("shared.json"), 3, 1, &read);
  ASSERT_EQ(contexts.size(), 3u);
  // Compares the pointers, not the contents: the chains hold the same context object, and the file
  // is listed as read once rather than three times.
  EXPECT_EQ(contexts[0], contexts[2]);
  EXPECT_EQ(contexts[0]->vals_r("a"), std::vector<double>{3});
  EXPECT_EQ(read, std::vector<std::string>{path("shared.json")});

  // The first chain id names the files.
  write_file(path("seven_7.json"), "{\"a\": 7}");
  write_file(path("seven_8.json"), "{\"a\": 8}");
  // With two chains from id 7 the files are numbered 7 and 8, so index 1 holds the data of chain
  // 8. The list of files read is optional and left out here.
  contexts = velacli::get_vec_var_context(path("seven.json"), 2, 7);
  EXPECT_EQ(contexts[1]->vals_r("a"), std::vector<double>{8});

  // An empty name touches nothing: one empty context for all chains.
  contexts = velacli::get_vec_var_context("", 4, 1);
  ASSERT_EQ(contexts.size(), 4u);
  EXPECT_EQ(contexts[0], contexts[3]);
  EXPECT_FALSE(contexts[0]->contains_r("a"));
}

TEST_F(CommandHelper, VecVarContextRefusesBadNamesAndMissingFiles) {
  // Both the first chain's file and the base file exist, yet the call must fail: once half_1.json
  // is found, a missing half_2.json is an error and half.json is not used in its place.
  write_file(path("half_1.json"), "{}");
  write_file(path("half.json"), "{}");
  struct bad_case {
    std::string name;
    std::string message;
  };
  // The ending runs from the last dot of the whole string, folders included, so "out.d/inits" has
  // the ending ".d/inits". A name without a dot gets a message of its own.
  const bad_case cases[] = {
      {path("half.json"), "Found \"" + path("half_1.json")
                              + "\" but cannot open \"" + path("half_2.json")
                              + "\"\n"},
      {path("none.json"), "Searching for  \"\"" + path("none_1.json")
                              + "\" and base file \"" + path("none.json")
                              + "\"\nCan't open either of specified files,\""
                              + path("none_1.json") + "\" and base file \""
                              + path("none.json") + "\"\n"},
      {"inits.txt", "file ending of .txt is not supported by velacli"},
      {"inits", "Found: \"inits\" but user specified files must end in .json "
                "or .R"},
      {"out.d/inits", "file ending of .d/inits is not supported by velacli"},
      // A folder where a file is expected is no file without variables.
      {path("dir.json"), "Can't open specified file, \"" + path("dir_1.json")
                             + "\": it is a directory\n"},
  };
  // Carries the name the first chain looks for, so the search for dir.json meets a folder there.
  // It must exist before the loop runs.
  fs::create_directory(dir_ / "dir_1.json");
  for (const bad_case& c : cases)
    EXPECT_EQ(invalid_argument_message(
                  [&] { velacli::get_vec_var_context(c.name, 2, 1); }),
              c.message);
}

// The single-file loader is more lenient than get_vec_var_context, which refuses .txt: here a name
// that does not end in .json is read as RDump after a warning on stderr.
TEST_F(CommandHelper, NonJsonNamesAreReadAsRDumpWithAWarning) {
  write_file(path("d.json"), "{\"a\": 1}");
  write_file(path("d.R"), "a <- 2\n");
  write_file(path("d.txt"), "a <- 3\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(velacli::get_var_context(path("d.json"))->vals_r("a")[0], 1);
  // Also ends the capture. GoogleTest allows one stderr capture at a time, so each CaptureStderr
  // needs its matching call before the next one starts.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  for (const char* name : {"d.R", "d.txt"}) {
    ::testing::internal::CaptureStderr();
    // The context is dropped because just the warning matters here.
    velacli::get_var_context(path(name));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Warning: file '" + path(name)
                  + "' is being read as an 'RDump' file.\n\tThis format is "
                    "deprecated and will not receive new features.\n"
                    "\tConsider saving your data in JSON format instead.\n");
  }
}

TEST_F(CommandHelper, ParseVelaCsvComparesTheParameterWindow) {
  // offset is the number of leading columns before the first model parameter, and rows is the
  // number of draws. With lp__ and accept_stat__ in front of theta.1 the offset is 2.
  struct csv_case {
    const char* text;
    bool accepted;
    std::size_t offset;
    std::size_t rows;
  };
  // The model's names must follow the leading internal columns without a gap and in order. Further
  // columns after them are allowed, and a header without draws is accepted with zero rows.
  const csv_case cases[] = {
      {"lp__,accept_stat__,theta.1,theta.2\n0,1,2,3\n4,5,6,7\n", true, 2, 2},
      {"# c\nlp__,theta.1,theta.2,extra\n0,1,2,3\n", true, 1, 1},
      {"lp__,accept_stat__,theta.1,theta.2\n", true, 2, 0},
      // A last comment line without a line end is no cut row.
      {"lp__,accept_stat__,theta.1,theta.2\n0,1,2,3\n# end", true, 2, 1},
      // Internal names only count while they lead the header.
      {"lp__,theta.1,energy__,theta.2\n0,1,2,3\n", false, 0, 0},
      {"lp__,theta.2,theta.1\n0,1,2\n", false, 0, 0},
      {"lp__,theta.1\n0,1\n", false, 0, 0},
  };
  vela::model::model_base& m = model();
  std::vector<std::string> names = velacli::get_constrained_param_names(m);
  for (const csv_case& c : cases) {
    write_file(path("f.csv"), c.text);
    vela::io::vela_csv fitted;
    // Reset for each case so that results of an earlier file cannot satisfy a later check.
    std::size_t offset = 0, rows = 0, cols = 0;
    std::string message = invalid_argument_message([&] {
      velacli::parse_vela_csv(path("f.csv"), m, names, fitted, offset, rows,
                              cols);
    });
    if (c.accepted) {
      EXPECT_EQ(message, "(nothing thrown)") << c.text;
      EXPECT_EQ(offset, c.offset) << c.text;
      EXPECT_EQ(rows, c.rows) << c.text;
      // Counts the model's parameters, not the file's columns: the second case has four columns
      // and still gives 2.
      EXPECT_EQ(cols, 2u);
    } else {
      EXPECT_EQ(message, "Mismatch between model and fitted_parameters csv "
                         "file \"" + path("f.csv") + "\"\n")
          << c.text;
    }
  }
  // A draw line narrower than the header, or a field that is not wholly a
  // number, is refused with its file, line and column.
  const std::pair<std::string, std::string> bad_draws[] = {
      {"# c\nlp__,accept_stat__,theta.1,theta.2\n0,1,2\n",
       "Error: expected 4 columns, but found 3 instead for row 1 (file \""
           + path("f.csv") + "\", line 3)"},
      {"lp__,theta.1,theta.2\n# Adaptation terminated\n# Step size = 1\n"
       "0,1,2\n\n0,0.2junk,2\n",
       "Error reading draws, file \"" + path("f.csv")
           + "\", line 6, column 2: \"0.2junk\" is not a number"},
      // A file cut inside its last row or inside its column names.
      {"lp__,accept_stat__,theta.1,theta.2\n0,1,2,3\n0,1,2,3.1",
       "Error reading draws, file \"" + path("f.csv")
           + "\", line 3: the file ends inside a row (the line has no line "
             "end)"},
      {"# c\nlp__,accept_stat__,theta.1,theta.2",
       "Error reading column names, file \"" + path("f.csv")
           + "\", line 2: the file ends inside a row (the line has no line "
             "end)"},
  };
  for (const auto& c : bad_draws) {
    write_file(path("f.csv"), c.first);
    vela::io::vela_csv fitted;
    std::size_t offset = 0, rows = 0, cols = 0;
    EXPECT_EQ(invalid_argument_message([&] {
                velacli::parse_vela_csv(path("f.csv"), m, names, fitted,
                                        offset, rows, cols);
              }),
              c.second)
        << c.first;
  }
  // The blank before lp__ makes reading the column names fail, which is reported differently from
  // names that read well but do not match the model.
  write_file(path("g.csv"), "# c\n lp__,theta.1,theta.2\n");
  vela::io::vela_csv fitted;
  std::size_t offset = 0, rows = 0, cols = 0;
  EXPECT_EQ(invalid_argument_message([&] {
              velacli::parse_vela_csv(path("g.csv"), m, names, fitted, offset,
                                      rows, cols);
            }),
            "Error reading fitted param names from sample csv file \""
                + path("g.csv") + "\"\n");
}

// Follows the driver's two steps: parse_vela_csv checks the file and fills in the window, then
// unconstrain_params_csv uses that window to pick the parameter columns.
TEST_F(CommandHelper, UnconstrainParamsCsvReadsEveryRowOfTheWindow) {
  write_file(path("f.csv"),
             "lp__,accept_stat__,theta.1,theta.2,extra\n0,1,2,3,9\n4,5,6,7,9\n");
  vela::model::model_base& m = model();
  vela::io::vela_csv fitted;
  std::size_t offset = 0, rows = 0, cols = 0;
  velacli::parse_vela_csv(path("f.csv"), m,
                          velacli::get_constrained_param_names(m), fitted,
                          offset, rows, cols);
  // With offset 2 and two columns, the first row 0,1,2,3,9 yields {2, 3}: lp__, accept_stat__ and
  // the extra column are left out. The values come through unchanged, so for this model the
  // unconstrained and constrained values agree.
  auto points = velacli::unconstrain_params_csv(m, fitted, offset, rows, cols);
  EXPECT_EQ(points, (std::vector<std::vector<double>>{{2, 3}, {6, 7}}));
}

TEST_F(CommandHelper, LaplaceModeCsvChecksItsHeaderAndValues) {
  const std::string lead = "# method = optimize\n";
  struct mode_case {
    std::string text;
    std::string message;
  };
  // The minimum of three columns is lp__ plus the model's two parameters, and it applies to the
  // header as well as to the row of values. The first case is well formed throughout and is
  // refused for its method alone.
  const mode_case cases[] = {
      {"# method = sample\nlp__,theta.1,theta.2\n0,1,2\n",
       "CSV file is not output from Vela optimization\n"},
      {lead + "lp__,theta.1,theta.2\n0,1\n",
       "CSV file is incomplete, expecting at least 3 columns.\n"},
      {lead + "lp__,theta.1\n0,1\n",
       "CSV file is incomplete, expecting at least 3 columns.\n"},
      {lead + "lp__,theta.1,beta\n0,1,2\n",
       "Mismatch between model params and VelaCSV file \"" + path("m.csv")
           + "\",  expecting param \"theta.2\", found \"beta\"\n"},
      // A bad value before a bad name is reported first.
      {lead + "lp__,theta.1,beta\n0,abc,2\n",
       "Error parsing CSV file, bad value for theta.1: \"abc\" (file \""
           + path("m.csv") + "\", line 3, column 2)\n"},
      // A number only when the whole field is one.
      {lead + "# c\nlp__,theta.1,theta.2\n0,1.5abc,-2\n",
       "Error parsing CSV file, bad value for theta.1: \"1.5abc\" (file \""
           + path("m.csv") + "\", line 4, column 2)\n"},
      {lead + "lp__,theta.1,theta.2\n0,1,1.2.3\n",
       "Error parsing CSV file, bad value for theta.2: \"1.2.3\" (file \""
           + path("m.csv") + "\", line 3, column 3)\n"},
      {lead + "lp__,theta.1,theta.2\n0,1.5,-2 x\n",
       "Error parsing CSV file, bad value for theta.2: \"-2 x\" (file \""
           + path("m.csv") + "\", line 3, column 3)\n"},
      {lead + "lp__,theta.1,theta.2\n0,,-2\n",
       "Error parsing CSV file, bad value for theta.1: \"\" (file \""
           + path("m.csv") + "\", line 3, column 2)\n"},
      // The line of the last row, which is the one read.
      {lead + "lp__,theta.1,theta.2\n0,1,2\n0,1,x\n",
       "Error parsing CSV file, bad value for theta.2: \"x\" (file \""
           + path("m.csv") + "\", line 4, column 3)\n"},
      // Cut inside the last row or the column names; no row at all.
      {lead + "lp__,theta.1,theta.2\n0,1,2\n0,1,1.9",
       "Error reading mode, file \"" + path("m.csv")
           + "\", line 4: the file ends inside a row (the line has no line "
             "end)"},
      {lead + "lp__,theta.1,theta.2",
       "Error reading mode, file \"" + path("m.csv")
           + "\", line 2: the file ends inside a row (the line has no line "
             "end)"},
      {lead + "lp__,theta.1,theta.2\n",
       "CSV file \"" + path("m.csv")
           + "\" holds no row of values, so it gives no mode.\n"},
      {lead + "lp__,theta.1,theta.2\n\n# c\n",
       "CSV file \"" + path("m.csv")
           + "\" holds no row of values, so it gives no mode.\n"},
  };
  // One model serves all the cases, since reading a mode file depends on it just for the parameter
  // names and their count.
  vela::model::model_base& m = model();
  for (const mode_case& c : cases) {
    write_file(path("m.csv"), c.text);
    EXPECT_EQ(invalid_argument_message(
                  [&] { velacli::get_laplace_mode(path("m.csv"), m); }),
              c.message)
        << c.text;
  }
  // Blanks around a number are skipped; the last row counts: with
  // save_iterations the rows before it are the start and the iterates.
  write_file(path("m.csv"),
             lead + "lp__,theta.1,theta.2\n9,9,9\n0, 1.5 ,-2\n\n# end");
  // Of the two rows, 9,9,9 is passed over and 0, 1.5 ,-2 is used; lp__ is dropped, leaving two
  // values. The blank line and the closing comment after the last row do not count as rows, even
  // though the comment has no line end.
  Eigen::VectorXd mode = velacli::get_laplace_mode(path("m.csv"), m);
  // Stops the test on a wrong size, because the checks below index the vector.
  ASSERT_EQ(mode.size(), 2);
  EXPECT_EQ(mode(0), 1.5);
  EXPECT_EQ(mode(1), -2);

  // A JSON mode file needs neither a method line nor lp__; it gives the parameters by variable
  // name, with theta as one array.
  write_file(path("m.json"), "{\"theta\": [0.5, 4]}");
  mode = velacli::get_laplace_mode(path("m.json"), m);
  EXPECT_EQ(mode(1), 4);
  // The test writes no m.R, and the message is about the ending, not about a file that cannot be
  // opened.
  EXPECT_EQ(invalid_argument_message(
                [&] { velacli::get_laplace_mode("m.R", m); }),
            "Mode file must be CSV or JSON, found m.R\n");
}

TEST_F(CommandHelper, ConstrainedValuesThatDoNotFitAreRefused) {
  // Three values for a theta that has two in this model.
  write_file(path("c.json"), "{\"theta\": [1, 2, 3]}");
  std::string message = invalid_argument_message([&] {
    velacli::unconstrain_params_var_context(path("c.json"), model());
  });
  // Searches for this part alone, so the test does not depend on what else the message says about
  // the cause.
  EXPECT_NE(message.find("\nBad or missing parameter values, cannot "
                         "unconstrain.\n"),
            std::string::npos)
      << message;
}

TEST_F(CommandHelper, UparamsRTakesRowsOfItsArray) {
  vela::model::model_base& m = model();
  // Each inner array is one point, so a 3 x 2 array gives three points of two values, in file
  // order.
  write_file(path("three.json"),
             "{\"params_r\": [[1, 2], [3, 4], [5, 6]]}");
  EXPECT_EQ(velacli::get_uparams_r(path("three.json"), m),
            (std::vector<std::vector<double>>{{1, 2}, {3, 4}, {5, 6}}));
  // A flat array is a single point, so its length must equal the number of parameters.
  write_file(path("one.json"), "{\"params_r\": [7, 8]}");
  EXPECT_EQ(velacli::get_uparams_r(path("one.json"), m),
            (std::vector<std::vector<double>>{{7, 8}}));

  struct bad_case {
    const char* text;
    const char* message;
  };
  // The shape decides, not the total count: the first case holds six values, enough for three
  // points of two, but its rows have three each and it is refused. An empty array is reported in
  // the same way as an absent variable.
  const bad_case cases[] = {
      {"{\"params_r\": [[1, 2, 3], [4, 5, 6]]}",
       "Incorrect number of unconstrained parameters provided! Model has 2 "
       "parameters but 3 were found."},
      // Two points of two, written as a 2 x 1 x 2 array: no layout of its
      // values as points is the file's own.
      {"{\"params_r\": [[[1, 2]], [[3, 4]]]}",
       "Incorrect number of unconstrained parameters provided! Model has 2 "
       "parameters but params_r has 3 dimensions; it must be a vector or an "
       "array of vectors."},
      {"{\"params_r\": 0.5}",
       "Incorrect number of unconstrained parameters provided! Model has 2 "
       "parameters but params_r is a scalar; it must be a vector or an array "
       "of vectors."},
      {"{\"theta\": [1, 2]}",
       "Unconstrained parameters file has no variable 'params_r' with "
       "unconstrained parameter values!"},
      {"{\"params_r\": []}",
       "Unconstrained parameters file has no variable 'params_r' with "
       "unconstrained parameter values!"},
  };
  for (const bad_case& c : cases) {
    write_file(path("bad.json"), c.text);
    EXPECT_EQ(invalid_argument_message(
                  [&] { velacli::get_uparams_r(path("bad.json"), m); }),
              c.message)
        << c.text;
  }
}

TEST_F(CommandHelper, ModelWithoutParametersHasNothingToEstimate) {
  write_file(path("empty.json"),
             "{\"N\": 0, \"D\": 0, \"y\": [], \"prior_mean\": [], "
             "\"prior_std\": [], \"y_std\": []}");
  auto data = velacli::get_var_context(path("empty.json"));
  // Built directly because model() uses the fixture's data file, and this test needs the zero
  // sizes that leave the model without parameters.
  vela::model::model_base& m = keep(new_model(*data, 0, nullptr));
  EXPECT_EQ(invalid_argument_message(
                [&] { velacli::get_constrained_param_names(m); }),
            "Model pair_demo_model has no parameters, nothing to estimate.\n");
}

TEST(ParseInit, WholeNumbersAreRadiiEverythingElseNamesAFile) {
  struct init_case {
    const char* text;
    double radius;
    const char* file;
  };
  const init_case cases[] = {
      {"0", 0.0, ""},
      {"1.5", 1.5, ""},
      {"2e-1", 0.2, ""},
      {"8e307", 8e307, ""},
      // The bound quoted when a radius is refused reads back as the bound.
      {"8.988465674311579e+307", std::numeric_limits<double>::max() / 2, ""},
      {"inits.json", 2.0, "inits.json"},
      {"1.json", 2.0, "1.json"},
      {"2024_inits.json", 2.0, "2024_inits.json"},
      {"", 2.0, ""},
  };
  for (const init_case& c : cases) {
    double radius = -1;
    std::string file = "unset";
    velacli::parse_init(c.text, radius, file);
    EXPECT_EQ(radius, c.radius) << c.text;
    EXPECT_EQ(file, c.file) << c.text;
  }
  // 1e308 is a finite number, but 2e308, the width of its interval, is
  // not; so is the bound written to 15 digits, which reads back as a
  // larger double.
  for (const char* bad : {"-1", "-0.5", "inf", "nan", "-inf", "1e400", "1e308",
                          "8.98846567431158e+307"}) {
    double radius = 0;
    std::string file;
    EXPECT_EQ(invalid_argument_message(
                  [&] { velacli::parse_init(bad, radius, file); }),
              "Invalid init value " + std::string(bad)
                  + ": a radius must be at least 0 and at most "
                    "8.988465674311579e+307, half the largest finite number, "
                    "so that the width of (-radius, radius) is finite.\n");
  }
}

TEST_F(CommandHelper, InputThatIsAnOutputUnderAnotherNameConflicts) {
  write_file(path("in.json"), "{}");
  fs::create_directory(dir_ / "sub");
  // A symbolic link and a hard link give one file further names, even with another ending, so
  // comparing path strings would miss both conflicts.
  fs::create_symlink(dir_ / "in.json", dir_ / "sub" / "alias.csv");
  fs::create_hard_link(dir_ / "in.json", dir_ / "hard.csv");
  // Names the input and not the output that clashed, so one text fits all four spellings.
  const std::string message
      = "Filename conflict, init file " + path("in.json")
        + " and output file names are identical, must be different.\n";
  for (const std::string& output :
       {path("in.json"), path("sub/../in.json"), path("sub/alias.csv"),
        path("hard.csv")})
    EXPECT_EQ(invalid_argument_message([&] {
                // The clashing output comes second, after a harmless one, so a check that looked
                // at the first output alone would fail here.
                velacli::check_input_not_output("init", path("in.json"),
                                                {path("other.csv"), output});
              }),
              message)
        << output;
  // None of these is the same file: another ending, the same name in another folder, and an empty
  // output name, which is ignored.
  EXPECT_NO_THROW(velacli::check_input_not_output(
      "init", path("in.json"), {path("in.csv"), path("sub/in.json"), ""}));
  // Two spellings of one file that does not exist yet: relative to the
  // working folder and absolute, or through a link to its folder.
  fs::create_directory_symlink(dir_ / "sub", dir_ / "sub_link");
  // The working folder belongs to the whole process, so it is saved here and put back before the
  // results are checked.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  // From inside dir_, "new.csv" and the absolute path lead to the same place although no file is
  // there yet, so the comparison cannot rely on an existing file.
  std::string relative = invalid_argument_message([&] {
    velacli::check_input_not_output("output", "new.csv",
                                    {path("new.csv")});
  });
  // Both names come down to sub/new.csv, one through the link to the folder and the other after
  // the ".." is resolved.
  std::string linked = invalid_argument_message([&] {
    velacli::check_input_not_output("output", "sub_link/new.csv",
                                    {"./sub/../sub/new.csv"});
  });
  // The counterpart: an equal last name in a different folder is no conflict.
  std::string apart = invalid_argument_message([&] {
    velacli::check_input_not_output("output", "new.csv", {"sub/new.csv"});
  });
  // Needed before TearDown, which deletes dir_, and for later tests that use relative paths.
  fs::current_path(cwd);
  EXPECT_EQ(relative, "Filename conflict, output file new.csv and output file "
                      "names are identical, must be different.\n");
  EXPECT_EQ(linked, "Filename conflict, output file sub_link/new.csv and "
                    "output file names are identical, must be different.\n");
  EXPECT_EQ(apart, "(nothing thrown)");
  // An empty input name means there is no input file, so nothing can clash with it.
  EXPECT_NO_THROW(
      velacli::check_input_not_output("init", "", {path("in.json")}));
}

}  // namespace
