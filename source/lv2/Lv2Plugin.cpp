// Lv2Plugin: the LV2 entry point: the descriptor, the host's features and options, and the state
// interface. Compiled against the system's LV2 headers only; the processing is Lv2Engine's.
#include "Lv2Engine.h"
#include "Lv2Features.h"
#include "Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// The plug-in's URI comes from the build, and the settings property is that URI with "#settings"
// joined on at compile time.
constexpr const char* pluginUri = KESTRO_LV2_URI;
constexpr const char* settingsProperty = KESTRO_LV2_URI "#settings";

// Hosts that announce a larger maximum get blocks prepared up to this length; longer blocks go
// through the processor in pieces.
constexpr int largestPreparedBlock = 16384;

// What an LV2_Handle points to. Instantiate allocates one, Cleanup deletes it, and Lv2EngineOf
// reads its engine for the UI.
struct Instance
{
    std::unique_ptr<Lv2Engine> engine;
    LV2_URID_Map* map = nullptr; // optional: without it there is no state, nothing else changes
};

// The host's largest block length (or else its usual one), when it offers either as an option.
int MaxBlockLength (const LV2_Options_Option* options, LV2_URID_Map* map)
{
    // Without options or a URID map, neither the option keys nor the Int type can be recognised,
    // so the default length applies.
    if (options == nullptr || map == nullptr)
        return Lv2Engine::defaultMaxBlockLength;

    const LV2_URID intType = map->map (map->handle, LV2_ATOM__Int);
    const LV2_URID maxKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);

    int maximum = 0, nominal = 0;
    // The options array ends at a zero key. Only instance-context, 32-bit Int options are read; an
    // option with the right key but another type or size is skipped.
    for (auto* option = options; option->key != 0; ++option)
    {
        if (option->context != LV2_OPTIONS_INSTANCE || option->type != intType || option->size != sizeof (int32_t))
            continue;
        const int32_t value = *static_cast<const int32_t*> (option->value);
        if (option->key == maxKey)
            maximum = value;
        else if (option->key == nominalKey)
            nominal = value;
    }

    // A maximum wins over the nominal length. For example, maximum 0 and nominal 512 gives 512,
    // maximum 32768 gives 16384, and neither positive gives the default 4096.
    const int announced = maximum > 0 ? maximum : nominal;
    return announced > 0 ? std::min (announced, largestPreparedBlock) : Lv2Engine::defaultMaxBlockLength;
}

// An exception from building the engine, such as the processor's parameters not matching the
// ports, becomes a null handle, which tells the host that instantiation failed.
LV2_Handle Instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    try
    {
        // The instance stays owned here until the engine exists, so a throw frees it.
        auto instance = std::make_unique<Instance>();
        instance->map = static_cast<LV2_URID_Map*> (const_cast<void*> (FeatureData (features, LV2_URID__map)));
        const auto* options = static_cast<const LV2_Options_Option*> (FeatureData (features, LV2_OPTIONS__options));
        instance->engine = std::make_unique<Lv2Engine> (sampleRate, MaxBlockLength (options, instance->map));
        return instance.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

Instance& InstanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

void ConnectPort (LV2_Handle handle, uint32_t port, void* data) { InstanceOf (handle).engine->ConnectPort (port, data); }

// Preparing the processor can throw, and no exception may cross into the host's C call, so it is
// swallowed.
void Activate (LV2_Handle handle)
{
    try
    {
        InstanceOf (handle).engine->Activate();
    }
    catch (...)
    {
    }
}

void Run (LV2_Handle handle, uint32_t sampleCount) { InstanceOf (handle).engine->Run (sampleCount); }

// Nothing to undo, since each Activate prepares the processor afresh.
void Deactivate (LV2_Handle) {}

void Cleanup (LV2_Handle handle) { delete static_cast<Instance*> (handle); }

// The map the host gave at instantiation, or else one in this state call's own features. Either
// may be absent.
LV2_URID_Map* MapFor (const Instance& instance, const LV2_Feature* const* features)
{
    if (instance.map != nullptr)
        return instance.map;
    return static_cast<LV2_URID_Map*> (const_cast<void*> (FeatureData (features, LV2_URID__map)));
}

// The settings block, the same bytes as the processor's own saved settings, as an atom chunk.
LV2_State_Status SaveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle,
                            uint32_t, const LV2_Feature* const* features)
{
    auto& instance = InstanceOf (handle);
    auto* map = MapFor (instance, features);
    // Without a map, neither the property key nor the Chunk type can be named.
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    try
    {
        const auto bytes = instance.engine->SaveState();
        // Flagged as plain bytes that the host may copy and carry to other machines.
        return store (stateHandle, map->map (map->handle, settingsProperty), bytes.data(), bytes.size(),
                      map->map (map->handle, LV2_ATOM__Chunk), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status RestoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle,
                               uint32_t, const LV2_Feature* const* features)
{
    auto& instance = InstanceOf (handle);
    auto* map = MapFor (instance, features);
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* data = retrieve (stateHandle, map->map (map->handle, settingsProperty), &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    // A value of another type is refused rather than read as a settings block.
    if (type != map->map (map->handle, LV2_ATOM__Chunk))
        return LV2_STATE_ERR_BAD_TYPE;

    try
    {
        // Besides restoring, this makes the next run look at every parameter port again.
        instance.engine->RestoreState (data, size);
        return LV2_STATE_SUCCESS;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* ExtensionData (const char* uri)
{
    // The state interface is the only extension offered; every other URI gets nullptr.
    static const LV2_State_Interface state { SaveState, RestoreState };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

const LV2_Descriptor descriptor {
    pluginUri,
    Instantiate,
    ConnectPort,
    Activate,
    Run,
    Deactivate,
    Cleanup,
    ExtensionData,
};
} // namespace

// Only for handles this binary's Instantiate returned; the UI receives one through
// instance-access.
Lv2Engine* Lv2EngineOf (void* handle) noexcept
{
    return handle != nullptr ? static_cast<Instance*> (handle)->engine.get() : nullptr;
}

// This binary holds one plug-in. Index 0 is it, and any higher index ends the host's enumeration.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
