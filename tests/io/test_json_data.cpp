#include "vela/json/json_data.hpp"
#include "vela/json/json_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using vela::json::json_data;
using vela::json::json_error;
using dims_t = std::vector<std::size_t>;

namespace {

json_data parse(const std::string& text) {
  std::stringstream in(text);
  return json_data(in);
}

std::string error_of(const std::string& text) {
  try {
    parse(text);
  } catch (const json_error& e) {
    return e.what();
  }
  return "no error";
}

std::string syntax(std::size_t offset, const std::string& text) {
  return "Error in JSON parsing \nat offset " + std::to_string(offset)
         + ": \n" + text + "\n";
}

}  // namespace

TEST(JsonData, ReportsSyntaxErrorsWithOffsets) {
  const std::string expecting = "expecting start of object ({) or array ([)";
  using namespace std::string_literals;
  const std::string tail
      = "A NaN or infinity literal is followed by a fraction or an exponent.";
  const std::string nul = "The document holds a NUL byte.";
  struct row {
    std::string text, message;
  };
  std::vector<row> rows = {
      {"", syntax(0, "The document is empty.")},
      {"  \n", syntax(3, "The document is empty.")},
      {"5", syntax(0, expecting)},
      {"true", syntax(4, expecting)},
      {"\"a\"", syntax(3, expecting)},
      {"{} {}", syntax(3, "The document root must not be followed by other "
                          "values.")},
      {"{\"a\": 1,}", syntax(8, "Missing a name for object member.")},
      {"{\"a\" 1}", syntax(5, "Missing a colon after a name of object "
                              "member.")},
      {"{\"a\": [1 2]}", syntax(9, "Missing a comma or ']' after an array "
                                   "element or found a zero padded number.")},
      {"{\"a\": 01}", syntax(7, "Missing a comma or '}' after an object "
                                "member.")},
      {"{\"a\": 1.}", syntax(8, "Missing fraction part in number.")},
      {"{\"a\": \"\xff\"}", syntax(7, "Invalid encoding in string.")},
      {"{\"a\": +1}", syntax(6, "Invalid value.")},
      {"{\"a\": 1", syntax(7, "Missing a comma or '}' after an object "
                              "member.")},
      // A NaN or infinity literal takes no fraction or exponent; such a
      // tail would be read as a number of its own ("Inf.5" as 0.5).
      {"{\"a\": Inf.5}", syntax(9, tail)},
      {"{\"a\": [1, -Infe-300]}", syntax(14, tail)},
      {"{\"a\": InfinityE2}", syntax(14, tail)},
      {"{\"a\": NaNe1}", syntax(9, tail)},
      {"{\"a\": [NaN.0]}", syntax(10, tail)},
      // No JSON text holds a NUL byte: refused at its offset, also after a
      // whole root and inside a string; an error before it comes first.
      {"{\"a\": 1,\0 \"b\": 2}"s, syntax(8, nul)},
      {"{\"a\": 1}\0"s, syntax(8, nul)},
      {"\0{}"s, syntax(0, nul)},
      {"{\"a\": \"x\0y\"}"s, syntax(8, nul)},
      {"{\"a\": [\0 Inf.5]}"s, syntax(7, nul)},
      {"{\"a\": Inf.5\0}"s, syntax(9, tail)},
      {"{\"a\" 1}\0"s, syntax(5, "Missing a colon after a name of object "
                                 "member.")},
  };
  for (const row& r : rows)
    EXPECT_EQ(error_of(r.text), r.message) << r.text;
}

