// Counts the heap allocations and mutex locks a thread makes while armed, for the real-time tests
// and the benchmark. AudioThreadProbe.cpp replaces operator new, the malloc family and
// pthread_mutex_lock in the executable it is linked into; a plug-in module loaded there resolves
// them to it too. Under a sanitizer, whose runtime owns malloc and the mutex functions, only
// operator new is counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace AudioThreadProbe
{
// Code whose presence on the stack makes an event the plug-in's own, not the framework's.
struct CodeRange
{
    uintptr_t begin, end;
};

struct Counts
{
    long allocations = 0, bytes = 0, locks = 0;
};

// Whether this build counts locks and malloc calls, or operator new alone (under a sanitizer).
extern const bool countsEverything;

extern std::atomic<long> allocations, bytes, locks;
// Of those, the ones made with plug-in code (pluginCode) on the stack.
extern std::atomic<long> pluginAllocations, pluginLocks;
// Set before arming, only read while armed; empty: nothing is told apart as the plug-in's.
extern std::vector<CodeRange> pluginCode;

void Reset();
Counts Total();

// The first backtrace loads the unwinder, which allocates: call this before arming when
// pluginCode is used.
void WarmUp();

// Counts what the calling thread does while it lives.
class Armed
{
public:
    explicit Armed (bool arm = true);
    ~Armed();

    Armed (const Armed&) = delete;
    Armed& operator= (const Armed&) = delete;
};
} // namespace AudioThreadProbe
