#include "MemoryCount.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace quillon::bench {
namespace {

// Counted only while a measurement runs, so that the timed benchmarks pay nothing for it. The
// work measured runs on one thread.
bool counting = false;
long long inUse = 0;
long long peak = 0;

void* Take(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (counting) {
    // The size the allocator really gave: what a program pays for a small block.
    inUse += static_cast<long long>(malloc_usable_size(block));
    if (inUse > peak) peak = inUse;
  }
  return block;
}

void Give(void* block) {
  if (block == nullptr) return;
  if (counting) inUse -= static_cast<long long>(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

void StartHeapCount() {
  inUse = 0;
  peak = 0;
  counting = true;
}

std::size_t StopHeapCount() {
  counting = false;
  return static_cast<std::size_t>(peak);
}

}  // namespace quillon::bench

void* operator new(std::size_t size) { return quillon::bench::Take(size); }
void* operator new[](std::size_t size) { return quillon::bench::Take(size); }
void operator delete(void* block) noexcept { quillon::bench::Give(block); }
void operator delete[](void* block) noexcept { quillon::bench::Give(block); }
void operator delete(void* block, std::size_t) noexcept { quillon::bench::Give(block); }
void operator delete[](void* block, std::size_t) noexcept { quillon::bench::Give(block); }
