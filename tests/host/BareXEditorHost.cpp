// kestro-bare-x-host: the plainest LV2 UI host, for an X server without a window manager. Plain
// Xlib with its default error handler (an X error ends the process, as in lv2lint and other small
// hosts), a window of its own as the UI's parent, the plug-in and its UI from the module. It opens
// the editor twice, each time waiting until the editor has painted its panel, then closes it.
// Exit 0 when every step worked; the first failure is printed.
//
// Usage: kestro-bare-x-host <module.so> <bundle directory> <plug-in URI>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{
constexpr int editorWidth = 700;
constexpr int editorHeight = 400;
constexpr unsigned long editorBackground = 0x586058; // the editor panel's colour
constexpr long minBackgroundPixels = 50000;          // a sixth of the panel: no stray pixels
constexpr auto paintTimeout = std::chrono::seconds (20);

bool Fail (const std::string& what)
{
    std::fprintf (stderr, "kestro-bare-x-host: %s\n", what.c_str());
    return false;
}

struct Module
{
    void* library = nullptr;
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;

    bool Load (const char* path, const std::string& uri)
    {
        library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return Fail (std::string ("cannot load the module: ") + dlerror());
        auto* plugins = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        auto* uis = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        for (uint32_t i = 0; plugins != nullptr && (plugin = plugins (i)) != nullptr; ++i)
            if (uri == plugin->URI)
                break;
        for (uint32_t i = 0; uis != nullptr && (ui = uis (i)) != nullptr; ++i)
            if (uri + "#ui" == ui->URI)
                break;
        return plugin != nullptr && ui != nullptr ? true : Fail ("the module has no plug-in or UI for " + uri);
    }

    ~Module()
    {
        if (library != nullptr)
            dlclose (library);
    }
};

void WritePort (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// Pixels of the editor's panel colour in the window, as the server shows it.
long BackgroundPixels (Display* display, Window window)
{
    XImage* image = XGetImage (display, window, 0, 0, editorWidth, editorHeight, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    long count = 0;
    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
            count += (XGetPixel (image, x, y) & 0xffffff) == editorBackground ? 1 : 0;
    XDestroyImage (image);
    return count;
}

// Runs the host's event loop and the UI's idle calls until the editor's window shows its panel.
bool WaitForPaint (Display* display, Window editor, const LV2UI_Idle_Interface& idle, LV2UI_Handle ui)
{
    const auto deadline = std::chrono::steady_clock::now() + paintTimeout;
    long background = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
        idle.idle (ui);

        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, editor, &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.width == editorWidth && attributes.height == editorHeight
            && (background = BackgroundPixels (display, editor)) >= minBackgroundPixels)
        {
            std::printf ("the editor shows its %dx%d panel (%ld pixels of its background)\n", attributes.width,
                         attributes.height, background);
            return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return Fail ("the editor did not show its panel (" + std::to_string (background) + " background pixels)");
}

bool ShowEditorOnce (Display* display, Window parent, const Module& module, const char* bundle, LV2_Handle plugin)
{
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, plugin };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] = { &parentFeature, &instanceFeature, &idleFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = module.ui->instantiate (module.ui, module.plugin->URI, bundle, WritePort, nullptr, &widget, features);
    if (ui == nullptr || widget == nullptr)
        return Fail ("the UI did not instantiate");

    const auto* idle = module.ui->extension_data != nullptr
                           ? static_cast<const LV2UI_Idle_Interface*> (module.ui->extension_data (LV2_UI__idleInterface))
                           : nullptr;
    const bool painted = idle != nullptr ? WaitForPaint (display, (Window) reinterpret_cast<uintptr_t> (widget), *idle, ui)
                                         : Fail ("the UI has no idle interface");
    module.ui->cleanup (ui);
    XSync (display, False);
    return painted;
}

bool Run (const char* modulePath, const char* bundle, const std::string& uri)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return Fail ("cannot open the X display");

    // The case under test: no window manager has interned its protocol atoms on this server.
    if (XInternAtom (display, "WM_PROTOCOLS", True) != None)
        return Fail ("WM_PROTOCOLS exists already: this is no server without a window manager");

    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, editorWidth, editorHeight, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    Module module;
    bool ok = module.Load (modulePath, uri);
    LV2_Handle plugin = nullptr;
    if (ok)
    {
        const LV2_Feature* none[] = { nullptr };
        plugin = module.plugin->instantiate (module.plugin, 48000.0, bundle, none);
        ok = plugin != nullptr || Fail ("the plug-in did not instantiate");
    }

    // Twice: the second time the framework starts again after the first editor took it down.
    for (int round = 1; ok && round <= 2; ++round)
    {
        std::printf ("opening the editor, time %d\n", round);
        ok = ShowEditorOnce (display, parent, module, bundle, plugin);
    }

    if (plugin != nullptr)
        module.plugin->cleanup (plugin);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: kestro-bare-x-host <module.so> <bundle directory> <plug-in URI>\n");
        return 2;
    }
    if (! Run (argv[1], argv[2], argv[3]))
        return 1;
    std::printf ("the editor opened, painted and closed twice\n");
    return 0;
}
