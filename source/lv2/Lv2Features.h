// Lv2Features: what a host offers in the feature list it hands the plug-in and its UI.
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

// The data of the feature with this URI; nullptr when the host does not offer it (or offers it
// without data).
inline const void* FeatureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}
