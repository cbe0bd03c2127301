// Lv2Ui: the LV2 UI entry point: an X11 UI that shows the running instance's own editor, reached
// through instance-access, and its idle interface. Compiled against the system's LV2 headers
// only; the window work is Lv2EditorView's.
#include "Lv2EditorView.h"
#include "Lv2Features.h"
#include "Lv2Instance.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>

namespace
{
// The UI's URI is the plug-in URI with a #ui fragment, the same one TurtleWriter writes into
// ui.ttl and the manifest, so the host can pair the two.
constexpr const char* uiUri = KESTRO_LV2_URI "#ui";

// Builds the callbacks the view uses to reach the host. Each callback is left unset when the host
// gave no write function, or no resize feature with a ui_resize member.
Lv2EditorView::Host HostOf (LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Resize* resize)
{
    Lv2EditorView::Host host;
    if (write != nullptr)
        host.writePort = [write, controller] (uint32_t port, float value) {
            write (controller, port, sizeof (value), 0, &value); // 0: the float protocol
        };
    if (resize != nullptr && resize->ui_resize != nullptr)
        host.requestSize = [resize] (int width, int height) { resize->ui_resize (resize->handle, width, height); };
    return host;
}

// Returns null unless all of these hold: the plug-in URI is this plug-in's, and the host supplied
// instance-access with a usable engine, a parent window and a widget slot. The view is then built
// against that engine inside the parent, and its window is handed back as the widget.
LV2UI_Handle Instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // Instance-access's feature data is the plug-in instance's handle, and Lv2EngineOf maps it to
    // the engine; a null result fails the check below.
    auto* engine = Lv2EngineOf (const_cast<void*> (FeatureData (features, LV2_INSTANCE_ACCESS_URI)));
    const void* parent = FeatureData (features, LV2_UI__parent);
    const auto* resize = static_cast<const LV2UI_Resize*> (FeatureData (features, LV2_UI__resize));

    if (pluginUri == nullptr || std::strcmp (pluginUri, KESTRO_LV2_URI) != 0 || engine == nullptr
        || parent == nullptr || widget == nullptr)
        return nullptr;

    // Any exception from building the view becomes a null handle, so it never crosses the C
    // interface into the host.
    try
    {
        auto view = std::make_unique<Lv2EditorView> (
            *engine, reinterpret_cast<std::uintptr_t> (parent), HostOf (write, controller, resize));
        *widget = reinterpret_cast<LV2UI_Widget> (view->GetWindow());
        return view.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

Lv2EditorView& ViewOf (LV2UI_Handle handle) { return *static_cast<Lv2EditorView*> (handle); }

// Destroys the view Instantiate released to the host; the handle is the same pointer.
void Cleanup (LV2UI_Handle handle) { delete &ViewOf (handle); }

void PortEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    // Only the float protocol (format 0) with exactly one float reaches the view; events of any
    // other format or size are dropped.
    if (format == 0 && size == sizeof (float) && buffer != nullptr)
        ViewOf (handle).PortEvent (port, *static_cast<const float*> (buffer));
}

// Exceptions are swallowed and 0 is always returned; under the idle interface's rule, a nonzero
// result would tell the host the UI has closed.
int Idle (LV2UI_Handle handle)
{
    try
    {
        ViewOf (handle).Idle();
    }
    catch (...)
    {
    }
    return 0;
}

const void* ExtensionData (const char* uri)
{
    // A function-local static, so the pointer handed to the host stays valid for as long as the
    // library is loaded.
    static const LV2UI_Idle_Interface idle { Idle };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    return nullptr;
}

const LV2UI_Descriptor descriptor { uiUri, Instantiate, Cleanup, PortEvent, ExtensionData };
} // namespace

// Only index 0 exists; hosts ask for increasing indices until they get null.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
