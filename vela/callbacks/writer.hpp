#ifndef VELA_CALLBACKS_WRITER_HPP
#define VELA_CALLBACKS_WRITER_HPP

#include <Eigen/Dense>
#include <string>
#include <typeinfo>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * Line-oriented output: a line of names, a line of values, a blank line, a
 * text line and a matrix. Every operation of this base does nothing, so a
 * plain `writer` is the null writer wherever an output is discarded.
 */
class writer {
 public:
  virtual ~writer() {}

  /** A line of column names. */
  virtual void operator()(const std::vector<std::string>& /* names */) {}

  /** A line of values. */
  virtual void operator()(const std::vector<double>& /* state */) {}

  /** A blank line (a comment line without text on commented outputs). */
  virtual void operator()() {}

  /** A text line. */
  virtual void operator()(const std::string& /* message */) {}

  /**
   * Whether every line given to this writer is dropped, so that a caller
   * may skip gathering them. The plain writer knows it of itself; a class
   * derived from it is taken to keep its lines unless it says otherwise.
   */
  virtual bool discards_lines() const {
    return typeid(*this) == typeid(writer);
  }

  /** A block of values, written one line per column. */
  virtual void operator()(
      const Eigen::Ref<
          const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>, 0,
          Eigen::OuterStride<>>& /* values */) {}
};

}  // namespace callbacks
}  // namespace vela

#endif
