// Reading back what the screen shows, for the hosted editor test on Windows: GDI copies the
// screen's pixels, a plug-in's own child window included (under Wine, from the X server).
#include "ScreenCapture.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

ScreenPixels CaptureScreenArea (int x, int y, int width, int height)
{
    ScreenPixels pixels;
    HDC screen = GetDC (nullptr);
    if (screen == nullptr || width <= 0 || height <= 0)
        return pixels;

    HDC memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr)
    {
        HGDIOBJ previous = SelectObject (memory, bitmap);
        if (BitBlt (memory, 0, 0, width, height, screen, x, y, SRCCOPY))
        {
            pixels.width = width;
            pixels.height = height;
            const auto* source = static_cast<const std::uint32_t*> (bits);
            pixels.argb.assign (source, source + (size_t) width * (size_t) height);
            for (auto& pixel : pixels.argb)
                pixel |= 0xff000000u;
        }
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return pixels;
}

// Windows has no X error handler to set.
void IgnoreXErrorsLikeAnApplication() {}
