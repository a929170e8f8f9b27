#ifndef VELA_CALLBACKS_STRUCTURED_WRITER_HPP
#define VELA_CALLBACKS_STRUCTURED_WRITER_HPP

#include <Eigen/Dense>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace vela {
namespace callbacks {

/**
 * Keyed, nested output: records holding named members, each a scalar, a
 * string, a list, a complex number, a vector, a matrix or a further record.
 * Every operation of this base does nothing, so a plain
 * `structured_writer` discards everything.
 */
class structured_writer {
 public:
  virtual ~structured_writer() {}

  /** Opens an unnamed record. */
  virtual void begin_record() {}

  /** Opens a record as the member `key` of the current record. */
  virtual void begin_record(const std::string& /* key */) {}

  /** Closes the innermost open record. */
  virtual void end_record() {}

  /** A member without a value (null). */
  virtual void write(const std::string& /* key */) {}
  virtual void write(const std::string& /* key */,
                     const std::string& /* value */) {}
  virtual void write(const std::string& /* key */, bool /* value */) {}
  virtual void write(const std::string& /* key */, int /* value */) {}
  virtual void write(const std::string& /* key */, std::size_t /* value */) {}
  virtual void write(const std::string& /* key */, long long /* value */) {}
  virtual void write(const std::string& /* key */, unsigned int /* value */) {
  }
  virtual void write(const std::string& /* key */, double /* value */) {}
  virtual void write(const std::string& /* key */,
                     const std::complex<double>& /* value */) {}
  virtual void write(const std::string& /* key */,
                     const std::vector<double>& /* values */) {}
  virtual void write(const std::string& /* key */,
                     const std::vector<std::string>& /* values */) {}
  virtual void write(const std::string& /* key */,
                     const std::vector<std::complex<double>>& /* values */) {}
  virtual void write(const std::string& /* key */,
                     const std::vector<int>& /* values */) {}
  virtual void write(
      const std::string& /* key */,
      const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>& /* mat */) {
  }
  virtual void write(const std::string& /* key */,
                     const Eigen::Matrix<double, Eigen::Dynamic, 1>& /* vec */) {
  }
  virtual void write(const std::string& /* key */,
                     const Eigen::Matrix<double, 1, Eigen::Dynamic>& /* vec */) {
  }
  /** A C string, written as a string (not converted to bool). */
  virtual void write(const std::string& /* key */, const char* /* value */) {}
};

}  // namespace callbacks
}  // namespace vela

#endif
