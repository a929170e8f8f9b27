#ifndef VELACLI_ARGUMENTS_ARG_SEED_HPP
#define VELACLI_ARGUMENTS_ARG_SEED_HPP

#include "velacli/arguments/singleton_argument.hpp"

#include <boost/date_time/posix_time/ptime.hpp>

#include <string>

namespace velacli {

/**
 * The random seed. Without a seed token (value -1) the run takes a seed
 * drawn from the wall clock when this leaf is built; the echo shows that
 * seed, the configuration file records the stored -1.
 */
class arg_seed : public singleton_argument<long long> {
 public:
  /** @throw std::runtime_error when the clock cannot be read as UTC */
  arg_seed();

  /** Any 32-bit seed, or -1 for the clock seed. */
  bool is_valid(long long value) const override;

  /** The effective seed in decimal. */
  std::string print_value() const override;

  /** The seed fixed from the clock at construction. */
  unsigned int clock_seed() const { return clock_seed_; }

  /** The seed the run uses: the given value, else the clock seed. */
  unsigned int random_value() const;

 private:
  unsigned int clock_seed_;
};

namespace internal {

/**
 * Whole milliseconds from 1400-01-01 00:00:00 UTC to the instant `now`
 * (a UTC calendar time), kept modulo 2^32.
 */
unsigned int clock_seed_from(const boost::posix_time::ptime& now);

/** The same for an instant given in microseconds since 1970-01-01
 * 00:00:00 UTC. */
unsigned int clock_seed_from_micros(long long micros_since_epoch);

}  // namespace internal

}  // namespace velacli

#endif