TEST(JsonData, ReportsContentErrorsWithVariableName) {
  struct row {
    std::string text, message;
  };
  std::vector<row> rows = {
      {"[1,2]", "Expecting JSON object, found array."},
      {R"({"a": 1, "a": 2})", "Attempt to redefine variable: a."},
      {R"({"x": null})", "Variable: x, error: null values not allowed."},
      {R"({"x": [1, true]})", "Variable: x, error: boolean values not allowed."},
      {R"({"x": "inf"})", "Variable: x, error: string values not allowed."},
      {R"({"x": "nan"})", "Variable: x, error: string values not allowed."},
      {R"({"t": {"2": null}})", "Variable: t.2, error: null values not allowed."},
      {R"({"m": [[1,2,3],[4,5]]})", "Variable: m, error: non-rectangular array."},
      {R"({"m": [[1,2],[]]})", "Variable: m, error: non-rectangular array."},
      {R"({"m": [[],[1]]})", "Variable: m, error: ill-formed array."},
      {R"({"m": [[1,2],3]})", "Variable: m, error: ill-formed array."},
      {R"({"m": [1,[2,3]]})", "Variable: m, error: ill-formed array."},
      {R"({"x": [{"a": 1, "b": 2}, {"a": 3}]})",
       "Variable x: size mismatch between tuple elements."},
      {R"({"x": [{"a": 1}, {"a": [1, 2]}]})",
       "Variable x.a: size mismatch between tuple elements."},
      {R"({"t": {"a": 1, "a": 2}})", "Variable t.a, not array of tuples."},
      // A member the model need not use is still named.
      {R"({"junk": [{}]})", "Variable junk, ill-formed array."},
      {R"({"y": [1], "junk": [{}, {}]})", "Variable junk, ill-formed array."},
      {R"({"t": [[{}]]})", "Variable t, ill-formed array."},
      // Elements whose keys differ would leave "x.a" with fewer values than
      // its dimensions (3) promise.
      {R"({"x": [{"a": 1}, {"b": 2}, {"a": 3}]})",
       "Variable x.a: size mismatch between tuple elements."},
  };
  for (const row& r : rows)
    EXPECT_EQ(error_of(r.text), r.message) << r.text;
}

TEST(JsonData, RefusesDeepNestingWithoutExhaustingTheStack) {
  for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
    std::string text = "{\"v\": ";
    for (int i = 0; i < 1000000; ++i)
      text += open;
    std::string message = error_of(text);
    EXPECT_NE(message.find("nested deeper than 256 levels"), std::string::npos)
        << message.substr(0, 200);
  }
  // An ignored member is refused the same way.
  EXPECT_NE(error_of("{\"_v\": " + std::string(100000, '[')).find("nested"),
            std::string::npos);
  // 255 levels below the root object are still read.
  std::string deep = "{\"v\": " + std::string(255, '[') + "1"
                     + std::string(255, ']') + "}";
  EXPECT_EQ(parse(deep).dims_r("v"), dims_t(255, 1));
}

TEST(JsonData, TypesScalarsAsIntegerOrReal) {
  json_data data = parse(R"({"N": 3, "r": 3.0, "big": 2147483648,
      "min": -2147483648, "below": -2147483649, "u": 4294967295,
      "huge": 18446744073709551616, "n": NaN, "ninf": -Infinity,
      "s": "-Inf", "_skip": "text", "a-b": null, "": true})");
  struct row {
    std::string name;
    bool is_int;
    double value;
  };
  std::vector<row> rows = {
      {"N", true, 3},
      {"r", false, 3},
      {"big", false, 2147483648.0},
      {"min", true, -2147483648.0},
      {"below", false, -2147483649.0},
      {"u", false, 4294967295.0},
      {"huge", false, 18446744073709551616.0},
      {"ninf", false, -std::numeric_limits<double>::infinity()},
      {"s", false, -std::numeric_limits<double>::infinity()},
  };
  for (const row& r : rows) {
    EXPECT_EQ(data.contains_i(r.name), r.is_int) << r.name;
    ASSERT_EQ(data.vals_r(r.name).size(), 1u) << r.name;
    EXPECT_EQ(data.vals_r(r.name)[0], r.value) << r.name;
    EXPECT_TRUE(data.dims_r(r.name).empty());
  }
  EXPECT_TRUE(std::isnan(data.vals_r("n")[0]));
  std::vector<std::string> names;
  data.names_i(names);
  EXPECT_EQ(names, (std::vector<std::string>{"N", "min"}));
  EXPECT_FALSE(data.contains_r("_skip"));
}

