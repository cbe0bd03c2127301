// Removing the render tool's temporary files on a signal (see TemporaryFiles.h).
#include "TemporaryFiles.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace KestroRender
{

namespace
{
// More than the most renders that run at once (--jobs is at most 256) plus the plot.
constexpr int slotCount = 512;
constexpr int cleanupSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

enum SlotState : int
{
    freeSlot,
    fillingSlot,
    notedSlot
};

// Preallocated: the handler may only read memory that exists before any signal arrives.
struct Slot
{
    std::atomic<int> state { freeSlot };
    char path[PATH_MAX];
};
Slot slots[slotCount];

static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

sigset_t CleanupSignalSet() noexcept
{
    sigset_t set;
    sigemptyset (&set);
    for (const int signalNumber : cleanupSignals)
        sigaddset (&set, signalNumber);
    return set;
}

// Only async-signal-safe calls: unlink and raise.
extern "C" void RemoveAndResignal (int signalNumber)
{
    for (auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == notedSlot)
            unlink (slot.path);
    // SA_RESETHAND has restored the default action; the signal stays blocked until the handler
    // returns, and is then delivered again.
    raise (signalNumber);
}
} // namespace

int NoteTemporaryFile (const std::string& path) noexcept
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int index = 0; index < slotCount; ++index)
    {
        int expected = freeSlot;
        if (! slots[index].state.compare_exchange_strong (expected, fillingSlot, std::memory_order_acquire))
            continue;
        std::memcpy (slots[index].path, path.c_str(), path.size() + 1);
        slots[index].state.store (notedSlot, std::memory_order_release);
        return index;
    }
    return -1;
}

void ForgetTemporaryFile (int slot) noexcept
{
    if (slot >= 0 && slot < slotCount)
        slots[slot].state.store (freeSlot, std::memory_order_release);
}

CleanupSignalsBlocked::CleanupSignalsBlocked() noexcept
{
    const auto set = CleanupSignalSet();
    pthread_sigmask (SIG_BLOCK, &set, &previous);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked()
{
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}

void RemoveTemporaryFilesOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = RemoveAndResignal;
    action.sa_flags = static_cast<int> (SA_RESETHAND);
    action.sa_mask = CleanupSignalSet(); // one cleanup at a time
    for (const int signalNumber : cleanupSignals)
    {
        // A signal the shell ignores (nohup, a background job's SIGINT) stays ignored.
        struct sigaction current
        {
        };
        sigaction (signalNumber, nullptr, &current);
        if (current.sa_handler != SIG_IGN)
            sigaction (signalNumber, &action, nullptr);
    }
}

} // namespace KestroRender
