/*
 * Checks how command-line text becomes typed values and how argument nodes write themselves out as
 * help text, structured records and a seed taken from the clock. Most tests are tables run through
 * one loop, so a new case is usually one more row. Output goes into a recorder, line_recorder for
 * help and event_recorder for structured printing, and is mostly compared as a whole list of
 * strings, order included. The seed tests work out their expected values separately, from a
 * calendar count of milliseconds reduced to 32 bits. The tests share no state, so their order does
 * not matter.
 */
#include "velacli/arguments/arg_laplace.hpp"
#include "velacli/arguments/arg_sample.hpp"
#include "velacli/arguments/arg_top_level.hpp"
#include "velacli/arguments/argument.hpp"
#include "velacli/arguments/conversions.hpp"
#include "tests/support/line_recorder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::line_recorder;

// Every line a node writes; a blank line is recorded as "".
// Structured output as a flat list of events: "{key" opens a record, "}"
// closes one, "key=t:value" is a member with a one-letter type tag.
struct event_recorder : vela::callbacks::structured_writer {
  using vela::callbacks::structured_writer::write;
  // Grows in call order and is not cleared here, so a test that compares the whole list needs a
  // fresh recorder for each print.
  std::vector<std::string> events;
  void begin_record(const std::string& key) override {
    events.push_back("{" + key);
  }
  // The closing event carries no key, so nesting has to be read by pairing each "}" with the
  // nearest open "{key".
  void end_record() override { events.push_back("}"); }
  void write(const std::string& key, const std::string& value) override {
    events.push_back(key + "=s:" + value);
  }
  void write(const std::string& key, bool value) override {
    events.push_back(key + "=b:" + (value ? "true" : "false"));
  }
  void write(const std::string& key, int value) override {
    events.push_back(key + "=i:" + std::to_string(value));
  }
  // The separate integer overloads let a test see which type a node passed: -1 sent as long long
  // gives "ll:-1", while an int 10 gives "i:10".
  void write(const std::string& key, unsigned int value) override {
    events.push_back(key + "=u:" + std::to_string(value));
  }
  void write(const std::string& key, long long value) override {
    events.push_back(key + "=ll:" + std::to_string(value));
  }
  void write(const std::string& key, double value) override {
    // Goes through the program's own formatter, so reals appear with six significant digits and a
    // stored 1.0 is recorded as "d:1".
    events.push_back(key + "=d:" + velacli::internal::to_string(value));
  }
};

// The two failures map to std::invalid_argument for text that is not a number or boolean of the
// type, and std::out_of_range for a well-formed number the type cannot hold. Neither exception
// derives from the other, so EXPECT_THROW tells them apart.
enum class outcome { ok, invalid, range };

template <typename T>
struct conversion_case {
  const char* text;
  outcome expected;
  // Read just for outcome::ok; rows that expect an exception fill it with an arbitrary 0 or false.
  T value;
};

// T has to be named at the call, as in check_conversions<int>, because it cannot be deduced from a
// braced list.
template <typename T>
void check_conversions(const std::vector<conversion_case<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    T out{};
    switch (c.expected) {
      case outcome::ok:
        // An exception here is not caught by the helper: it fails the whole test and the rows
        // after it do not run.
        velacli::internal::from_string(c.text, out);
        EXPECT_EQ(c.value, out);
        break;
      case outcome::invalid:
        EXPECT_THROW(velacli::internal::from_string(c.text, out),
                     std::invalid_argument);
        break;
      case outcome::range:
        EXPECT_THROW(velacli::internal::from_string(c.text, out),
                     std::out_of_range);
        break;
    }
  }
}

}  // namespace

