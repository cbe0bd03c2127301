// The counting replacements of operator new, the malloc family and pthread_mutex_lock behind
// AudioThreadProbe.h, armed per thread.
#include "AudioThreadProbe.h"
#include "SanitizedBuild.h"

#include <execinfo.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace AudioThreadProbe
{
// False in a sanitizer build, where the malloc family and mutex replacements below are compiled
// out and only operator new still reaches NoteAllocation.
const bool countsEverything = ! KESTRO_SANITIZED_BUILD;

// Totals over every armed thread, atomic because armed threads may add at once; bytes sums
// requested sizes, so a zero-byte new adds 0 though it takes one byte.
std::atomic<long> allocations { 0 }, bytes { 0 }, locks { 0 };
std::atomic<long> pluginAllocations { 0 }, pluginLocks { 0 };
std::vector<CodeRange> pluginCode;

namespace
{
// Per thread: only a thread inside an Armed scope counts, and every other thread passes through
// the replacements without touching the counters.
thread_local bool armed = false;
thread_local bool busy = false; // inside the probe's own bookkeeping, which may allocate

bool IsPluginCode (uintptr_t address)
{
    for (const auto& range : pluginCode)
        if (address >= range.begin && address < range.end)
            return true;
    return false;
}

// Looks at no more than 96 frames, so plug-in code deeper than that goes unnoticed; frame 0 lies
// in this function itself and is skipped.
bool StackHoldsPluginCode()
{
    void* frames[96];
    const int count = backtrace (frames, 96);
    // A return address points after its call: step back into the calling function.
    for (int i = 1; i < count; ++i)
        if (IsPluginCode ((uintptr_t) frames[i] - 1))
            return true;
    return false;
}

// Sets busy before counting because backtrace and the counters may reach malloc or a lock, which
// would re-enter here and count the probe's own work.
void NoteAllocation (size_t size) noexcept
{
    if (! armed || busy)
        return;
    busy = true;
    ++allocations;
    bytes += (long) size;
    if (! pluginCode.empty() && StackHoldsPluginCode())
        ++pluginAllocations;
    busy = false;
}

void NoteLock() noexcept
{
    if (! armed || busy)
        return;
    busy = true;
    ++locks;
    if (! pluginCode.empty() && StackHoldsPluginCode())
        ++pluginLocks;
    busy = false;
}
} // namespace

// Each atomic assignment yields the value stored, so the chain zeroes all five; it is not one
// atomic step, so call it while no thread is armed.
void Reset()
{
    allocations = bytes = locks = pluginAllocations = pluginLocks = 0;
}

Counts Total() { return { allocations.load(), bytes.load(), locks.load() }; }

void WarmUp()
{
    void* frames[4];
    backtrace (frames, 4);
}

// Arming sets the flag of the constructing thread only; the destructor clears it unconditionally,
// so an Armed nested in another disarms the outer scope when it ends.
Armed::Armed (bool arm) { armed = arm; }
Armed::~Armed() { armed = false; }
} // namespace AudioThreadProbe

//==============================================================================
#if ! KESTRO_SANITIZED_BUILD
extern "C"
{
    // glibc's internal allocator entry points, called so that a real allocation does not pass
    // through the counting malloc a second time.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}
#endif

namespace
{
// The allocator behind the counting operator new, itself not counted again.
void* AllocateUncounted (size_t size, size_t alignment = 0)
{
#if KESTRO_SANITIZED_BUILD
    void* p = nullptr;
    if (alignment == 0)
        return std::malloc (size);
    return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
#else
    return alignment == 0 ? __libc_malloc (size) : __libc_memalign (alignment, size);
#endif
}
} // namespace

// A zero size is raised to one byte so each call gets a distinct non-null pointer; failure throws
// as the standard operator new does.
void* operator new (size_t size)
{
    AudioThreadProbe::NoteAllocation (size);
    if (void* p = AllocateUncounted (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    AudioThreadProbe::NoteAllocation (size);
    return AllocateUncounted (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }

// Alignment is raised to at least sizeof(void*), the least posix_memalign accepts: align_val_t 4
// on a 64-bit build asks for 8.
void* operator new (size_t size, std::align_val_t alignment)
{
    AudioThreadProbe::NoteAllocation (size);
    if (void* p = AllocateUncounted (size == 0 ? 1 : size, std::max ((size_t) alignment, sizeof (void*))))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
#if ! __cpp_sized_deallocation
// The library calls the sized forms even where the compiler does not declare them.
void operator delete (void* p, size_t) noexcept;
void operator delete[] (void* p, size_t) noexcept;
void operator delete (void* p, size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, size_t, std::align_val_t) noexcept;
#endif
void operator delete (void* p, size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }

#if ! KESTRO_SANITIZED_BUILD
extern "C"
{
    void* malloc (size_t size)
    {
        AudioThreadProbe::NoteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        // The counted size is the product as size_t arithmetic gives it, while __libc_calloc
        // receives both factors.
        AudioThreadProbe::NoteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        AudioThreadProbe::NoteAllocation (size);
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        AudioThreadProbe::NoteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    // Routed through memalign so it counts once; posix_memalign does the same and returns ENOMEM,
    // leaving *result untouched, when memalign gives null.
    void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        void* p = memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void free (void* p) { __libc_free (p); }

    // glibc's own entry points, reached by version so that no lookup runs inside a lock.
    int KestroRealMutexLock (pthread_mutex_t*);
    int KestroRealMutexTryLock (pthread_mutex_t*);
    // The .symver directives bind these names to glibc's versioned symbols at link time, so the
    // lock below reaches the real function, not itself, with no dlsym lookup.
    __asm__(".symver KestroRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
    __asm__(".symver KestroRealMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");

    // Counts before locking, so a lock that blocks counts once, and trylock counts each attempt
    // whether it succeeds or not.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        AudioThreadProbe::NoteLock();
        return KestroRealMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        AudioThreadProbe::NoteLock();
        return KestroRealMutexTryLock (mutex);
    }
}
#endif
