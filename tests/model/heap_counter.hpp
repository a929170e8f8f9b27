#ifndef TESTS_MODEL_HEAP_COUNTER_HPP
#define TESTS_MODEL_HEAP_COUNTER_HPP

#include <cstddef>

namespace heap_counter {

// The number of calls of the global operator new in this test binary so
// far, so that a test can show that a stretch of code allocates nothing.
std::size_t allocations();

}  // namespace heap_counter

#endif
