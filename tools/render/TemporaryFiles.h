// The temporary files the render tool writes beside its outputs, removed when a signal ends the
// process, so that an interrupted render leaves the directory as it found it.
#pragma once

#include <string>

namespace KestroRender
{

// Notes a temporary file for removal on a signal. Returns its slot, or -1 when every slot is in
// use (the file is then only removed by its owner). Create and note the file inside one
// TemporaryFileCreation.
int NoteTemporaryFile (const std::string& path) noexcept;

// Forgets a slot once its file is renamed or removed (-1 is ignored).
void ForgetTemporaryFile (int slot) noexcept;

// Spans the creation of a temporary file and its noting: a cleanup signal that arrives meanwhile,
// on any thread, waits until the file is noted. Should the signal come first, the constructor
// does not return (the process is ending).
class TemporaryFileCreation
{
public:
    TemporaryFileCreation() noexcept;
    ~TemporaryFileCreation();
    TemporaryFileCreation (const TemporaryFileCreation&) = delete;
    TemporaryFileCreation& operator= (const TemporaryFileCreation&) = delete;
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE that remove every noted
// temporary file and then end the process by the same signal, with its default action (a shell
// sees the exit status 128 + the signal's number). Only the tool's own main calls this: the
// render library leaves a host process's signal handling alone.
void RemoveTemporaryFilesOnSignals();

} // namespace KestroRender
