/*
 * Checks the JSON writer by comparing the exact text it produces, blanks and newlines included, or
 * by reading that text back with RapidJSON. Most tests build a captured value, open a record,
 * write members, close the record and compare text(). Value types go through a structured_writer
 * reference, so the base interface is tested along with the output. Strings are covered twice: by
 * fixed escape pairs, and by round trips over whole byte ranges. The last test runs writers
 * without a stream and watches the console instead.
 */
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/structured_writer.hpp"
#include "tests/support/console_capture.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <complex>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vela::callbacks::structured_writer;
using json_writer = vela::callbacks::json_writer<std::ostream>;

// A writer over a string stream whose text stays readable.
struct captured {
  // Not owning: the stream belongs to the unique_ptr handed to writer, so this pointer is good
  // only while writer keeps that stream alive.
  std::ostringstream* out;
  json_writer writer;
  captured() : captured(std::make_unique<std::ostringstream>()) {}
  // Members are initialized in declaration order, so out takes the raw pointer before the stream
  // is moved into writer. Declaring writer first would leave stream empty by the time get() runs,
  // and out would be null.
  explicit captured(std::unique_ptr<std::ostringstream> stream)
      : out(stream.get()), writer(std::move(stream)) {}
  std::string text() const { return out->str(); }
};

// The expected text fixes where separators go: a comma follows a member only when another comes
// after it, so neither "d" nor "e" has one. Indentation is two blanks per open record, which puts
// "d" at four. The opening newline comes from the outermost begin_record.
TEST(JsonWriter, LaysOutNestedRecordsOneMemberPerLine) {
  captured c;
  c.writer.begin_record();
  c.writer.write("a", 1);
  c.writer.write("b", "x");
  c.writer.begin_record("c");
  c.writer.write("d", 1.5);
  c.writer.end_record();
  c.writer.write("e", std::vector<double>{1, 2});
  c.writer.end_record();
  EXPECT_EQ(
      "\n"
      "{\n"
      "  \"a\" : 1,\n"
      "  \"b\" : \"x\",\n"
      "  \"c\" : {\n"
      "    \"d\" : 1.5\n"
      "  },\n"
      "  \"e\" : [ 1, 2 ]\n"
      "}\n",
      c.text());
}

TEST(JsonWriter, WritesEmptyAndUnnamedRecords) {
  captured empty;
  empty.writer.begin_record();
  empty.writer.end_record();
  EXPECT_EQ("\n{\n}\n", empty.text());

  // An unnamed inner record starts at the beginning of its line; its
  // members and its closing brace are indented by depth.
  captured inner;
  inner.writer.begin_record();
  inner.writer.begin_record();
  inner.writer.write("a", 1);
  inner.writer.end_record();
  // A keyed record after a closed one is separated like any other member: the inner brace gets a
  // comma, and "k" starts on its own line at depth one.
  inner.writer.begin_record("k");
  inner.writer.end_record();
  inner.writer.end_record();
  EXPECT_EQ("\n{\n{\n    \"a\" : 1\n  },\n  \"k\" : {\n  }\n}\n",
            inner.text());
}

struct member_case {
  const char* what;
  // Takes the base class, so each case picks its overload from structured_writer and must still
  // reach the JSON output.
  std::function<void(structured_writer&)> call;
  std::string member;  // the member's line after the indentation
};

