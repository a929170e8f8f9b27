#ifndef VELA_IO_SERIALIZER_HPP
#define VELA_IO_SERIALIZER_HPP

// Writes a model's variables, in declaration order, into a flat output
// vector that the caller has sized. The model sizes every output before
// writing, so a capacity failure marks an internal fault.

#include <Eigen/Dense>

#include <cstddef>
#include <sstream>
#include <stdexcept>

namespace vela {
namespace io {

template <typename T>
class serializer {
 public:
  // data_r is any contiguous container (std::vector or Eigen vector) of T;
  // it must outlive the serializer.
  template <typename RVec>
  explicit serializer(RVec& data_r)
      : data_r_(data_r.data()),
        size_r_(static_cast<std::size_t>(data_r.size())),
        pos_r_(0) {}

  // Fails when fewer than m places are left in the output.
  inline void check_r_capacity(std::size_t m) const {
    if (m > size_r_ - pos_r_) throw_capacity_exceeded(size_r_, m, pos_r_);
  }

  // Copies the values of an Eigen vector expression to the output.
  template <typename Derived>
  void write(const Eigen::MatrixBase<Derived>& x) {
    const std::size_t m = static_cast<std::size_t>(x.size());
    check_r_capacity(m);
    for (std::size_t i = 0; i < m; ++i)
      data_r_[pos_r_ + i] = x.coeff(static_cast<Eigen::Index>(i));
    pos_r_ += m;
  }

  void write(const T& x) {
    check_r_capacity(1);
    data_r_[pos_r_++] = x;
  }

  std::size_t available() const { return size_r_ - pos_r_; }

 private:
  [[noreturn]] [[gnu::cold]] [[gnu::noinline]] static void
  throw_capacity_exceeded(std::size_t capacity, std::size_t m,
                          std::size_t pos) {
    std::ostringstream msg;
    msg << "In serializer: Storage capacity [" << capacity
        << "] exceeded while writing value of size [" << m
        << "] from position [" << pos
        << "]. This is an internal error, if you see it please report it as"
        << " an issue at the velacli source code repository.";
    throw std::runtime_error(msg.str());
  }

  T* data_r_;
  std::size_t size_r_;
  std::size_t pos_r_;
};

}  // namespace io
}  // namespace vela

#endif