TEST(JsonData, PromotesWholeVariableOnFirstRealValue) {
  json_data data = parse(R"({"i": [1, 2, 3], "r": [1, 2.5, 3],
      "n": [1, "NaN"], "m": [[1,2],[3.5,4]], "e": []})");
  EXPECT_EQ(data.vals_i("i"), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(data.contains_i("r"));
  EXPECT_EQ(data.vals_r("r"), (std::vector<double>{1, 2.5, 3}));
  EXPECT_EQ(data.vals_r("n")[0], 1.0);
  EXPECT_TRUE(std::isnan(data.vals_r("n")[1]));
  EXPECT_EQ(data.vals_r("m"), (std::vector<double>{1, 3.5, 2, 4}));
  EXPECT_TRUE(data.contains_i("e"));
  EXPECT_EQ(data.dims_r("e"), (dims_t{0}));
}

TEST(JsonData, StoresRowMajorArraysColumnMajor) {
  json_data data = parse(R"({"m": [[1,2,3],[4,5,6]],
      "c": [[[1,2],[3,4]],[[5,6],[7,8]]], "one": [5], "z1": [[]],
      "z2": [[],[]]})");
  EXPECT_EQ(data.dims_r("m"), (dims_t{2, 3}));
  EXPECT_EQ(data.vals_i("m"), (std::vector<int>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(data.dims_r("c"), (dims_t{2, 2, 2}));
  EXPECT_EQ(data.vals_i("c"), (std::vector<int>{1, 5, 3, 7, 2, 6, 4, 8}));
  EXPECT_EQ(data.dims_r("one"), (dims_t{1}));
  EXPECT_EQ(data.dims_r("z1"), (dims_t{1, 0}));
  EXPECT_EQ(data.dims_r("z2"), (dims_t{2, 0}));
}

TEST(JsonData, ReadsComplexFromInnermostPairs) {
  json_data data = parse(R"({"z": [[1,2],[3,4]], "w": [[1],[2]], "s": 1})");
  EXPECT_EQ(data.vals_c("z"),
            (std::vector<std::complex<double>>{{1, 2}, {3, 4}}));
  // A last extent of 1 holds no imaginary parts: nothing past the values.
  EXPECT_TRUE(data.vals_c("w").empty());
  EXPECT_TRUE(data.vals_c("s").empty());
  EXPECT_TRUE(data.vals_c("absent").empty());
}

TEST(JsonData, StoresTupleSlotsUnderDottedNames) {
  json_data data = parse(R"({"t": {"1": 3, "2": [1.5, 2.5], "x y": {"u": 1}},
      "after": 4})");
  EXPECT_FALSE(data.contains_r("t"));
  EXPECT_EQ(data.vals_i("t.1"), (std::vector<int>{3}));
  EXPECT_EQ(data.dims_r("t.2"), (dims_t{2}));
  EXPECT_EQ(data.vals_r("t.2"), (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(data.vals_i("t.x y.u"), (std::vector<int>{1}));
  EXPECT_EQ(data.vals_i("after"), (std::vector<int>{4}));
}

TEST(JsonData, EmptyTupleKeepsLaterSlotsInTheirTuple) {
  // Closing an empty object must not pop the key of its enclosing tuple.
  json_data data = parse(R"({"t": {"b": {}, "c": 1.5}, "_s": {"b": {},
      "c": 2}, "d": 3})");
  EXPECT_EQ(data.vals_r("t.c"), (std::vector<double>{1.5}));
  EXPECT_FALSE(data.contains_r("c"));
  std::vector<std::string> names;
  data.names_i(names);
  EXPECT_EQ(names, (std::vector<std::string>{"d"}));
}

