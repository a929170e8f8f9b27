/*
 * Tests the run header, its time format, the compile information and the profiling table against
 * text collected in string streams. The header tests share a setup that parses a command line and
 * builds a model, then hand these to the writers and cut the output into lines. Fixed text is
 * compared exactly, while clock times, thread ids and measured durations are checked by form, by
 * bounds or against the object they came from.
 */
#include "velacli/write_headers.hpp"

#include "tests/model/test_pair_model_context.hpp"
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/stream_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/model/new_model.hpp"
#include "velacli/arguments/arg_top_level.hpp"
#include "velacli/arguments/argument_parser.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A final newline yields no extra empty element, so lines.back() is the last line of real text.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// Whether text has the form 2026-03-07 09:05:02 UTC: "d" marks a digit.
bool is_datetime(const std::string& text) {
  const std::string form = "dddd-dd-dd dd:dd:dd UTC";
  // Equal lengths are required first, which keeps text[i] in range in the loop below.
  if (text.size() != form.size())
    return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    // The cast matters because std::isdigit is undefined for a negative char value.
    bool ok = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i]))
                             : text[i] == form[i];
    if (!ok)
      return false;
  }
  return true;
}

// The empty check is needed: find_first_not_of also returns npos for an empty string, which would
// then pass as a number.
bool is_number(const std::string& text) {
  return !text.empty()
         && text.find_first_not_of("0123456789") == std::string::npos;
}

TEST(RunHeaders, FormatsTimesInUtcWithTwoDigitFields) {
  // 57 years of 365 days and 14 leap days after 1970-01-01.
  const std::time_t new_year_2027 = (57 * 365 + 14) * 86400LL;
  EXPECT_EQ("2027-01-01 00:00:01 UTC",
            velacli::format_datetime(new_year_2027 + 1));
  EXPECT_EQ("1970-01-01 00:00:00 UTC", velacli::format_datetime(0));
  // 2026-03-07 09:05:02: 56 years with 14 leap days, then 31 + 28 + 6 days.
  const std::time_t march_2026
      = (56 * 365 + 14 + 31 + 28 + 6) * 86400LL + 9 * 3600 + 5 * 60 + 2;
  // Month, day, hour, minute and second are all below ten here, so each one needs its leading
  // zero.
  EXPECT_EQ("2026-03-07 09:05:02 UTC", velacli::format_datetime(march_2026));
}

