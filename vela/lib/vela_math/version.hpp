#ifndef VELA_LIB_VELA_MATH_VERSION_HPP
#define VELA_LIB_VELA_MATH_VERSION_HPP

#include <string>

namespace vela {
namespace math {

// The math library's version. Like the library's own version strings, each
// translation unit that includes this header holds its own copy, set by
// static initialisation before main: the model's unit and the driver's.
static const std::string MAJOR_VERSION = "5";
static const std::string MINOR_VERSION = "0";
static const std::string PATCH_VERSION = "0";

}  // namespace math
}  // namespace vela

#endif
