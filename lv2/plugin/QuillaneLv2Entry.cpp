// SPDX-License-Identifier: MIT
// The LV2 entry point of the tuner's plug-in library: two descriptors, mono and stereo, over
// QuillaneLv2Plugin. The only symbol the library exports is lv2_descriptor.
#include "lv2/plugin/QuillaneLv2Plugin.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdio>
#include <cstring>

using namespace quillane::lv2;

namespace {

// The host's longest run(), when it tells it through the options feature.
std::uint32_t maxBlockLength(const LV2_Options_Option* options, const LV2_URID_Map* map) {
    // A result of 0 means the host announced no usable length, and create() then assumes 8192
    // frames. Option keys and types are URIDs, so without the map they can't be compared.
    if (!options || !map) return 0;
    const LV2_URID maxLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    // The options array ends at an entry whose key is 0.
    for (const LV2_Options_Option* o = options; o->key; ++o)
        if (o->key == maxLength && o->type == intType && o->size == sizeof(int32_t)) {
            const int32_t v = *static_cast<const int32_t*>(o->value);
            // A negative length must not reach the cast: -1 would become 4294967295, which
            // create() would clamp to 65536 instead of using its default.
            return v > 0 ? std::uint32_t(v) : 0;
        }
    return 0;
}

// The LV2 callback has no argument for a channel count, so each descriptor gets its own
// instantiation with the count built in.
template <std::uint32_t kChannels>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    // The host may list features in any order, so both are collected before either is used.
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>((*f)->data);
        if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
    std::string error;
    // An exception must not cross the C interface into the host. A null result from create() and a
    // caught exception both end in the message below and a null handle.
    try {
        auto plugin = QuillaneLv2Plugin::create(kChannels, rate, maxBlockLength(options, map), map,
                                                bundlePath ? bundlePath : "", error);
        // Ownership passes to the host here; cleanup() deletes the object.
        if (plugin) return plugin.release();
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::fprintf(stderr, "Quillane tuner: cannot start: %s\n", error.c_str());
    return nullptr;
}

void connectPort(LV2_Handle h, uint32_t port, void* data) {
    static_cast<QuillaneLv2Plugin*>(h)->connectPort(port, data);
}
void activate(LV2_Handle h) {
    static_cast<QuillaneLv2Plugin*>(h)->activate();
}
void run(LV2_Handle h, uint32_t frames) {
    static_cast<QuillaneLv2Plugin*>(h)->run(frames);
}
// Nothing to undo: activate() itself resets the unit, the clock and the outputs.
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle h) {
    delete static_cast<QuillaneLv2Plugin*>(h);
}
const void* extensionData(const char*) {
    return nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {kMonoUri, instantiate<1>, connectPort, activate, run, deactivate, cleanup, extensionData},
    {kStereoUri, instantiate<2>, connectPort, activate, run, deactivate, cleanup, extensionData},
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // A host counts the index up from 0 until it gets null.
    return index < 2 ? &kDescriptors[index] : nullptr;
}
