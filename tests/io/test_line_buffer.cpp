// The CSV writers format numbers with std::to_chars instead of the stream.
// These tests hold them to the stream's own output, character for
// character, at every precision the driver can set, over the values where
// the general format changes shape or rounding carries.

#include "vela/callbacks/line_buffer.hpp"
#include "vela/callbacks/stream_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vela::callbacks::line_buffer;
using string_writer = vela::callbacks::unique_stream_writer<std::ostringstream>;
using limits = std::numeric_limits<double>;

double from_bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// What the stream itself writes for `value` at `precision`.
std::string streamed(double value, int precision) {
  std::ostringstream s;
  s.precision(precision);
  s << value;
  return s.str();
}

std::vector<double> edge_values() {
  std::vector<double> v = {
      0.0, -0.0, 1.0, -1.0, 0.1, -0.5, 1.0 / 3.0, 2.0 / 3.0,
      // The switch to scientific notation below 1e-4 ...
      1e-4, 9.9999999999999991e-5, 1.0000000000000001e-4, 1e-5,
      0.000099999995, 0.00009999995, 0.0000999995, 0.000123456789,
      // ... and at exponents of the precision and above.
      123456.0, 999999.0, 999999.5, 1234567.0, 1e15, 1e16, 1e17, 1e21,
      1e22, 1e23,
      // Rounding that carries into a new leading digit.
      9.9999995, 9.5, 0.95, 0.99999995, 99.999999999999986, 9.999999999999999e22,
      // Exact ties of the decimal expansion.
      0.125, 0.375, 2.5, 3.5, 1.5, 1e-4 + 5e-21,
      // Integers past 2^53.
      9007199254740992.0, 9007199254740994.0, 18014398509481988.0,
      123456789012345678.0, 1.8446744073709552e19,
      // Subnormals and the ends of the range.
      limits::denorm_min(), -limits::denorm_min(), from_bits(0x000fffffffffffffULL),
      2.2250738585072009e-308, limits::min(), -limits::min(), limits::max(),
      -limits::max(), limits::lowest(), limits::epsilon(),
      // Special values.
      limits::infinity(), -limits::infinity(), limits::quiet_NaN(),
      -limits::quiet_NaN(), from_bits(0x7ff0000000000001ULL),
      from_bits(0xfff8000000000001ULL)};
  // Powers of ten and their neighbours across the whole range.
  for (int e = -323; e <= 308; e += 7) {
    const double p = std::pow(10.0, e);
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0));
    v.push_back(-std::nextafter(p, limits::infinity()));
  }
  // Arbitrary bit patterns, NaNs and subnormals among them.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 4000; ++i) {
    v.push_back(from_bits(rng()));
  }
  // Values as draws are: every magnitude from 1e-30 to 1e30, both signs.
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  for (int i = 0; i < 20000; ++i) {
    v.push_back(normal(rng) * std::pow(10.0, exponent(rng)));
  }
  // Exact decimal ties at every digit count (n5 with n of 1 to 16 digits,
  // and binary fractions such as 0.0625 multiples), where rounding to
  // nearest even decides, and their neighbours.
  for (std::uint64_t n = 1; n < 100000000000000000ULL; n = n * 10 + 3) {
    for (std::uint64_t m : {n * 10 + 5, n * 10 + 15, n * 10 + 25}) {
      const double x = static_cast<double>(m);
      v.push_back(x);
      v.push_back(std::nextafter(x, 0.0));
      v.push_back(std::nextafter(x, limits::infinity()));
      v.push_back(x / 1024.0);
    }
  }
  for (int k = 1; k < 2000; k += 3) {
    v.push_back(k * 0.0625);
    v.push_back(-k * 0.03125 * 1e-3);
  }
  return v;
}

TEST(LineBuffer, FormatsEveryValueAsTheStreamDoesAtEveryPrecision) {
  const std::vector<double> values = edge_values();
  line_buffer line;
  int mismatches = 0;
  for (int precision = 0; precision <= 18; ++precision) {
    for (double x : values) {
      line.clear();
      line.append(x, precision);
      const std::string expected = streamed(x, precision);
      if (line.view() != expected && ++mismatches <= 20) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        ADD_FAILURE() << "bits " << std::hex << b << std::dec
                      << " precision " << precision << ": stream \""
                      << expected << "\", buffer \"" << line.view() << "\"";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(LineBuffer, NegativePrecisionMeansSixAsOnTheStream) {
  std::ostringstream s;
  s.precision(-1);
  EXPECT_EQ(line_buffer::precision_of(s), 6);
  s << 1.0 / 3.0;
  line_buffer line;
  line.append(1.0 / 3.0, line_buffer::precision_of(s));
  EXPECT_EQ(line.view(), s.str());
}

// A values line and a matrix block as the stream would write them with
// operator<< per number, at the precisions of sig_figs.
TEST(UniqueStreamWriter, LinesMatchStreamedNumbersAtEveryPrecision) {
  const std::vector<double> row = {-2.5,  1.0 / 3.0, 1e-5, 9.9999995,
                                   1e300, -0.0,      limits::infinity(),
                                   limits::quiet_NaN()};
  Eigen::MatrixXd block(3, 2);
  block << 1.0 / 7.0, 1e-4, -9.5, 12345678.0, limits::denorm_min(), 0.0;
  for (int precision = -1; precision <= 18; ++precision) {
    std::ostringstream expected_row;
    expected_row.precision(precision);
    for (std::size_t i = 0; i < row.size(); ++i) {
      expected_row << row[i] << (i + 1 < row.size() ? "," : "\n");
    }
    std::ostringstream expected;
    expected.precision(precision);
    expected << expected_row.str();
    for (Eigen::Index c = 0; c < block.cols(); ++c) {
      for (Eigen::Index r = 0; r < block.rows(); ++r) {
        expected << block(r, c) << (r + 1 < block.rows() ? ", " : "\n");
      }
    }
    auto stream = std::make_unique<std::ostringstream>();
    stream->precision(precision);
    std::ostringstream* out = stream.get();
    string_writer w(std::move(stream), "# ");
    w(row);
    w(block);
    EXPECT_EQ(out->str(), expected.str()) << "precision " << precision;

    std::ostringstream console;
    console.precision(precision);
    vela::callbacks::stream_writer cw(console);
    cw(row);
    EXPECT_EQ(console.str(), expected_row.str()) << "precision " << precision;
  }
}

// A stream whose flags change the number format keeps its own formatting.
TEST(UniqueStreamWriter, StreamWithOtherNumberFlagsFormatsItself) {
  const std::vector<double> row = {1.5, -0.25, 1e-7};
  const std::vector<std::ios_base::fmtflags> flags = {
      std::ios_base::fixed, std::ios_base::scientific, std::ios_base::showpos,
      std::ios_base::showpoint, std::ios_base::uppercase};
  for (const auto f : flags) {
    std::ostringstream expected;
    expected.setf(f);
    expected << row[0] << "," << row[1] << "," << row[2] << "\n";
    auto stream = std::make_unique<std::ostringstream>();
    stream->setf(f);
    std::ostringstream* out = stream.get();
    string_writer w(std::move(stream));
    w(row);
    EXPECT_EQ(out->str(), expected.str());
  }
}

}  // namespace