TEST(JsonWriter, WritesEachValueType) {
  using mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
  using col = Eigen::Matrix<double, Eigen::Dynamic, 1>;
  using row = Eigen::Matrix<double, 1, Eigen::Dynamic>;
  const double inf = std::numeric_limits<double>::infinity();
  mat m22(2, 2);
  // The comma initializer fills by rows, giving rows 1 2 and 3 4, while Eigen stores this type by
  // columns as 1 3 2 4. A writer that walked the storage directly would fail the matrix case.
  m22 << 1, 2, 3, 4;
  col c2(2);
  c2 << 0.5, -1;
  row r3(3);
  r3 << 1, 2, 3;
  const std::vector<member_case> cases = {
      {"null", [](structured_writer& w) { w.write("k"); }, "\"k\" : null"},
      {"string",
       [](structured_writer& w) { w.write("k", std::string("v w")); },
       "\"k\" : \"v w\""},
      {"C string", [](structured_writer& w) { w.write("k", "v"); },
       "\"k\" : \"v\""},
      {"true", [](structured_writer& w) { w.write("k", true); },
       "\"k\" : true"},
      {"false", [](structured_writer& w) { w.write("k", false); },
       "\"k\" : false"},
      {"int", [](structured_writer& w) { w.write("k", -3); }, "\"k\" : -3"},
      {"size_t",
       [](structured_writer& w) {
         // The expected digits are 2^64 - 1, so this case assumes a 64-bit size_t.
         w.write("k", std::numeric_limits<std::size_t>::max());
       },
       "\"k\" : 18446744073709551615"},
      {"long long",
       [](structured_writer& w) { w.write("k", -9000000000LL); },
       "\"k\" : -9000000000"},
      {"unsigned int", [](structured_writer& w) { w.write("k", 4294967295u); },
       "\"k\" : 4294967295"},
      {"double", [](structured_writer& w) { w.write("k", 1.0 / 3.0); },
       "\"k\" : 0.333333"},
      {"largest finite double",
       [](structured_writer& w) {
         // The default stream precision of six significant digits applies, so the text is a
         // rounded value and does not read back as the same double.
         w.write("k", std::numeric_limits<double>::max());
       },
       "\"k\" : 1.79769e+308"},
      {"infinity", [inf](structured_writer& w) { w.write("k", inf); },
       "\"k\" : Inf"},
      {"minus infinity", [inf](structured_writer& w) { w.write("k", -inf); },
       "\"k\" : -Inf"},
      {"not a number",
       [](structured_writer& w) {
         // Non-finite numbers are written as bare words without quotes. They are not part of the
         // JSON grammar, so a reader has to accept them as an extension.
         w.write("k", std::numeric_limits<double>::quiet_NaN());
       },
       "\"k\" : NaN"},
      {"complex",
       [](structured_writer& w) { w.write("k", std::complex<double>(1, 2)); },
       "\"k\" : [1, 2]"},
      {"list of complex",
       [inf](structured_writer& w) {
         // A complex number has no blanks inside its brackets while a list does, which tells [1,
         // 2] from [ 1, 2 ] in the output.
         w.write("k", std::vector<std::complex<double>>{{1, 2}, {inf, -0.5}});
       },
       "\"k\" : [ [1, 2], [Inf, -0.5] ]"},
      {"list of doubles with NaN",
       [](structured_writer& w) {
         w.write("k", std::vector<double>{
                          1.5, std::numeric_limits<double>::quiet_NaN()});
       },
       "\"k\" : [ 1.5, NaN ]"},
      {"list of strings",
       [](structured_writer& w) {
         w.write("k", std::vector<std::string>{"a", "b\"c"});
       },
       "\"k\" : [ \"a\", \"b\\\"c\" ]"},
      {"list of ints",
       [](structured_writer& w) { w.write("k", std::vector<int>{1, -2}); },
       "\"k\" : [ 1, -2 ]"},
      {"2 x 2 matrix in row order",
       [m22](structured_writer& w) { w.write("k", m22); },
       "\"k\" : [ [ 1, 2 ], [ 3, 4 ] ]"},
      {"column vector", [c2](structured_writer& w) { w.write("k", c2); },
       "\"k\" : [ 0.5, -1 ]"},
      {"row vector", [r3](structured_writer& w) { w.write("k", r3); },
       "\"k\" : [ 1, 2, 3 ]"},
      {"empty doubles",
       [](structured_writer& w) { w.write("k", std::vector<double>{}); },
       "\"k\" : [  ]"},
      {"empty ints",
       [](structured_writer& w) { w.write("k", std::vector<int>{}); },
       "\"k\" : [  ]"},
      {"empty strings",
       [](structured_writer& w) { w.write("k", std::vector<std::string>{}); },
       "\"k\" : [  ]"},
      {"empty complex",
       [](structured_writer& w) {
         // With no elements, the blank after the opening bracket and the one before the closing
         // bracket both remain, hence two blanks in every empty list.
         w.write("k", std::vector<std::complex<double>>{});
       },
       "\"k\" : [  ]"},
      {"empty column vector", [](structured_writer& w) { w.write("k", col()); },
       "\"k\" : [  ]"},
      {"empty row vector", [](structured_writer& w) { w.write("k", row()); },
       "\"k\" : [  ]"},
      {"matrix without rows",
       [](structured_writer& w) { w.write("k", mat(0, 3)); },
       "\"k\" : [  ]"},
      {"matrix with empty rows",
       [](structured_writer& w) { w.write("k", mat(2, 0)); },
       "\"k\" : [ [  ], [  ] ]"},
  };
  // A fresh writer for each case keeps separators and depth from carrying over; the case's name is
  // added to a failure.
  for (const auto& c : cases) {
    captured out;
    out.writer.begin_record();
    c.call(out.writer);
    out.writer.end_record();
    EXPECT_EQ("\n{\n  " + c.member + "\n}\n", out.text()) << c.what;
  }
}

