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
 * Where the draws of a CSV file stand, for the messages of read_draws, and
 * the field count every data line must have.
 */
struct vela_csv_source {
  /** The file name; empty for a stream that is no file. */
  std::string file;
  /** The line number, counted from 1, of the stream's next line; 0 when
   * unknown, and messages then count the data rows only. */
  std::size_t first_line = 0;
  /** The number of fields of every data line (the header's count); 0 to
   * let the first data line fix it. */
  std::size_t columns = 0;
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
   * lines and empty lines are skipped. A field is read only when its whole
   * text, blanks trimmed, is one number.
   *
   * @param source where the draws stand, for the error messages, and how
   *   many fields each row must have
   * @throw std::invalid_argument for a data line whose field count is not
   *   the expected one, for a last data line without a line end (the file
   *   ends inside a row), and for a field that is not a number or lies
   *   outside the range of long double, naming the line and column
   */
  static void read_draws(std::istream& in,
                         Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>&
                             samples,
                         vela_csv_timing& timing,
                         const vela_csv_source& source = vela_csv_source());
};

}  // namespace io
}  // namespace vela

#endif
