// Reading back from the X server what is on screen, for the hosted editor tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the X server shows in an area of the screen, read back from the root window: the pixels
// of every window there, a plug-in's embedded editor included, as a user would see them.
struct ScreenPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // row by row, opaque 0xffrrggbb

    bool IsEmpty() const noexcept { return argb.empty(); }
    std::uint32_t At (int x, int y) const noexcept { return argb[(std::size_t) (y * width + x)]; }
};

// The area at (x, y) in screen pixels; empty when the display cannot be opened or read.
ScreenPixels CaptureScreenArea (int x, int y, int width, int height);

// Makes X protocol errors harmless to the process, as a JUCE application host does at start-up
// (JUCE installs its handler only in applications). Without a window manager JUCE names
// WM_PROTOCOLS before anyone has created it, which Xlib's default handler treats as fatal.
void IgnoreXErrorsLikeAnApplication();
