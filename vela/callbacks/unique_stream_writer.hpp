#ifndef VELA_CALLBACKS_UNIQUE_STREAM_WRITER_HPP
#define VELA_CALLBACKS_UNIQUE_STREAM_WRITER_HPP

#include "vela/callbacks/line_buffer.hpp"
#include "vela/callbacks/writer.hpp"

#include <Eigen/Dense>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * A writer that owns its stream (the CSV output files). Each line is
 * assembled in memory and handed to the stream in one write, and every
 * line-writing call ends with a flush, so a file is complete up to its last
 * line at any moment of a run: a file stream passes a write longer than its
 * buffer on in one system call together with what it holds, so no line is
 * ever split between two calls. The matrix operation, used for whole blocks
 * of values, writes each of its lines the same way but does not flush. A
 * writer built without a stream discards everything: it stands for an
 * output that is not wanted.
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

  /** A writer without a stream writes nothing. */
  bool discards_lines() const override { return output_ == nullptr; }

  /** Names joined by ","; nothing for an empty list. */
  void operator()(const std::vector<std::string>& names) override {
    write_vector(names);
  }

  /** Values joined by "," at the stream's precision; nothing if empty. */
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
    write_line_and_flush();
  }

  /** The comment prefix alone on a line. */
  void operator()() override { (*this)(std::string()); }

  /** The comment prefix and the text, unchanged, on one line. */
  void operator()(const std::string& message) override {
    if (output_ == nullptr)
      return;
    line_.clear();
    line_.append(comment_prefix_);
    line_.append(message);
    line_.append('\n');
    write_line_and_flush();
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
      std::ostringstream text;
      text.copyfmt(*output_);
      text << values.transpose().format(matrix_format_);
      line_.clear();
      line_.append(text.str());
      line_.write_to(*output_);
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
    line_.clear();
    if constexpr (std::is_same_v<T, std::string>) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
          line_.append(',');
        line_.append(items[i]);
      }
    } else {
      // Any other element type as the stream itself prints it.
      std::ostringstream text;
      text.copyfmt(*output_);
      for (std::size_t i = 0; i + 1 < items.size(); ++i)
        text << items[i] << ',';
      text << items.back();
      line_.append(text.str());
    }
    line_.append('\n');
    write_line_and_flush();
  }

 private:
  void write_line_and_flush() {
    line_.write_to(*output_);
    output_->flush();
  }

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
