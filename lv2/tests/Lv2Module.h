#pragma once

// The built LV2 module (SONAVEL_LV2_MODULE), loaded once with dlopen as a host
// loads it, and its one plug-in's descriptor; null if either is missing.

#include <lv2/core/lv2.h>

#include <dlfcn.h>

inline const LV2_Descriptor* descriptor()
{
    static const LV2_Descriptor* const loaded = []() -> const LV2_Descriptor*
    {
        void* module = dlopen (SONAVEL_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        auto* entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (module, "lv2_descriptor"));
        return entry != nullptr ? entry (0) : nullptr;
    }();
    return loaded;
}