// Pins both ends of int: 2147483647 passes and one more is a range error. The twenty-digit row
// exceeds 64-bit integers too, and must still be a range error rather than invalid text. The
// minimum is written -2147483647 - 1 because 2147483648 alone does not fit an int literal.
TEST(ArgumentConversions, AcceptsOnlyWholeIntegersWithinRange) {
  check_conversions<int>({{"12", outcome::ok, 12},
                          {"-7", outcome::ok, -7},
                          {"+3", outcome::ok, 3},
                          {"2147483647", outcome::ok, 2147483647},
                          {"-2147483648", outcome::ok, -2147483647 - 1},
                          {"2147483648", outcome::range, 0},
                          {"99999999999999999999", outcome::range, 0},
                          {"12abc", outcome::invalid, 0},
                          {"1e3", outcome::invalid, 0},
                          {"0x10", outcome::invalid, 0},
                          {"1.0", outcome::invalid, 0},
                          {"", outcome::invalid, 0},
                          {"-", outcome::invalid, 0},
                          {" 5", outcome::invalid, 0},
                          {"5 ", outcome::invalid, 0}});
  // A negative number is well formed, so for unsigned it is out of range, not invalid. The C
  // library's strtoul would accept "-1" and wrap it to the largest value, which these rows rule
  // out.
  check_conversions<unsigned int>({{"0", outcome::ok, 0u},
                                   {"4294967295", outcome::ok, 4294967295u},
                                   {"4294967296", outcome::range, 0u},
                                   {"-1", outcome::range, 0u},
                                   {"-5", outcome::range, 0u},
                                   {"25x", outcome::invalid, 0u}});
  // 4294967296, a range error for unsigned int, passes here because long long is wider; its own
  // limit is met one past 9223372036854775807.
  check_conversions<long long>(
      {{"-1", outcome::ok, -1LL},
       {"4294967296", outcome::ok, 4294967296LL},
       {"9223372036854775807", outcome::ok, 9223372036854775807LL},
       {"9223372036854775808", outcome::range, 0LL},
       {"42seed", outcome::invalid, 0LL}});
}

// Hexadecimal is accepted for reals though "0x10" is refused for int: "0x1p-3" is 1 times 2 to the
// -3, or 0.125. Range errors cover both directions, since 1e400 is above the largest double and
// 1e-400 is below the smallest nonzero one.
TEST(ArgumentConversions, AcceptsOnlyWholeRealNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  check_conversions<double>({{"0.1", outcome::ok, 0.1},
                             {"-2.5e-3", outcome::ok, -0.0025},
                             {"0x1p-3", outcome::ok, 0.125},
                             {"INF", outcome::ok, inf},
                             {"-infinity", outcome::ok, -inf},
                             {"1e400", outcome::range, 0},
                             {"1e-400", outcome::range, 0},
                             {"0.1x", outcome::invalid, 0},
                             {"1,5", outcome::invalid, 0},
                             {"", outcome::invalid, 0},
                             {" 1", outcome::invalid, 0},
                             {"1 ", outcome::invalid, 0}});
  // NaN compares unequal even to itself, so it cannot be a row in the table, which uses EXPECT_EQ.
  double out = 0;
  velacli::internal::from_string("nan", out);
  EXPECT_TRUE(std::isnan(out));
}

TEST(ArgumentConversions, ReadsBooleansCaseSensitively) {
  check_conversions<bool>({{"true", outcome::ok, true},
                           {"1", outcome::ok, true},
                           {"false", outcome::ok, false},
                           {"0", outcome::ok, false},
                           {"True", outcome::invalid, false},
                           {"yes", outcome::invalid, false},
                           {"", outcome::invalid, false}});
  bool out = false;
  // EXPECT_THROW would check just the type; catching by hand lets the test compare the message,
  // which must repeat the text exactly as typed.
  try {
    velacli::internal::from_string("TRUE", out);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("invalid boolean value TRUE", e.what());
  }
}

