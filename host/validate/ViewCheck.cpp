// SPDX-License-Identifier: MIT
// The validator's check of the editor view, as a host opens and closes it: property 31, the view bundle,
// the factory class through the class registry and its protocol, a view bound while audio runs, and the
// view's release, after which the unit must hold no registration of it. [main-thread]
#include "AudioToolbox/AUOwnedReferences.h"
#include "AudioUnit/AUCocoaUIView.h"
#include "CoreFoundation/CFRef.h"
#include "host/engine/StandardErrorCapture.h"
#include "host/validate/RenderRig.h"
#include "unit/TunerUnitProperties.h"

namespace {

// The references property 31 handed over: the bundle location and the class names. Released on leaving.
struct CocoaViewInfo {
    std::vector<CFTypeRef> references;
    ~CocoaViewInfo() {
        AUOwnedReferences::release(kAudioUnitProperty_CocoaUI, references.data(),
                                   UInt32(references.size() * sizeof(CFTypeRef)));
    }
};

bool registered(Check& check, AudioUnit unit) {
    const auto callback =
        readProperty<void*>(check, unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global);
    const auto context =
        readProperty<void*>(check, unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global);
    return callback != nullptr || context != nullptr;
}

} // namespace

void checkView(Check& check, AudioUnit unit) {
    // What a host's main loop gives every event it handles: what is autoreleased here goes with the check.
    NSAutoreleasePool outerPool;
    NSApplication::sharedApplication();

    // 1. Where the view lives: a bundle and the names of its factory classes.
    UInt32 size = 0;
    Boolean writable = false;
    check.require(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &size,
                                           &writable),
                  "asking about kAudioUnitProperty_CocoaUI");
    check.expect(!writable, "kAudioUnitProperty_CocoaUI is announced as writable");
    if (size < sizeof(AudioUnitCocoaViewInfo) || size % sizeof(void*) != 0)
        check.abort("kAudioUnitProperty_CocoaUI announces " + std::to_string(size) +
                    " bytes, not a location and one or more class names");
    CocoaViewInfo info;
    info.references.resize(size / sizeof(void*));
    UInt32 ioSize = size;
    check.require(AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                       info.references.data(), &ioSize),
                  "reading kAudioUnitProperty_CocoaUI");
    auto url = static_cast<CFURLRef>(info.references[0]);
    if (url == nullptr || CFGetTypeID(url) != CFURLGetTypeID())
        check.abort("the view property names no bundle");
    const std::string path = fileSystemPath(url);
    const std::string className = toStdString(static_cast<CFStringRef>(info.references[1]));
    if (className.empty()) check.abort("the view property names no factory class");

    // 2. The bundle, its library and the factory class it registers.
    NSBundle* bundle = NSBundle::bundleWithPath(NSString::stringWithStdString(path));
    if (bundle == nullptr) check.abort("the view bundle " + path + " is missing");
    bool loaded = false;
    const std::string why = captureStandardErrorLine([&] { loaded = bundle->load(); });
    if (!loaded)
        check.abort("the library of the view bundle " + path + " cannot be loaded" +
                    (why.empty() ? "" : ": " + why));
    Class factoryClass = objc_getClass(className.c_str());
    if (factoryClass == nullptr) check.abort("the view bundle " + path + " defines no class " + className);
    NSObject* made = factoryClass->alloc();
    if (made == nullptr) check.abort("the factory class " + className + " makes no objects");
    NSRef<NSObject> factory = NSRef<NSObject>::adopt(made->init());
    auto* protocol = dynamic_cast<AUCocoaUIBase*>(factory.get());
    if (protocol == nullptr) check.abort("the class " + className + " does not adopt AUCocoaUIBase");
    check.expect(protocol->interfaceVersion() == 0, className + " implements version " +
                                                        std::to_string(protocol->interfaceVersion()) +
                                                        " of the view protocol, not 0");
    NSString* description = factory->description();
    const std::string title = description ? description->stdString() : className;

    // 3. A view bound to a running unit: it registers for the unit's blocks.
    const AudioStreamBasicDescription format = floatFormat(44100, 2, false);
    RenderRig rig(unit, format, 512);
    rig.setSignal(Signal::Sine);
    prepareToRender(check, unit, rig, format, true);
    check.expect(!registered(check, unit), "the unit holds a block callback before any view was made");
    NSRef<NSView> view;
    {
        NSAutoreleasePool pool;
        NSView* madeView = protocol->uiViewForAudioUnit(unit, NSSize{400, 300});
        view = NSRef<NSView>::retain(madeView); // handed over autoreleased
    }
    if (!view) check.abort(className + " made no view");
    check.expect(registered(check, unit), "the bound view registered no block callback");

    // 4. Audio while it is bound: blocks reach the view on the render thread (here the same thread) and are
    // taken up when the main run loop runs.
    renderFor(check, rig, 512, 6 * 512, true, "with the view bound");
    NSRunLoop::mainRunLoop()->runOnce(NSDefaultRunLoopMode);

    // 5. Released inside an autorelease pool, as a host closes its window: the view unregisters itself.
    {
        NSAutoreleasePool pool;
        view = {};
    }
    check.expect(!registered(check, unit), "the released view left its block callback registered");
    renderFor(check, rig, 512, 6 * 512, true, "after the view was released");
    {
        NSAutoreleasePool pool;
        factory = {};
    }
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    check.setNote("\"" + title + "\", class " + className + ", bound, fed and released");
}
