// Removing the render tool's temporary files on a signal (see TemporaryFiles.h).
#include "TemporaryFiles.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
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

// A signal that arrives while a thread is between creating a temporary file and noting it waits
// for that thread: the signal may be delivered to any thread, and a cleanup then would miss the
// file. The handler records the signal first and then looks for creations under way; a creation
// counts itself first and then looks for a signal. With sequentially consistent order at least
// one side sees the other, and whoever finishes last cleans up.
std::atomic<int> creationsUnderWay { 0 };
std::atomic<int> pendingSignal { 0 };

static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the counters");

// Only async-signal-safe calls: unlink and raise. The handler's SA_RESETHAND has restored the
// default action, so raise ends the process (from the handler: as soon as it returns).
void RemoveNotedFilesAndResignal (int signalNumber) noexcept
{
    for (auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == notedSlot)
            unlink (slot.path);
    raise (signalNumber);
}

extern "C" void OnCleanupSignal (int signalNumber)
{
    pendingSignal.store (signalNumber);
    if (creationsUnderWay.load() == 0)
        RemoveNotedFilesAndResignal (signalNumber);
    // Otherwise the last creation under way removes the files when it has noted its own.
}

// Ends a creation; the last one to end after a signal cleans up and ends the process.
void EndCreation() noexcept
{
    const bool last = creationsUnderWay.fetch_sub (1) == 1;
    const int signalNumber = pendingSignal.load();
    if (signalNumber == 0)
        return;
    if (last)
        RemoveNotedFilesAndResignal (signalNumber);
    for (;;)
        pause(); // another creation under way cleans up and ends the process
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

TemporaryFileCreation::TemporaryFileCreation() noexcept
{
    creationsUnderWay.fetch_add (1);
    if (pendingSignal.load() != 0)
        EndCreation(); // a signal came first: create nothing, the process is ending
}

TemporaryFileCreation::~TemporaryFileCreation() { EndCreation(); }

void RemoveTemporaryFilesOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnCleanupSignal;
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
