// Text that the decoding libraries print on their own (libmpg123's notes on a damaged MP3), made
// the tool's warnings instead of text dropped into the middle of the tool's own lines.
#pragma once

namespace KestroRender
{

// Points C's stderr stream, through which the libraries print, at a line-buffered stream that
// writes each line to standard error as "kestro-render: warning: decoder: LINE". The tool's own
// std::cerr keeps the original stream. Only the tool's main calls this: the render library
// leaves a host process's streams alone.
void RouteLibraryMessagesToWarnings();

} // namespace KestroRender
