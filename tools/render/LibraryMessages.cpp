// Library messages as the tool's warnings (see LibraryMessages.h).
#include "LibraryMessages.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace KestroRender
{

namespace
{
constexpr const char* linePrefix = "kestro-render: warning: decoder: ";

void WriteAll (const std::string& text)
{
    for (size_t sent = 0; sent < text.size();)
    {
        const auto written = write (STDERR_FILENO, text.data() + sent, text.size() - sent);
        if (written <= 0)
            return;
        sent += (size_t) written;
    }
}

// Called under the stream's own lock, so lines from two threads never mix.
ssize_t WriteLines (void* cookie, const char* data, size_t size)
{
    auto& pending = *static_cast<std::string*> (cookie);
    pending.append (data, size);
    for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
    {
        const auto line = pending.substr (0, end);
        pending.erase (0, end + 1);
        if (line.find_first_not_of (" \t\r") != std::string::npos)
            WriteAll (linePrefix + line + "\n");
    }
    return (ssize_t) size;
}

int FlushRest (void* cookie)
{
    auto& pending = *static_cast<std::string*> (cookie);
    if (! pending.empty())
        WriteLines (cookie, "\n", 1);
    return 0;
}
} // namespace

void RouteLibraryMessagesToWarnings()
{
    static std::string pending; // lives as long as the stream, to the process's end
    const cookie_io_functions_t functions { nullptr, WriteLines, nullptr, FlushRest };
    if (FILE* routed = fopencookie (&pending, "w", functions))
    {
        setvbuf (routed, nullptr, _IOLBF, 0);
        stderr = routed;
    }
}

} // namespace KestroRender
