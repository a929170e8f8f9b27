#ifndef VELACLI_ARGUMENTS_ARG_TOP_LEVEL_HPP
#define VELACLI_ARGUMENTS_ARG_TOP_LEVEL_HPP

// The top-level arguments other than the method list: id, data, init,
// random, output and num_threads, with the leaves of their groups.

#include "velacli/arguments/arg_single.hpp"
#include "velacli/arguments/argument.hpp"
#include "velacli/arguments/categorical_argument.hpp"
#include "velacli/arguments/singleton_argument.hpp"

#include <boost/date_time/posix_time/ptime.hpp>

#include <string>
#include <vector>

namespace velacli {

/** The process id, also the first chain id. */
class arg_id : public int_argument {
 public:
  arg_id()
      : int_argument("id", "Unique process identifier", "id >= 0", "1", 1) {}

  bool is_valid(int value) const override { return value >= 0; }
};

/** The data file; an empty name means no data. */
class arg_data_file : public string_argument {
 public:
  arg_data_file()
      : string_argument("file", "Input data file", "Path to existing file",
                        "\"\"", "") {}
};

/** Where the input data come from. */
class arg_data : public categorical_argument {
 public:
  arg_data()
      : categorical_argument("data", "Input data options"),
        file(add<arg_data_file>()) {}

  arg_data_file& file;
};

/**
 * A radius for random initial values, or a file of initial values; the driver
 * decides which.
 */
class arg_init : public string_argument {
 public:
  arg_init()
      : string_argument(
          "init",
          "Initialization method: \"x\" initializes randomly between [-x, x], "
          "\"0\" initializes to 0, anything else identifies a file of values",
          "All", "\"2\"", "2") {}
};

/**
 * The random seed. Without a seed token (value -1) the run takes a seed
 * drawn from the wall clock when this leaf is built; the echo shows that
 * seed, the configuration file records the stored -1.
 */
class arg_seed : public long_long_argument {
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

/** Random number configuration: the seed. */
class arg_random : public categorical_argument {
 public:
  arg_random()
      : categorical_argument("random", "Random number configuration"),
        seed(add<arg_seed>()) {}

  arg_seed& seed;
};

/** Base name of the output CSV files. */
class arg_output_file : public string_argument {
 public:
  arg_output_file()
      : string_argument("file", "Output file", "Path to existing file",
                        "output.csv", "output.csv") {}
};

/** Base name of the diagnostic files; empty for none. */
class arg_diagnostic_file : public string_argument {
 public:
  arg_diagnostic_file()
      : string_argument("diagnostic_file",
                        "Auxiliary output file for diagnostic information",
                        "Path to existing file", "\"\"", "") {}
};

/** Iterations between progress lines; 0 silences progress. */
class arg_refresh : public int_argument {
 public:
  arg_refresh()
      : int_argument("refresh", "Number of iterations between screen updates",
                     "0 <= refresh", "100", 100) {}

  bool is_valid(int value) const override { return value >= 0; }
};

/** Output precision in significant digits; -1 keeps the streams' own 6. */
class arg_output_sig_figs : public int_argument {
 public:
  arg_output_sig_figs()
      : int_argument(
          "sig_figs",
          "The number of significant figures used for the output CSV files.",
          "0 <= integer <= 18 or -1 to use the default number of significant "
          "figures",
          "-1", -1) {}

  bool is_valid(int value) const override {
    return (value >= 0 && value <= 18) || value == default_value_;
  }
};

/** Where the profile CSV goes when the model recorded profiles. */
class arg_profile_file : public string_argument {
 public:
  arg_profile_file()
      : string_argument("profile_file", "File to store profiling information",
                        "Valid path and write access to the folder",
                        "profile.csv", "profile.csv") {}
};

/** Output file names, progress and precision. */
class arg_output : public categorical_argument {
 public:
  arg_output()
      : categorical_argument("output", "File output options"),
        file(add<arg_output_file>()),
        diagnostic_file(add<arg_diagnostic_file>()),
        refresh(add<arg_refresh>()),
        sig_figs(add<arg_output_sig_figs>()),
        profile_file(add<arg_profile_file>()),
        save_velacli_config(add<arg_single_bool>(
            "save_velacli_config",
            "Save the VelaCli configuration (parsed arguments + default "
            "values) as JSON alongside the output files",
            false)) {}

  arg_output_file& file;
  arg_diagnostic_file& diagnostic_file;
  arg_refresh& refresh;
  arg_output_sig_figs& sig_figs;
  arg_profile_file& profile_file;
  arg_single_bool& save_velacli_config;
};

/** This build runs the scheduler on one thread, so only 1 is accepted. */
class arg_num_threads : public int_argument {
 public:
  arg_num_threads()
      : int_argument(
          "num_threads",
          "Number of threads available to the program. To use this argument, "
          "re-compile this model with VELA_THREADS=true.",
          "num_threads == 1", "1", 1) {}

  bool is_valid(int value) const override { return value == 1; }
};

/**
 * The driver's list of top-level arguments, filled with id, data, init,
 * random, output and num_threads in that order, with a typed handle to
 * each. The parser built over `list()` puts the method list in front; every
 * node of the list, that one included, is freed with this object.
 */
class top_level_arguments {
  // First, so that it is built before the handles and frees their nodes
  // also when a later one fails to build.
  struct owned_nodes {
    std::vector<argument*> list;
    owned_nodes() = default;
    owned_nodes(const owned_nodes&) = delete;
    owned_nodes& operator=(const owned_nodes&) = delete;
    ~owned_nodes();
  } nodes_;

 public:
  /** @throw std::runtime_error as the seed leaf does */
  top_level_arguments();

  std::vector<argument*>& list() { return nodes_.list; }

  arg_id& id;
  arg_data& data;
  arg_init& init;
  arg_random& random;
  arg_output& output;
  arg_num_threads& num_threads;
};

}  // namespace velacli

#endif
