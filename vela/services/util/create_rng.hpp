#ifndef VELA_SERVICES_UTIL_CREATE_RNG_HPP
#define VELA_SERVICES_UTIL_CREATE_RNG_HPP

#include <boost/random/mixmax.hpp>

namespace vela {
namespace services {
namespace util {

/**
 * The generator of one chain or path: a MIXMAX (N = 17) engine seeded as a
 * unique stream from the four identifiers (cluster 0, machine 1, run = the
 * seed, stream = the stream number). Equal pairs give equal sequences;
 * pairs that differ only in the stream number give different streams of
 * the same seed, which is what keeps parallel chains independent.
 *
 * @param seed the run's random seed
 * @param stream the stream number (chain or path id, or what the service
 *   prescribes); callers that add an index to an id rely on the sum
 *   wrapping modulo 2^32 before it arrives here
 */
boost::random::mixmax make_chain_rng(unsigned int seed, unsigned int stream);

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
