#include "velacli/arguments/arg_top_level.hpp"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace velacli {

namespace internal {

unsigned int clock_seed_from(const boost::posix_time::ptime& now) {
  // Microseconds from 1400-01-01 00:00:00 UTC, then whole milliseconds,
  // low 32 bits.
  const boost::posix_time::ptime origin(boost::gregorian::date(1400, 1, 1));
  const long long micros = (now - origin).total_microseconds();
  return static_cast<unsigned int>(
      static_cast<unsigned long long>(micros / 1000) & 0xFFFFFFFFULL);
}

unsigned int clock_seed_from_micros(long long micros_since_epoch) {
  const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
  return clock_seed_from(epoch
                         + boost::posix_time::microseconds(micros_since_epoch));
}

}  // namespace internal

arg_seed::arg_seed()
    // Two blanks before "or": users' scripts match the help text as it is.
    : long_long_argument("seed", "Random number generator seed",
                         "non-negative integer < 4294967296  or -1 to "
                         "generate seed from system time",
                         "-1", -1),
      // The wall clock as a UTC calendar time; a clock reading that cannot
      // be converted throws std::runtime_error "could not convert calendar
      // time to UTC time".
      clock_seed_(internal::clock_seed_from(
          boost::posix_time::microsec_clock::universal_time())) {}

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

top_level_arguments::owned_nodes::~owned_nodes() {
  for (argument* node : list)
    delete node;
}

top_level_arguments::top_level_arguments()
    : id(internal::add_node<arg_id>(nodes_.list)),
      data(internal::add_node<arg_data>(nodes_.list)),
      init(internal::add_node<arg_init>(nodes_.list)),
      random(internal::add_node<arg_random>(nodes_.list)),
      output(internal::add_node<arg_output>(nodes_.list)),
      num_threads(internal::add_node<arg_num_threads>(nodes_.list)) {}

}  // namespace velacli