TEST(JsonData, StacksArrayOfTuplesElementAfterElement) {
  json_data data = parse(R"({"x": [{"a": 1, "b": [1, 2]}, {"a": 2, "b": [3, 4]}],
      "p": [{"a": 1}, {"a": 2.5}],
      "n": [[{"a": 1}, {"a": 2}], [{"a": 3}, {"a": 4}]],
      "one": [{"a": 1, "b": [1, 2]}],
      "five": [{"a": 1}, {"a": 2}, 5]})");
  EXPECT_EQ(data.dims_r("x.a"), (dims_t{2}));
  EXPECT_EQ(data.vals_i("x.a"), (std::vector<int>{1, 2}));
  EXPECT_EQ(data.dims_r("x.b"), (dims_t{2, 2}));
  EXPECT_EQ(data.vals_i("x.b"), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(data.contains_i("p.a"));
  EXPECT_EQ(data.vals_r("p.a"), (std::vector<double>{1.0, 2.5}));
  EXPECT_EQ(data.dims_r("n.a"), (dims_t{2, 2}));
  EXPECT_EQ(data.vals_i("n.a"), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(data.dims_r("one.a").empty());
  EXPECT_EQ(data.dims_r("one.b"), (dims_t{1, 2}));
  EXPECT_EQ(data.dims_r("five.a"), (dims_t{2}));
  EXPECT_FALSE(data.contains_r("five"));
}

TEST(JsonData, IgnoresMembersWithInvalidNamesWhateverTheirValue) {
  json_data data = parse(R"({"a": 1, "a1": 2, "A_b": 3, "_a": [[1],[2,3]],
      "1a": null, "a.b": "x", "a-b": {"q": true}, "": [{}], "_a": 5})");
  std::vector<std::string> names;
  data.names_i(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A_b", "a", "a1"}));
}

// The file an adaptive run saves its metric in, and the reading that takes
// one member of it: the others are skipped whatever their values, while
// that member, and the syntax of all, are checked as always.
TEST(JsonData, ReadsOneMemberAloneWhenAsked) {
  const std::string saved = R"({"stepsize" : 0.8, "metric_type" : "diag_e",
      "inv_metric" : [0.5, 2]})";
  EXPECT_EQ(error_of(saved),
            "Variable: metric_type, error: string values not allowed.");
  struct row {
    std::string text, message;
  };
  const std::vector<row> rows = {
      {saved, ""},
      {R"({"inv_metric": [0.5, 2], "note": [true, null, "x"], "note": {}})",
       ""},
      {R"({"inv_metric": [0.5, "2"]})",
       "Variable: inv_metric, error: string values not allowed."},
      {R"({"inv_metric": [0.5, 2], "inv_metric": [1, 1]})",
       "Attempt to redefine variable: inv_metric."},
      {R"({"metric_type": "diag_e" "inv_metric": [0.5, 2]})",
       syntax(25, "Missing a comma or '}' after an object member.")},
  };
  for (const row& r : rows) {
    std::stringstream in(r.text);
    try {
      json_data data(in, "inv_metric");
      EXPECT_EQ(r.message, "") << r.text;
      std::vector<std::string> real, integer;
      data.names_r(real);
      data.names_i(integer);
      EXPECT_EQ(real, std::vector<std::string>{"inv_metric"}) << r.text;
      EXPECT_TRUE(integer.empty()) << r.text;
      EXPECT_EQ(data.vals_r("inv_metric"), (std::vector<double>{0.5, 2}));
      EXPECT_EQ(data.dims_r("inv_metric"), dims_t{2});
    } catch (const json_error& e) {
      EXPECT_EQ(e.what(), r.message) << r.text;
    }
  }
}

TEST(JsonData, KeyEndsAtEscapedNul) {
  json_data data = parse("{\"a\\u0000b\": 1}");
  EXPECT_TRUE(data.contains_i("a"));
}

