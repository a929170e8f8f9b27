// The R dump reader on arbitrary bytes: either a context whose every
// variable holds as many values as its dimensions promise, or a
// std::invalid_argument.
//
// A few bytes of R dump may describe any amount of data (double(2e9) is
// 16 GB of zeros), which the reader builds as asked; memory exhaustion
// passes to the caller as std::bad_alloc. Here an allocation above 64 MiB
// (far more than an input of at most 64 KiB needs otherwise) fails at once
// instead of exhausting the machine, and the bad_alloc is an expected
// outcome. (The sanitizer's own operator new aborts where it
// cannot allocate, so this program replaces it; the memory still comes
// from the sanitizer's malloc and is checked as before, except for the
// pairing of new with delete, which libFuzzer's own allocations, made by
// the sanitizer's new, would break.)

#include "vela/io/dump.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fuzz_checks.hpp"

extern "C" const char* __asan_default_options() {
  return "alloc_dealloc_mismatch=0";
}

namespace {

void* limited_allocation(std::size_t size) {
  static const std::size_t limit = std::size_t(1) << 26;
  void* p = size <= limit ? std::malloc(size == 0 ? 1 : size) : nullptr;
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return limited_allocation(size); }
void* operator new[](std::size_t size) { return limited_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(data), size));
  try {
    vela::io::dump context(in, "fuzz.R");
    vela::fuzz::check_context(context);
  } catch (const std::invalid_argument&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
