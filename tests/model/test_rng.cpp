/*
 * Pins the random stream that belongs to a seed and stream number, and the numeric values of the
 * service return codes. Generators are compared through their leading draws, so a change in how
 * the identifiers are passed to the engine shows up as a different sequence.
 */
#include "vela/services/error_codes.hpp"
#include "vela/services/util/create_rng.hpp"

#include <boost/random/mixmax.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The generator is taken by value, so drawing here does not advance the caller's.
std::vector<unsigned long long> first_draws(boost::random::mixmax rng,
                                            int n = 64) {
  std::vector<unsigned long long> out;
  for (int i = 0; i < n; ++i)
    out.push_back(rng());
  return out;
}

}  // namespace

TEST(ChainRng, SameSeedAndStreamRepeatTheSequence) {
  EXPECT_EQ(first_draws(vela::services::util::make_chain_rng(4711u, 3u)),
            first_draws(vela::services::util::make_chain_rng(4711u, 3u)));
}

TEST(ChainRng, SeedsTheUniqueStreamOfClusterZeroMachineOne) {
  // The identifiers in their fixed roles: swapping seed and stream, or
  // any other identifier, gives another stream.
  const auto draws = first_draws(vela::services::util::make_chain_rng(7u, 2u));
  EXPECT_EQ(draws, first_draws(boost::random::mixmax(0u, 1u, 7u, 2u)));
  EXPECT_NE(draws, first_draws(vela::services::util::make_chain_rng(2u, 7u)));
  EXPECT_NE(draws, first_draws(vela::services::util::make_chain_rng(7u, 3u)));
  EXPECT_NE(draws, first_draws(vela::services::util::make_chain_rng(8u, 2u)));
}

TEST(ReturnCode, HasTheSysexitsValues) {
  using vela::services::return_code;
  // Storing the codes as int compares their numeric values, which is what a calling process sees
  // as exit status. Both arrays must keep the same order.
  const int codes[] = {return_code::OK, return_code::USAGE,
                       return_code::DATAERR, return_code::SOFTWARE,
                       return_code::CONFIG};
  const int expected[] = {0, 64, 65, 70, 78};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(codes[i], expected[i]);
}
