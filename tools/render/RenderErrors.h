// The render tool's errors and the exit statuses they lead to.
#pragma once

#include <stdexcept>

namespace KestroRender
{

// A command line or option value that cannot be used (exit status 2). The text is the
// whole message, without the program name.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read, processed or written (exit status 1).
class RenderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace KestroRender
