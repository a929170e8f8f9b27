#ifndef VELA_CALLBACKS_UNIQUE_STREAM_WRITER_HPP
#define VELA_CALLBACKS_UNIQUE_STREAM_WRITER_HPP

#include "vela/callbacks/background_line_writer.hpp"
#include "vela/callbacks/line_buffer.hpp"
#include "vela/callbacks/writer.hpp"

#include <Eigen/Dense>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vela {
namespace callbacks {

/** Which thread formats and writes the lines of values of a writer. */
enum class value_lines {
  /** The caller's, before the call returns. */
  in_caller,
  /** A thread of the writer's own (see background_line_writer). Only for
      a stream that nothing else writes to in the meantime: a regular file
      that is neither the standard output nor the standard error, whose
      lines may reach it a little later than the caller's console
      messages. */
  in_background
};

/**
 * A writer that owns its stream (the CSV output files). Every line-writing
 * call ends with a flush, so a file is complete up to its last line while a
 * run goes on; the matrix operation, used for whole blocks of values, does
 * not flush. A writer built without a stream discards everything: it stands
 * for an output that is not wanted.
 *
 * With `value_lines::in_background`, a line of values is copied and queued
 * for the writer's thread, started at the first such line, which writes
 * the same bytes and flushes as soon as it has written what is queued.
 * Every other operation first waits until the queue is written, so the
 * file holds the lines in call order. A failure of the thread's writes is
 * rethrown by the next operation, or by `drain`; from then on every line
 * is written by the caller, as it would be without the thread.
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
   * @param lines the thread that writes lines of values
   */
  explicit unique_stream_writer(std::unique_ptr<Stream, Deleter>&& output
                                = nullptr,
                                const std::string& comment_prefix = "",
                                value_lines lines = value_lines::in_caller)
      : output_(std::move(output)),
        comment_prefix_(comment_prefix),
        background_(lines == value_lines::in_background) {}

  // The queue moves with the writer: its thread writes to the stream
  // object, which stays where it is.
  unique_stream_writer(unique_stream_writer&& other) = default;

  unique_stream_writer& operator=(unique_stream_writer&& other) {
    if (this != &other) {
      // This writer's thread writes to the stream about to be replaced:
      // it finishes first.
      background_lines_.reset();
      output_ = std::move(other.output_);
      comment_prefix_ = std::move(other.comment_prefix_);
      line_ = std::move(other.line_);
      background_ = other.background_;
      background_lines_ = std::move(other.background_lines_);
    }
    return *this;
  }

  unique_stream_writer(const unique_stream_writer&) = delete;
  unique_stream_writer& operator=(const unique_stream_writer&) = delete;

  /** Writes the lines still queued, then closes the stream. */
  ~unique_stream_writer() override { background_lines_.reset(); }

  /**
   * Returns once every line of values is in the stream, so that the stream
   * may be used directly (checked, flushed).
   *
   * @throw the failure that stopped the writer's thread, if any
   */
  void drain() {
    if (background_lines_ == nullptr)
      return;
    try {
      background_lines_->drain();
    } catch (...) {
      stop_background();
      throw;
    }
  }

  /** A writer without a stream writes nothing. */
  bool discards_lines() const override { return output_ == nullptr; }

  /** Names joined by ","; nothing for an empty list. */
  void operator()(const std::vector<std::string>& names) override {
    write_vector(names);
  }

  /**
   * Values joined by "," at the stream's precision; nothing if empty. The
   * line is formatted in memory and written with one call, by the writer's
   * thread when it has one; the stream's precision and flags are read at
   * the call.
   */
  void operator()(const std::vector<double>& state) override {
    if (output_ == nullptr || state.empty())
      return;
    const bool formats_like = line_buffer::formats_like(*output_);
    if (formats_like && background_ready(state)) {
      push(state);
      return;
    }
    drain();
    if (!formats_like) {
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
    drain();
    *output_ << comment_prefix_ << std::endl;
  }

  /** The comment prefix and the text, unchanged, on one line. */
  void operator()(const std::string& message) override {
    if (output_ == nullptr)
      return;
    drain();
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
    drain();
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
    drain();
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
      *output_ << items[i] << ",";
    *output_ << items.back() << std::endl;
  }

  /**
   * The line of `write_vector` without its flush: for an output written as
   * one block of lines (the log_prob CSV), which reaches the file at
   * `flush`, with the next flushing call or when the writer goes.
   */
  template <typename T>
  void write_vector_unflushed(const std::vector<T>& items) {
    if (output_ == nullptr || items.empty())
      return;
    drain();
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
      *output_ << items[i] << ",";
    *output_ << items.back() << '\n';
  }

  /** Flushes the stream: the end of a block of unflushed lines. */
  void flush() {
    if (output_ == nullptr)
      return;
    drain();
    output_->flush();
  }

 private:
  // Starts the thread at the first line of values. Where no thread can be
  // had, the lines are written by the caller: later, never lost.
  bool background_ready(const std::vector<double>& state) {
    if (!background_)
      return false;
    if (background_lines_ == nullptr) {
      try {
        background_lines_ = std::make_unique<background_line_writer>(
            *output_, background_line_writer::lines_for(state.size()));
      } catch (const std::system_error&) {
        background_ = false;
      }
    }
    return background_;
  }

  void push(const std::vector<double>& state) {
    try {
      background_lines_->push(state.data(), state.data() + state.size(),
                              line_buffer::precision_of(*output_));
    } catch (...) {
      stop_background();
      throw;
    }
  }

  // After a failure the stream is left to the caller's thread, where it
  // behaves as it would have without the background thread.
  void stop_background() noexcept {
    background_lines_.reset();
    background_ = false;
  }

  // Stream precision, unaligned columns, entries joined by ", ", each row
  // of the transpose ended by a newline.
  Eigen::IOFormat matrix_format_{Eigen::StreamPrecision, Eigen::DontAlignCols,
                                 ", ", "", "", "\n", "", "", ' '};
  std::unique_ptr<Stream, Deleter> output_;
  std::string comment_prefix_;
  line_buffer line_;
  bool background_ = false;
  // Declared after the stream, so that it ends before the stream closes.
  std::unique_ptr<background_line_writer> background_lines_;
};

}  // namespace callbacks
}  // namespace vela

#endif
