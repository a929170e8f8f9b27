#ifndef TESTS_MCMC_MALLOC_COUNTER_HPP
#define TESTS_MCMC_MALLOC_COUNTER_HPP

#include <cstddef>

namespace malloc_counter {

// Whether this build counts: the sanitizers bring their own allocator, so
// there the count is not available.
bool available();

// The number of calls of malloc, calloc, realloc and the aligned
// allocations in this process so far. Counting at malloc catches Eigen's
// vectors as well as operator new.
std::size_t allocations();

}  // namespace malloc_counter

#endif
