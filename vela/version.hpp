#ifndef VELA_VERSION_HPP
#define VELA_VERSION_HPP

#include <string>

namespace vela {

// The library version that the run headers and the configuration file
// print, and that the sampler CSV reader reads back. Each translation unit
// that includes this header holds its own copy, set by static
// initialisation before main.
static const std::string MAJOR_VERSION = "2";
static const std::string MINOR_VERSION = "36";
static const std::string PATCH_VERSION = "0";

}  // namespace vela

#endif
