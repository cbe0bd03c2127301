// Lv2EditorView: the processor's own editor inside a host's window, for the LV2 UI. Plain C++ at
// this boundary, as Lv2Engine, so the LV2-facing half compiles without the framework.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class Lv2Engine;

class Lv2EditorView
{
public:
    // What the view asks of its host: a parameter port's new value in the port's unit (the UI's
    // write_function), and its size in pixels (ui:resize; may be empty).
    struct Host
    {
        std::function<void (uint32_t portIndex, float value)> writePort;
        std::function<void (int width, int height)> requestSize;
    };

    // Opens the editor of the engine's processor as a child of the host's X11 window. Call it,
    // and everything else here, on the host's UI thread, which becomes the framework's message
    // thread. Throws when the editor cannot be shown.
    Lv2EditorView (Lv2Engine& engine, std::uintptr_t parentWindow, Host host);
    ~Lv2EditorView();

    // The editor's X11 window: the UI's widget.
    std::uintptr_t GetWindow() const noexcept;

    // A control port value the host reports.
    void PortEvent (uint32_t portIndex, float value) noexcept;

    // The host's idle call: delivers the framework's pending messages and window events (timers,
    // repaints, mouse), a bounded amount per call.
    void Idle();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
