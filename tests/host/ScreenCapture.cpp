// Kept apart from JUCE's headers: Xlib's macros (None, Bool, Status) clash with JUCE's names.
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace
{
// Scales one colour channel of a pixel, whatever its mask, to 0..255.
std::uint32_t Channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long maximum = mask >> shift;
    return (std::uint32_t) (((pixel & mask) >> shift) * 255u / maximum);
}
} // namespace

void IgnoreXErrorsLikeAnApplication()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

ScreenPixels CaptureScreenArea (int x, int y, int width, int height)
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    if (display == nullptr)
        return {};

    // Reading outside the screen is a protocol error, which would end the process.
    const int screen = DefaultScreen (display.get());
    const int right = std::min (x + width, DisplayWidth (display.get(), screen));
    const int bottom = std::min (y + height, DisplayHeight (display.get(), screen));
    if (x < 0 || y < 0 || right <= x || bottom <= y)
        return {};

    XImage* image = XGetImage (display.get(), RootWindow (display.get(), screen), x, y,
                               (unsigned int) (right - x), (unsigned int) (bottom - y), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    ScreenPixels pixels;
    pixels.width = right - x;
    pixels.height = bottom - y;
    pixels.argb.reserve ((std::size_t) (pixels.width * pixels.height));
    for (int row = 0; row < pixels.height; ++row)
    {
        for (int column = 0; column < pixels.width; ++column)
        {
            const unsigned long pixel = XGetPixel (image, column, row);
            pixels.argb.push_back (0xff000000u | (Channel (pixel, image->red_mask) << 16)
                                   | (Channel (pixel, image->green_mask) << 8) | Channel (pixel, image->blue_mask));
        }
    }
    XDestroyImage (image);
    return pixels;
}