// The form follows the %g rule: scientific when the decimal exponent is below -4 or at least 6. So
// 10000 (exponent 4) stays plain, 1e7 becomes "1e+07", and 6.28318530717959 rounds to "6.28319".
TEST(ArgumentConversions, PrintsRealsWithSixSignificantDigits) {
  const std::vector<std::pair<double, const char*>> cases
      = {{0.05, "0.05"},          {10000, "10000"}, {1e7, "1e+07"},
         {1e-8, "1e-08"},         {1, "1"},         {0.8, "0.8"},
         {6.28318530717959, "6.28319"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.second, velacli::internal::to_string(c.first));
}

TEST(ArgumentSplit, SplitsAtTheFirstEqualsSign) {
  struct split_case {
    const char* token;
    const char* name;
    const char* value;
  };
  // Everything after the first sign belongs to the value, so "a=b=c" keeps "b=c". A token without
  // a sign gives an empty value, just as "x=" does, so the value alone does not show whether a
  // sign was present.
  const split_case cases[] = {{"a=b=c", "a", "b=c"},
                              {"x=", "x", ""},
                              {"=5", "", "5"},
                              {"adapt", "adapt", ""},
                              {"", "", ""}};
  for (const auto& c : cases) {
    // Preset to text no case expects, so a split that left an output untouched would fail the rows
    // that expect "".
    std::string name = "stale";
    std::string value = "stale";
    velacli::argument::split_arg(c.token, name, value);
    EXPECT_EQ(c.name, name) << c.token;
    EXPECT_EQ(c.value, value) << c.token;
  }
}

TEST(ArgumentHelp, PrintsLeafAndListHelpTexts) {
  struct help_case {
    // Builds the node on demand, since the rows use different node classes. The caller owns the
    // returned pointer; the loop puts it straight into a unique_ptr.
    std::function<velacli::argument*()> make;
    // Each level indents by two spaces: at depth 1 the name line starts with two and its details
    // with four.
    int depth;
    std::vector<std::string> lines;
  };
  const std::vector<help_case> cases = {
      {[] { return new velacli::arg_seed(); },
       0,
       {"seed=<x>", "  Random number generator seed",
        "  Valid values: non-negative integer < 4294967296  or -1 to generate "
        "seed from system time",
        "  Defaults to -1", ""}},
      {[] { return new velacli::arg_init(); },
       1,
       {"  init=<string>",
        "    Initialization method: \"x\" initializes randomly between [-x, "
        "x], \"0\" initializes to 0, anything else identifies a file of "
        "values",
        "    Valid values: All", "    Defaults to \"2\"", ""}},
      {[] { return new velacli::arg_metric(); },
       0,
       {"metric=<list element>", "  Geometry of base manifold",
        "  Valid values: unit_e, diag_e, dense_e", "  Defaults to diag_e",
        ""}},
      {[] { return new velacli::arg_data(); },
       0,
       {"data", "  Input data options", "  Valid subarguments: file", ""}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<velacli::argument> node(c.make());
    line_recorder w;
    // With false a node describes itself and stops there, so metric names its three alternatives
    // without printing their own blocks.
    node->print_help(w, c.depth, false);
    EXPECT_EQ(c.lines, w.lines) << node->name();
  }
}

// With true the alternatives follow the list's own block, one level deeper and in the order of the
// valid values. The default, diag_e, gets no special place, and each block ends with a blank line.
TEST(ArgumentHelp, RecursesIntoEveryAlternativeOfAList) {
  velacli::arg_metric metric;
  line_recorder w;
  metric.print_help(w, 0, true);
  const std::vector<std::string> expected
      = {"metric=<list element>",
         "  Geometry of base manifold",
         "  Valid values: unit_e, diag_e, dense_e",
         "  Defaults to diag_e",
         "",
         "  unit_e",
         "    Euclidean manifold with unit metric",
         "",
         "  diag_e",
         "    Euclidean manifold with diag metric",
         "",
         "  dense_e",
         "    Euclidean manifold with dense metric",
         ""};
  EXPECT_EQ(expected, w.lines);
}

TEST(ArgumentHelp, EmptyDefaultTextLeavesNothingAfterDefaultsTo) {
  velacli::arg_laplace laplace;
  line_recorder w;
  laplace.arg("mode")->print_help(w, 0, false);
  // ASSERT rather than EXPECT, because the lines below index the vector and must not run if it is
  // shorter.
  ASSERT_EQ(5u, w.lines.size());
  EXPECT_EQ("  Valid values: All", w.lines[2]);
  EXPECT_EQ("  Defaults to ", w.lines[3]);
}

TEST(ArgumentStructuredPrint, WritesStoredValuesInTheirOwnTypes) {
  event_recorder j;
  velacli::arg_sample_algo algorithm;
  // A list argument opens a record, writes its choice as "value", then nests the record of the
  // chosen alternative, so hmc sits in algorithm and nuts in engine. The chosen diag_e adds no
  // record of its own, and the empty metric_file is still written, as "s:".
  algorithm.print(j);
  const std::vector<std::string> expected
      = {"{algorithm", "value=s:hmc",   "{hmc",          "{engine",
         "value=s:nuts", "{nuts",       "max_depth=i:10", "}",
         "}",           "{metric",      "value=s:diag_e", "}",
         "metric_file=s:", "stepsize=d:1", "stepsize_jitter=d:0", "}",
         "}"};
  EXPECT_EQ(expected, j.events);

  // Without a seed token the configuration records -1, not the clock seed.
  event_recorder r;
  velacli::arg_random random;
  random.print(r);
  EXPECT_EQ((std::vector<std::string>{"{random", "seed=ll:-1", "}"}),
            r.events);
}

namespace {

// Milliseconds from 1400-01-01 to 1970-01-01, both at midnight UTC,
// counted year by year with the Gregorian leap rule.
long long millis_1400_to_1970() {
  // The 570 years hold 138 leap years, giving 570 * 365 + 138 = 208188 days, or 17987443200000
  // milliseconds. That is far beyond 32 bits, hence long long.
  long long days = 0;
  for (int y = 1400; y < 1970; ++y) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    days += leap ? 366 : 365;
  }
  return days * 86400000LL;
}

// Converting to unsigned long long first is defined for negative input as well, as a value modulo
// 2 to the 64, so -1 gives 4294967295.
unsigned int low_32_bits(long long x) {
  return static_cast<unsigned int>(static_cast<unsigned long long>(x)
                                   & 0xFFFFFFFFULL);
}

}  // namespace

// The last check needs rounding down, not towards zero: -1 microsecond belongs to millisecond -1,
// whereas -1 / 1000 in C++ is 0 and would give the same seed as the epoch itself.
TEST(ArgumentSeed, ClockSeedCountsMillisecondsSince1400Modulo2To32) {
  const long long offset = millis_1400_to_1970();
  EXPECT_EQ(low_32_bits(offset), velacli::internal::clock_seed_from_micros(0));
  // 2023-11-14 22:13:20.123456 UTC: the microseconds below a millisecond
  // are dropped.
  EXPECT_EQ(low_32_bits(offset + 1700000000123LL),
            velacli::internal::clock_seed_from_micros(1700000000123456LL));
  // One microsecond before 1970 is still in the millisecond before it.
  EXPECT_EQ(low_32_bits(offset - 1),
            velacli::internal::clock_seed_from_micros(-1));
}

TEST(ArgumentSeed, DefaultSeedComesFromTheClockAtConstruction) {
  using namespace std::chrono;
  const auto now_ms = [] {
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch())
        .count();
  };
  // The clock is read before and after construction, so the seed must lie between lo and hi.
  const unsigned int lo = low_32_bits(millis_1400_to_1970() + now_ms());
  velacli::arg_seed seed;
  const unsigned int hi = low_32_bits(millis_1400_to_1970() + now_ms());
  // Distances from lo are compared, not the values, so the check holds when the counter wraps:
  // with lo 4294967290, a seed of 3 and hi 5, it tests 9 <= 11.
  EXPECT_LE(seed.clock_seed() - lo, hi - lo);  // unsigned: wrap-safe
  // Without a token the node still counts as default, yet both the value used and the printed text
  // are the clock seed; the structured record is what keeps -1.
  EXPECT_TRUE(seed.is_default());
  EXPECT_EQ(seed.clock_seed(), seed.random_value());
  EXPECT_EQ(std::to_string(seed.clock_seed()), seed.print_value());
}
