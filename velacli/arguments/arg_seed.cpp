#include "velacli/arguments/arg_seed.hpp"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace velacli {

namespace internal {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar:
// shift the year to start in March, so that the leap day ends it; an era is
// 400 years (146097 days), and (153 * m + 2) / 5 counts the days of the
// months March to February (31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 29).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

unsigned int clock_seed_from_micros(long long micros_since_epoch) {
  const long long micros_per_second = 1000000;
  long long seconds = micros_since_epoch / micros_per_second;
  long long micros = micros_since_epoch % micros_per_second;
  if (micros < 0) {
    micros += micros_per_second;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&t, &utc) == nullptr)
    throw std::runtime_error("could not convert calendar time to UTC time");
  const long long day
      = days_from_civil(utc.tm_year + 1900LL,
                        static_cast<unsigned>(utc.tm_mon + 1),
                        static_cast<unsigned>(utc.tm_mday))
        - days_from_civil(1400, 1, 1);
  const long long second_of_day
      = utc.tm_hour * 3600LL + utc.tm_min * 60LL + utc.tm_sec;
  const long long since_1400
      = day * 86400000000LL + second_of_day * micros_per_second + micros;
  return static_cast<unsigned int>(
      static_cast<unsigned long long>(since_1400 / 1000) & 0xFFFFFFFFULL);
}

}  // namespace internal

arg_seed::arg_seed() {
  name_ = "seed";
  description_ = "Random number generator seed";
  // Two blanks before "or": users' scripts match the help text as it is.
  validity_
      = "non-negative integer < 4294967296  or -1 to generate seed from "
        "system time";
  default_text_ = "-1";
  value_ = -1;
  default_value_ = -1;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  clock_seed_ = internal::clock_seed_from_micros(
      std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

bool arg_seed::is_valid(long long value) const {
  return (value >= 0 && value < 4294967296LL) || value == default_value_;
}

std::string arg_seed::print_value() const {
  return std::to_string(random_value());
}

unsigned int arg_seed::random_value() const {
  if (value_ != default_value_)
    return static_cast<unsigned int>(value_);
  return clock_seed_;
}

}  // namespace velacli