TEST(JsonWriter, DoublesFollowTheStreamPrecision) {
  auto stream = std::make_unique<std::ostringstream>();
  // The precision is set on the stream before the writer takes it. Two significant digits turn
  // 6.283... into 6.3 and 1/3 into 0.33, for single values and list elements alike.
  stream->precision(2);
  captured c(std::move(stream));
  c.writer.begin_record();
  c.writer.write("int_time", 6.28318530717959);
  c.writer.write("v", std::vector<double>{1.0 / 3.0});
  c.writer.end_record();
  EXPECT_EQ("\n{\n  \"int_time\" : 6.3,\n  \"v\" : [ 0.33 ]\n}\n", c.text());
}

TEST(JsonWriter, EscapesStringsAndKeys) {
  struct escape_case {
    // A std::string rather than a C string, so that the case holding a zero byte keeps its length
    // of one.
    std::string text;
    std::string escaped;
  };
  // Two cases show how ill-formed parts are counted. E2 82 is a proper start of a three-byte
  // sequence, so when x cuts it short the pair becomes one U+FFFD. A0 may not follow ED, so ED A0
  // 80 breaks at once and gives three. The literal "\x80" "b" is split because b is a hex digit
  // and would otherwise join the escape.
  const std::vector<escape_case> cases = {
      {"\"\\/\t", "\\\"\\\\\\/\\t"},
      {"a\bb\fc\nd\re", "a\\bb\\fc\\nd\\re"},
      // No short escape in JSON for these: written as \u00XX.
      {"\v", "\\u000b"},
      {"\a", "\\u0007"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x01", "\\u0001"},
      {"\x1f", "\\u001f"},
      // Printable bytes and well-formed UTF-8 pass unchanged.
      {"\x7f", "\x7f"},
      {"plain text 123", "plain text 123"},
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      // Each maximal ill-formed part becomes one U+FFFD (EF BF BD): a lone
      // lead byte, a stray continuation byte, a byte never in UTF-8, a cut
      // sequence (the byte after it kept), an overlong form, a surrogate,
      // a code point past U+10FFFF.
      {"a\xc8", "a\xef\xbf\xbd"},
      {"\x80" "b", "\xef\xbf\xbd" "b"},
      {"\xff", "\xef\xbf\xbd"},
      {"\xe2\x82x", "\xef\xbf\xbdx"},
      {"\xf0\x9f\x98", "\xef\xbf\xbd"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf4\x90\x80\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    captured out;
    out.writer.begin_record();
    // The same text serves as key and value, so both must be escaped alike.
    out.writer.write(c.text, c.text);
    out.writer.end_record();
    EXPECT_EQ("\n{\n  \"" + c.escaped + "\" : \"" + c.escaped + "\"\n}\n",
              out.text())
        << "text of " << c.text.size() << " bytes";
  }
}

TEST(JsonWriter, StringsWithEveryControlCharacterReadBackAsValidJson) {
  std::string text;
  for (int byte = 0; byte < 0x20; ++byte)
    text += static_cast<char>(byte);
  // The text is now 39 bytes: 32 control characters starting with the zero byte, then seven more
  // with the quote, backslash and slash.
  text += "\"\\/ end";
  captured out;
  out.writer.begin_record();
  out.writer.write("s", text);
  out.writer.write(text, std::vector<std::string>{text, "b"});
  out.writer.end_record();

  rapidjson::Document doc;
  doc.Parse(out.text().c_str());
  ASSERT_FALSE(doc.HasParseError()) << out.text();
  ASSERT_TRUE(doc["s"].IsString());
  // The explicit length matters: the decoded string begins with a zero byte, and building from the
  // pointer alone would give an empty string.
  EXPECT_EQ(text, std::string(doc["s"].GetString(), doc["s"].GetStringLength()));
  // Built from pointer and length, this value refers to the characters of text without copying
  // them, so text must outlive it.
  const rapidjson::Value key(text.data(),
                             static_cast<rapidjson::SizeType>(text.size()));
  ASSERT_TRUE(doc.HasMember(key));
  const auto& list = doc[key];
  ASSERT_EQ(2u, list.Size());
  EXPECT_EQ(text, std::string(list[0].GetString(), list[0].GetStringLength()));
}

// A file name may hold any byte but the zero byte: the file stays valid
// JSON, in UTF-8, whatever the bytes are.
TEST(JsonWriter, StringsOfAnyBytesAreValidUtf8Json) {
  std::string text;
  for (int byte = 1; byte < 0x100; ++byte)
    text += static_cast<char>(byte);
  // The tail adds a whole euro sign, an encoded surrogate and a four-byte sequence missing its
  // last byte, since the ascending bytes before it form no complete multi-byte sequence.
  text += "\xe2\x82\xac\xed\xbf\xbf\xf0\x90\x80";
  captured out;
  out.writer.begin_record();
  out.writer.write(text, text);
  out.writer.end_record();

  rapidjson::Document doc;
  // Without this flag the parser would not check that the strings are well-formed UTF-8.
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(out.text().c_str());
  ASSERT_FALSE(doc.HasParseError()) << doc.GetParseError();
  const auto& member = *doc.MemberBegin();
  const std::string key(member.name.GetString(), member.name.GetStringLength());
  // Key and value are compared with each other, not with text, because ill-formed bytes come back
  // as U+FFFD.
  EXPECT_EQ(key, std::string(member.value.GetString(),
                             member.value.GetStringLength()));
  // The ASCII part is read back as it was; the euro sign is kept.
  EXPECT_EQ(text.substr(0, 0x7f), key.substr(0, 0x7f));
  EXPECT_NE(key.find("\xe2\x82\xac"), std::string::npos);
}

TEST(JsonWriter, MembersCanBeWrittenPieceByPiece) {
  captured c;
  c.writer.begin_record();
  c.writer.write_int_like("n", std::size_t{3});
  // Between members written in pieces the caller places the separator: first write_sep, then
  // write_key, then write_value. The first member needs none.
  c.writer.write_sep();
  c.writer.write_key("x");
  c.writer.write_value(-std::numeric_limits<double>::infinity());
  c.writer.end_record();
  EXPECT_EQ("\n{\n  \"n\" : 3,\n  \"x\" : -Inf\n}\n", c.text());
}

// A JSON writer without a stream stands for a record nobody wants: every
// operation returns quietly and sends nothing anywhere, the console
// included, even when the calls do not nest (no record is open to close).
TEST(JsonWriter, WritersWithoutStreamDiscardEverything) {
  structured_writer base;
  vela::callbacks::json_writer<std::ofstream> no_stream;
  test_support::console_capture console;
  // The cast gives both list elements the same pointer type, which the braced list needs to deduce
  // its own.
  for (structured_writer* w : {&base, static_cast<structured_writer*>(&no_stream)}) {
    // Two records are opened and three closed, so the last end_record has nothing to match. The
    // eval() call turns the Ones expression into a real matrix before the overload is chosen.
    EXPECT_NO_THROW({
      w->begin_record();
      w->begin_record("r");
      w->write("a");
      w->write("a", 1.0);
      w->write("a", std::string("s"));
      w->write("a", std::vector<double>{1.0});
      w->write("a", Eigen::MatrixXd::Ones(2, 2).eval());
      w->end_record();
      w->end_record();
      w->end_record();
    });
  }
  EXPECT_NO_THROW(no_stream.write_int_like("n", 1));
  EXPECT_EQ("", console.text());
}

}  // namespace
