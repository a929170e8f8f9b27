// The C allocation functions of the test binary, counting each call and
// forwarding to the C library's own allocator. They live alone in this
// file so that no caller sees their bodies. Under the sanitizers, which
// replace the allocator themselves, nothing is replaced or counted.

#include "malloc_counter.hpp"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define VELA_TEST_NO_MALLOC_COUNT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELA_TEST_NO_MALLOC_COUNT 1
#endif
#endif

namespace {
std::atomic<std::size_t> count{0};
}

#ifndef VELA_TEST_NO_MALLOC_COUNT

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}

bool malloc_counter::available() { return true; }
#else
bool malloc_counter::available() { return false; }
#endif

std::size_t malloc_counter::allocations() {
  return count.load(std::memory_order_relaxed);
}
