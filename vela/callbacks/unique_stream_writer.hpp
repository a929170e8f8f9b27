#ifndef VELA_CALLBACKS_UNIQUE_STREAM_WRITER_HPP
#define VELA_CALLBACKS_UNIQUE_STREAM_WRITER_HPP

#include "vela/callbacks/line_buffer.hpp"
#include "vela/callbacks/writer.hpp"

#include <Eigen/Dense>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * A writer that owns its stream (the CSV output files). Every line-writing
 * call ends with a flush, so a file is complete up to its last line while a
 * run goes on; the matrix operation, used for whole blocks of values, does
 * not flush. A writer built without a stream discards everything: it stands
 * for an output that is not wanted.
 *
 * @tparam Stream stream type, `std::ofstream` for files
 * @tparam Deleter deleter of the owned stream
 */
template <typename Stream, typename Deleter = std::default_delete<Stream>>
class unique_stream_writer final : public writer {
 public:
  /**
   * @param output stream to own; may be null
   * @param comment_prefix text written before each message and alone on a
   *   blank line ("# " for CSV files)
   */
  explicit unique_stream_writer(std::unique_ptr<Stream, Deleter>&& output
                                = nullptr,
                                const std::string& comment_prefix = "")
      : output_(std::move(output)), comment_prefix_(comment_prefix) {}

  unique_stream_writer(unique_stream_writer&& other) = default;
  unique_stream_writer& operator=(unique_stream_writer&& other) = default;
  unique_stream_writer(const unique_stream_writer&) = delete;
  unique_stream_writer& operator=(const unique_stream_writer&) = delete;

  /** Names joined by ","; nothing for an empty list. */
  void operator()(const std::vector<std::string>& names) override {
    write_vector(names);
  }

  /**
   * Values joined by "," at the stream's precision; nothing if empty. The
   * line is formatted in memory and written with one call.
   */
  void operator()(const std::vector<double>& state) override {
    if (output_ == nullptr || state.empty())
      return;
    if (!line_buffer::formats_like(*output_)) {
      write_vector(state);
      return;
    }
    line_.clear();
    line_.append_joined(state.data(), state.data() + state.size(), ",",
                        line_buffer::precision_of(*output_));
    line_.append('\n');
    line_.write_to(*output_);
    output_->flush();
  }

  /** The comment prefix alone on a line. */
  void operator()() override {
    if (output_ == nullptr)
      return;
    *output_ << comment_prefix_ << std::endl;
  }

  /** The comment prefix and the text, unchanged, on one line. */
  void operator()(const std::string& message) override {
    if (output_ == nullptr)
      return;
    *output_ << comment_prefix_ << message << std::endl;
  }

  /**
   * The transpose of the matrix: one line per column, entries joined by
   * ", ". No prefix and no flush.
   */
  void operator()(
      const Eigen::Ref<
          const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>, 0,
          Eigen::OuterStride<>>& values) override {
    if (output_ == nullptr || values.size() == 0)
      return;
    if (!line_buffer::formats_like(*output_)) {
      *output_ << values.transpose().format(matrix_format_);
      return;
    }
    const int precision = line_buffer::precision_of(*output_);
    for (Eigen::Index c = 0; c < values.cols(); ++c) {
      line_.clear();
      // A column is contiguous: the inner stride of the reference is 1.
      const double* column = values.data() + c * values.outerStride();
      line_.append_joined(column, column + values.rows(), ", ", precision);
      line_.append('\n');
      line_.write_to(*output_);
    }
  }

  /** Elements joined by ","; nothing for an empty list. */
  template <typename T>
  void write_vector(const std::vector<T>& items) {
    if (output_ == nullptr || items.empty())
      return;
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
      *output_ << items[i] << ",";
    *output_ << items.back() << std::endl;
  }

 private:
  // Stream precision, unaligned columns, entries joined by ", ", each row
  // of the transpose ended by a newline.
  Eigen::IOFormat matrix_format_{Eigen::StreamPrecision, Eigen::DontAlignCols,
                                 ", ", "", "", "\n", "", "", ' '};
  std::unique_ptr<Stream, Deleter> output_;
  std::string comment_prefix_;
  line_buffer line_;
};

}  // namespace callbacks
}  // namespace vela

#endif