TEST(JsonData, ValidateDimsChecksDimensionsBeforePresence) {
  json_data data = parse(R"({"v": [1.5, 2], "k": [1, 2], "z": []})");
  auto message = [&](const std::string& name, const std::string& type,
                     const dims_t& declared) -> std::string {
    try {
      data.validate_dims("data initialization", name, type, declared);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  };
  const std::string stage = "; processing stage=data initialization; ";
  EXPECT_EQ(message("v", "double", {2}), "");
  EXPECT_EQ(message("k", "int", {2}), "");
  EXPECT_EQ(message("absent", "double", {0}), "");
  EXPECT_EQ(message("z", "double", {3, 0}), "");
  EXPECT_EQ(message("absent", "double", {3}),
            "mismatch in number dimensions declared and found in context"
                + stage + "variable name=absent; dims declared=(3); dims "
                          "found=()");
  EXPECT_EQ(message("absent", "double", {}),
            "variable does not exist" + stage
                + "variable name=absent; base type=double");
  EXPECT_EQ(message("v", "int", {2}),
            "int variable contained non-int values" + stage
                + "variable name=v; base type=int");
  EXPECT_EQ(message("v", "double", {3}),
            "mismatch in dimension declared and found in context" + stage
                + "variable name=v; position=0; dims declared=(3); dims "
                  "found=(2)");
  // Extents whose product wraps round to 0 are not a zero-size declaration.
  EXPECT_NE(message("absent", "double", {std::size_t(1) << 32,
                                          std::size_t(1) << 32}),
            "");
}

// Written by Python's json module (tests/io/data/json_python_written.json):
//   python3 -c 'import json; json.dump({"N": 3, "y": [1.5, -2.25, 1e-300,
//   0.1], "m": [[1.5, 2, 3], [4, 5, 6.25]], "a": <2x3x4 of 1..24 row-major>,
//   "big": [inf, -inf, nan, 1e308], "wide": 4294967296, "t": {"1": 7,
//   "2": [0.5, 1.5]}, "x": [{"a": 1, "b": [1, 2]}, {"a": 2, "b": [3, 4]}],
//   "e": []}, open("json_python_written.json", "w"), indent=1)'
TEST(JsonData, ReadsFileWrittenByPython) {
  std::ifstream in(VELA_TEST_DATA_DIR "/json_python_written.json");
  ASSERT_TRUE(in.good());
  json_data data(in);
  EXPECT_EQ(data.vals_i("N"), (std::vector<int>{3}));
  EXPECT_EQ(data.vals_r("y"), (std::vector<double>{1.5, -2.25, 1e-300, 0.1}));
  EXPECT_EQ(data.dims_r("m"), (dims_t{2, 3}));
  EXPECT_EQ(data.vals_r("m"), (std::vector<double>{1.5, 4, 2, 5, 3, 6.25}));
  // Row-major value r = 12 i + 4 j + k + 1 lands at column-major i + 2 j + 6 k.
  ASSERT_EQ(data.dims_r("a"), (dims_t{2, 3, 4}));
  std::vector<int> a = data.vals_i("a");
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(a[i + 2 * j + 6 * k], 12 * i + 4 * j + k + 1);
  std::vector<double> big = data.vals_r("big");
  EXPECT_EQ(big[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(big[1], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(big[2]));
  EXPECT_EQ(big[3], 1e308);
  EXPECT_EQ(data.vals_r("wide"), (std::vector<double>{4294967296.0}));
  EXPECT_FALSE(data.contains_i("wide"));
  EXPECT_EQ(data.vals_i("t.1"), (std::vector<int>{7}));
  EXPECT_EQ(data.vals_r("t.2"), (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(data.vals_i("x.b"), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(data.dims_r("e"), (dims_t{0}));
}

// Every prefix of a well-formed file, and the file with any one byte
// dropped, is refused with a json_error or read; under the sanitizers this
// also shows that no input is read past its end.
TEST(JsonData, EveryTruncatedOrDamagedFileIsReadOrRefused) {
  std::ifstream in(VELA_TEST_DATA_DIR "/json_python_written.json");
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  text.insert(text.size() - 1,
              R"(, "n": [[{"a": [1,2], "b": {"c": 1}}, {"a": [3,4],
              "b": {"c": 2.5}}]], "_s": [[1],[2,3]])");
  EXPECT_EQ(parse(text).dims_r("n.b.c"), (dims_t{1, 2}));
  for (std::size_t n = 0; n < text.size(); ++n) {
    for (const std::string& damaged :
         {text.substr(0, n), text.substr(0, n) + text.substr(n + 1)}) {
      try {
        parse(damaged);
      } catch (const json_error&) {
      }
    }
  }
}

// The parser reads its input in blocks of 64 KiB: texts that end just
// before, at and after a block's end read the same, and an error's offset
// counts the characters of the blocks before it.
TEST(JsonData, ReadsAcrossInputBlocks) {
  const std::size_t block = 65536;
  for (std::size_t size : {block - 1, block, block + 1, 3 * block + 7}) {
    // {"y": [1, 1, ..., 1]} padded with blanks to the given size.
    std::string text = "{\"y\": [1";
    std::size_t count = 1;
    while (text.size() + 3 + 2 <= size) {
      text += ", 1";
      ++count;
    }
    text += "]}";
    text += std::string(size - text.size(), ' ');
    ASSERT_EQ(size, text.size());
    json_data data = parse(text);
    EXPECT_EQ(data.dims_r("y"), dims_t{count}) << size;
    EXPECT_EQ(error_of(text + "x"),
              syntax(size,
                     "The document root must not be followed by other "
                     "values."))
        << size;
    EXPECT_EQ(error_of(text + '\0'),
              syntax(size, "The document holds a NUL byte."))
        << size;
  }
}

// The scan for a literal's tail skips strings, escapes included, and keeps
// its state from one 64 KiB block of input to the next.
TEST(JsonData, LiteralTailsAreFoundOutsideStringsOnly) {
  json_data data = parse(
      R"({"_note": "Infe1 NaN.5 \"Inf.0\" \\", "x": [Infinity, -Inf, NaN],)"
      R"( "Ne": 1, "I": 2})");
  ASSERT_EQ(data.vals_r("x").size(), 3u);
  EXPECT_EQ(data.vals_r("x")[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(data.vals_i("Ne"), std::vector<int>{1});
  const std::size_t block = 65536;
  for (std::size_t split = 1; split <= 8; ++split) {
    // The literal "Infinity" ends split characters into the second block.
    std::string text = "{\"x\": [";
    text += std::string(block - text.size() - (8 - split), ' ');
    text += "Infinity";
    std::string good = text + "]}";
    EXPECT_EQ(parse(good).vals_r("x").size(), 1u) << split;
    EXPECT_NE(error_of(text + "e5]}").find("at offset "
                                           + std::to_string(text.size())
                                           + ": \nA NaN or infinity"),
              std::string::npos)
        << split;
  }
}

// Numbers that round to zero but that RapidJSON's own conversion misreads
// (0e-30 as 9.6e-240) or reads past a table for, are read as the zero of
// their sign; numbers near them keep their values. Checked at every split
// of the text across two blocks of input.
TEST(JsonData, ReadsNumbersThatRoundToZeroAsZero) {
  const std::string zeros(400, '0');
  struct row {
    std::string text;
    double value;
  };
  const double min_subnormal = std::numeric_limits<double>::denorm_min();
  const std::vector<row> rows = {
      {"0e-30", 0.0},
      {"-0e-30", -0.0},
      {"0.0e-25", 0.0},
      {"0." + std::string(30, '0'), 0.0},
      {"-0." + zeros, -0.0},
      {"0." + zeros + "2126999027", 0.0},
      {"1.2345678901234567890123e-340", 0.0},
      {"-12345678901234567890123.5e-370", -0.0},
      {"0." + std::string(339, '0') + "2126999027e100", 2.126999027e-240},
      {"0.000000e+00", 0.0},
      {"1e-400", 0.0},
      {"4.9406564584124654e-324", min_subnormal},
      {"0.0000000000000000000000005", 5e-25},
      {"2.5e-300", 2.5e-300},
  };
  for (const row& r : rows) {
    json_data data = parse("{\"a\": [" + r.text + ", 1.5]}");
    ASSERT_EQ(data.vals_r("a").size(), 2u) << r.text;
    const double v = data.vals_r("a")[0];
    EXPECT_EQ(v, r.value) << r.text;
    EXPECT_EQ(std::signbit(v), std::signbit(r.value)) << r.text;
  }
  // A number cut short by a character the grammar cannot continue with is
  // still converted before the parser refuses that character: the zero
  // rewrite must apply to it too, not leave the misread conversion to run.
  // A literal whose tail cuts the input ("Infe-1") must not keep the number
  // before it from being checked.
  for (const std::string& head : {"0." + zeros + "2126999027", "0." + zeros}) {
    for (const char* tail : {"-", "+", ".5", "e", "-\n[\n[]\n}", "Infe-1"}) {
      EXPECT_THROW(parse("{\"a\": [" + head + tail), std::exception) << tail;
    }
  }
  const std::size_t block = 65536;
  for (const std::string& number : {std::string("0e-30"), std::string("0.125"),
                                   "0." + zeros + "7"}) {
    for (std::size_t split = 0; split <= number.size(); ++split) {
      std::string text = "{\"a\": [";
      text += std::string(block - text.size() - split, ' ');
      text += number + "]}";
      json_data data = parse(text);
      ASSERT_EQ(data.vals_r("a").size(), 1u) << number << " " << split;
      EXPECT_EQ(data.vals_r("a")[0], number == "0.125" ? 0.125 : 0.0)
          << number << " " << split;
    }
  }
}
