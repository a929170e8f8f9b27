#ifndef VELA_IO_VELA_CSV_READER_HPP
#define VELA_IO_VELA_CSV_READER_HPP

#include <Eigen/Dense>
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace vela {
namespace io {

/** The run settings read back from the header comment lines. */
struct vela_csv_metadata {
  int vela_version_major{0};
  int vela_version_minor{0};
  int vela_version_patch{0};
  std::string model;
  std::string data;
  std::string init;
  std::size_t chain_id{1};
  std::size_t seed{0};
  bool random_seed{false};
  std::size_t num_samples{0};
  std::size_t num_warmup{0};
  bool save_warmup{false};
  std::size_t thin{1};
  bool append_samples{false};
  std::string method;
  std::string algorithm;
  std::string engine;
  int max_depth{10};
};

/** The adapted step size and inverse metric, when the file holds them. */
struct vela_csv_adaptation {
  double step_size{0};
  Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic> metric;
};

/** Seconds spent in warm-up and in sampling, summed over timing lines. */
struct vela_csv_timing {
  double warmup{0};
  double sampling{0};
};

/** A sampler output file read back. */
struct vela_csv {
  vela_csv_metadata metadata;
  std::vector<std::string> header;
  vela_csv_adaptation adaptation;
  /** One row per data line, one column per field, in file order. */
  Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic> samples;
  vela_csv_timing timing;
};

/**
 * Reads the program's own CSV output in four steps, each consuming the part
 * of the stream it understands: the leading comment lines, the column-name
 * line, the adaptation block and the draws with their timing lines. None
 * of them reads past the end of the stream, however malformed the input.
 */
class vela_csv_reader {
 public:
  /**
   * Consumes the leading lines that begin with "#" and fills the settings
   * whose keys it knows; other lines and keys are ignored.
   *
   * @throw std::out_of_range for a data "file" line that ends at its "="
   */
  static void read_metadata(std::istream& in, vela_csv_metadata& metadata);

  /**
   * Reads the column-name line, names split at "," and trimmed.
   *
   * @return false, consuming nothing, when the next character is not a
   *   letter
   */
  static bool read_column_names(std::istream& in,
                                std::vector<std::string>& header);

  /**
   * Consumes the comment lines after the column names: a title, the
   * "Step size = " line, a title, then one line per row of the inverse
   * metric with entries separated by ", ".
   */
  static void read_adaptation(std::istream& in,
                              vela_csv_adaptation& adaptation);

  /**
   * Consumes the rest of the stream: data lines become the rows of
   * `samples`; timing comment lines are added to `timing`; other comment
   * lines and empty lines are skipped.
   *
   * @throw std::invalid_argument for data lines of unequal length, and for a
   *   field that does not begin with a number
   * @throw std::out_of_range for a number outside the range of long double,
   *   or a timing line shorter than its lead-in
   */
  static void read_draws(std::istream& in,
                         Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>&
                             samples,
                         vela_csv_timing& timing);
};

}  // namespace io
}  // namespace vela

#endif