TEST(RunHeaders, CurrentTimeIsNow) {
  using clock = std::chrono::system_clock;
  // Readings taken on both sides bracket the tested call, so a second that ticks over in between
  // does not break the test.
  const std::string before = velacli::format_datetime(
      clock::to_time_t(clock::now()));
  const std::string now = velacli::current_datetime();
  const std::string after = velacli::format_datetime(
      clock::to_time_t(clock::now()));
  EXPECT_TRUE(is_datetime(now)) << now;
  // Fixed-width fields from the year down compare as text.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

// The driver's argument tree, parsed from a command line, and the model.
struct run_setup {
  velacli::top_level_arguments args;
  std::unique_ptr<velacli::argument_parser> parser;
  // Owned by this struct. The unique_ptr member rules out copies and the declared destructor
  // suppresses the implicit move, so the model is deleted only once.
  vela::model::model_base* model = nullptr;

  explicit run_setup(std::vector<const char*> argv) {
    parser = std::make_unique<velacli::argument_parser>(args.list());
    std::ostringstream info, err;
    vela::callbacks::stream_writer info_writer(info), err_writer(err);
    status = parser->parse_args(static_cast<int>(argv.size()), argv.data(),
                                info_writer, err_writer);
    std::ostringstream messages;
    model = &new_model(pair_model_test::two_dim_data(), 1, &messages);
  }
  ~run_setup() {
    // The factory's model otherwise lives until the process ends.
    delete model;
  }
  // Set to -1 before the constructor body runs, although it is declared last; parse_args then
  // overwrites it, and 0 is the value the header test requires.
  int status = -1;
};

TEST(RunHeaders, DrawsHeaderHoldsVersionsModelTimeTreeAndCompileInfo) {
  run_setup run({"pair_demo", "sample"});
  ASSERT_EQ(0, run.status);
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* out = stream.get();
  vela::callbacks::unique_stream_writer<std::ostringstream> writer(
      std::move(stream), "# ");
  velacli::write_config(writer, *run.parser, *run.model);

  const std::vector<std::string> lines = split_lines(out->str());
  // Guards the fixed indexes and the iterator offsets below, which would be out of range on a
  // short output.
  ASSERT_GT(lines.size(), 11u);
  EXPECT_EQ("# vela_version_major = 2", lines[0]);
  EXPECT_EQ("# vela_version_minor = 36", lines[1]);
  EXPECT_EQ("# vela_version_patch = 0", lines[2]);
  EXPECT_EQ("# model = pair_demo_model", lines[3]);
  ASSERT_EQ(0u, lines[4].find("# start_datetime = ")) << lines[4];
  // The label "# start_datetime = " is 19 characters long: 2 for the prefix, 14 for the name and 3
  // for the equals sign with its spaces. The assertion above ensures that substr starts within the
  // line.
  EXPECT_TRUE(is_datetime(lines[4].substr(19)))
      << lines[4];
  EXPECT_EQ("# method = sample (Default)", lines[5]);
  EXPECT_EQ("#   sample", lines[6]);
  EXPECT_EQ("#     num_samples = 1000 (Default)", lines[7]);
  EXPECT_EQ("#     num_warmup = 1000 (Default)", lines[8]);
  // Counted from the end, so these two checks do not depend on how many lines the argument tree
  // takes.
  EXPECT_EQ("# velac_version = vudar3 v2.36.0", lines[lines.size() - 2]);
  EXPECT_EQ("# velacflags = --filename-in-msg=pair_demo.vela", lines.back());

  // Between time and compile information: exactly the parser's own echo.
  std::ostringstream tree;
  vela::callbacks::stream_writer tree_writer(tree, "# ");
  run.parser->print(tree_writer);
  std::vector<std::string> tree_lines = split_lines(tree.str());
  // Skips the five leading lines (three version, model, time) and the two compile lines at the
  // end.
  EXPECT_EQ(tree_lines, std::vector<std::string>(lines.begin() + 5,
                                                 lines.end() - 2));
  // No blank comment line anywhere in the block.
  for (const auto& line : lines)
    EXPECT_NE("# ", line);
}

TEST(RunHeaders, CompileInfoMembersSplitAtTheFirstEqualsSign) {
  run_setup run({"pair_demo", "sample"});
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* out = stream.get();
  vela::callbacks::json_writer<std::ostream> writer(std::move(stream));
  writer.begin_record();
  // The flags entry holds two equals signs; the second one has to stay inside the value, as in
  // --filename-in-msg=pair_demo.vela.
  velacli::write_compile_info(writer, *run.model);
  writer.end_record();
  EXPECT_EQ(
      "\n{\n"
      "  \"velac_version\" : \"vudar3 v2.36.0\",\n"
      "  \"velacflags\" : \"--filename-in-msg=pair_demo.vela\"\n"
      "}\n",
      out->str());
}

TEST(RunHeaders, ProfileTableHasOneLinePerBlockAndThread) {
  vela::math::profile_map profiles;
  const vela::math::profile_key running{"b", std::this_thread::get_id()};
  vela::math::profile_info& b = profiles[running];
  b.fwd_pass_start(10, 4);
  b.fwd_pass_stop(15, 6, true);  // 5 chain and 2 no-chain nodes
  b.rev_pass_start();
  b.rev_pass_stop();
  // A pass stopped with false counts under no_autodiff_calls. Its start and stop sizes are equal,
  // so the stack sums stay at 5 and 2.
  b.fwd_pass_start(0, 0);
  b.fwd_pass_stop(0, 0, false);
  // Indexing alone creates the entry, giving a row whose times and counts are all zero.
  profiles[vela::math::profile_key{"idle", std::thread::id()}];

  std::ostringstream out;
  // Seventeen significant digits let a double survive the trip through text, which the exact
  // comparisons after std::stod rely on.
  out.precision(17);
  velacli::write_profiling(out, profiles);
  std::vector<std::string> lines = split_lines(out.str());
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(
      "name,thread_id,total_time,forward_time,reverse_time,chain_stack,"
      "no_chain_stack,autodiff_calls,no_autodiff_calls",
      lines[0]);
  std::vector<std::string> running_line, idle_line;
  // Rows are sorted out by their name prefix, so the test does not depend on the order in which
  // the map is walked.
  for (std::size_t i = 1; i < lines.size(); ++i)
    (lines[i].rfind("b,", 0) == 0 ? running_line : idle_line)
        .push_back(lines[i]);
  ASSERT_EQ(1u, running_line.size());
  ASSERT_EQ(1u, idle_line.size());
  // The id text is the one libstdc++ prints for a default-constructed std::thread::id.
  EXPECT_EQ(
      "idle,thread::id of a non-executing thread,0,0,0,0,0,0,0",
      idle_line[0]);

  std::vector<std::string> fields;
  std::stringstream row(running_line[0]);
  std::string field;
  while (std::getline(row, field, ','))
    fields.push_back(field);
  ASSERT_EQ(9u, fields.size());
  EXPECT_TRUE(is_number(fields[1])) << fields[1];
  const double forward = std::stod(fields[3]);
  const double reverse = std::stod(fields[4]);
  EXPECT_EQ(forward + reverse, std::stod(fields[2]));
  EXPECT_EQ(b.get_fwd_time(), forward);
  EXPECT_EQ(b.get_rev_time(), reverse);
  // Chain nodes 15 - 10 = 5, no-chain nodes 6 - 4 = 2, then one call of each kind; the reverse
  // pass adds to neither count.
  EXPECT_EQ((std::vector<std::string>{"5", "2", "1", "1"}),
            std::vector<std::string>(fields.begin() + 5, fields.end()));
}

}  // namespace
