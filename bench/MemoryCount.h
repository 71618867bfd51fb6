#pragma once
// Counts the heap that a piece of work takes: every operator new and delete of the process goes
// through the counters while a count runs, so the peak is measured exactly (the C library's own
// buffers of open files are not counted).
#include <cstddef>

namespace quillon::bench {

void StartHeapCount();
// The most the work held at once, beyond what was held when the count started.
std::size_t StopHeapCount();

}  // namespace quillon::bench
