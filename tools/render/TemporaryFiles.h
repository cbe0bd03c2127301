// The temporary files the render tool writes beside its outputs, removed when a signal ends the
// process, so that an interrupted render leaves the directory as it found it.
#pragma once

#include <csignal>
#include <string>

namespace KestroRender
{

// Notes a temporary file for removal on a signal. Returns its slot, or -1 when every slot is in
// use (the file is then only removed by its owner). Call with the cleanup signals blocked
// (see CleanupSignalsBlocked) between creating the file and noting it.
int NoteTemporaryFile (const std::string& path) noexcept;

// Forgets a slot once its file is renamed or removed (-1 is ignored).
void ForgetTemporaryFile (int slot) noexcept;

// Blocks SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE for the calling thread while it lives, so
// that no file is created without being noted.
class CleanupSignalsBlocked
{
public:
    CleanupSignalsBlocked() noexcept;
    ~CleanupSignalsBlocked();
    CleanupSignalsBlocked (const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator= (const CleanupSignalsBlocked&) = delete;

private:
    sigset_t previous; // the thread's mask before
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE that remove every noted
// temporary file and then end the process by the same signal, with its default action (a shell
// sees the exit status 128 + the signal's number). Only the tool's own main calls this: the
// render library leaves a host process's signal handling alone.
void RemoveTemporaryFilesOnSignals();

} // namespace KestroRender
