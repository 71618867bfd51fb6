#include "MemoryCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace quillon::bench {
namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void* Take(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  // The size the allocator really gave: what a program pays for a small block.
  const std::size_t now = inUse.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block;
}

void Give(void* block) {
  if (block == nullptr) return;
  inUse.fetch_sub(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

std::size_t HeapInUse() { return inUse.load(); }
void ResetHeapPeak() { peak.store(inUse.load()); }
std::size_t HeapPeak() { return peak.load(); }

}  // namespace quillon::bench

void* operator new(std::size_t size) { return quillon::bench::Take(size); }
void* operator new[](std::size_t size) { return quillon::bench::Take(size); }
void operator delete(void* block) noexcept { quillon::bench::Give(block); }
void operator delete[](void* block) noexcept { quillon::bench::Give(block); }
void operator delete(void* block, std::size_t) noexcept { quillon::bench::Give(block); }
void operator delete[](void* block, std::size_t) noexcept { quillon::bench::Give(block); }
