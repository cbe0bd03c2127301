// The window-manager atoms the framework's windows need on an X server that no window manager
// has run on (a bare Xvfb, a kiosk): made to exist before the framework opens its display.
#include "PlatformServices.h"

#if defined(__linux__)
 #include <X11/Xlib.h>
 #include <dlfcn.h>

 #include <cstdlib>
 #include <iterator>
#endif

namespace PlatformServices
{
#if defined(__linux__)
namespace
{
// The atoms JUCE 7.0.5 looks up only if they exist when it opens its display
// (XWindowSystemUtilities::Atoms): the ICCCM window-manager protocols. A window manager interns
// them; without one they are None, and the framework then names None as a property in requests
// it makes unchecked (WM_PROTOCOLS when it creates a window, WM_STATE when it asks whether one is
// minimised): BadAtom, which Xlib's default error handler answers by ending the host.
const char* const windowManagerAtomNames[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                               "WM_STATE" };

// libX11's calls, found at run time as the framework finds them, so that the plug-in and the
// render tool need no X library where nothing is shown.
struct Xlib
{
    decltype (&XOpenDisplay) openDisplay = nullptr;
    decltype (&XInternAtoms) internAtoms = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
    void* library = nullptr;

    Xlib()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
        internAtoms = reinterpret_cast<decltype (internAtoms)> (dlsym (library, "XInternAtoms"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (library, "XCloseDisplay"));
    }

    ~Xlib()
    {
        if (library != nullptr)
            dlclose (library);
    }

    bool IsComplete() const noexcept { return openDisplay != nullptr && internAtoms != nullptr && closeDisplay != nullptr; }
};

// The display the framework opens: $DISPLAY, or :0.0 without one.
const char* FrameworkDisplayName()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0 ? name : ":0.0";
}
} // namespace

struct WindowManagerAtoms::Connection
{
    Xlib xlib;
    Display* display = nullptr;
};

WindowManagerAtoms::WindowManagerAtoms() : connection (std::make_unique<Connection>())
{
    auto& xlib = connection->xlib;
    if (! xlib.IsComplete())
        return;

    connection->display = xlib.openDisplay (FrameworkDisplayName());
    if (connection->display == nullptr)
        return;

    char* names[std::size (windowManagerAtomNames)];
    for (size_t i = 0; i < std::size (windowManagerAtomNames); ++i)
        names[i] = const_cast<char*> (windowManagerAtomNames[i]);
    Atom atoms[std::size (windowManagerAtomNames)];
    xlib.internAtoms (connection->display, names, (int) std::size (names), False, atoms);
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (connection->display != nullptr)
        connection->xlib.closeDisplay (connection->display);
}
#else
struct WindowManagerAtoms::Connection
{
};

WindowManagerAtoms::WindowManagerAtoms() = default;
WindowManagerAtoms::~WindowManagerAtoms() = default;
#endif
} // namespace PlatformServices
