#pragma once
// Counts the heap that the benchmark program holds: every operator new and delete of the
// process goes through the counters, so the peak of a piece of work is measured exactly (the C
// library's own buffers of open files are not counted).
#include <cstddef>

namespace quillon::bench {

std::size_t HeapInUse();
// Starts a new peak at what is in use now.
void ResetHeapPeak();
std::size_t HeapPeak();

}  // namespace quillon::bench
