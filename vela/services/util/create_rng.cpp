#include "vela/services/util/create_rng.hpp"

namespace vela {
namespace services {
namespace util {

boost::random::mixmax make_chain_rng(unsigned int seed, unsigned int stream) {
  // The four-identifier constructor starts from the unit state vector and
  // applies MIXMAX's skip-ahead over the identifiers, so streams of one
  // seed never overlap in any practical run length.
  return boost::random::mixmax(0u, 1u, seed, stream);
}

}  // namespace util
}  // namespace services
}  // namespace vela
