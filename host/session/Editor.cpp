// SPDX-License-Identifier: MIT
// Opening the unit's editor through property 31, the view bundle and the class registry, and reading the
// view's state back by name. [main-thread]
#include "host/session/Editor.h"
#include "host/engine/EditorLocation.h"
#include "host/engine/StandardErrorCapture.h"

#include "AudioUnit/AUCocoaUIView.h"
#include "CoreFoundation/CFRef.h"

#include <cmath>

// Opens the unit's editor as a host would and reads what it displays back by key. The constructor
// finds the bundle, loads it, looks up the factory class and asks one factory for the view; each
// step needs the result of the one before, and a failure throws HostError. It then collects the
// view's LED images, which ledImage() later uses to recognise what an LED shows. number(), text()
// and ledImage() fetch through object() and check the type they get, and state() builds its
// snapshot from them.
const std::array<const char*, 8> kLevelLedNames = {"mLevel0", "mLevel1", "mLevel2", "mLevel3",
                                                   "mLevel4", "mLevel5", "mLevel6", "mLevel7"};
// Runs from flattest to sharpest with mNatural in the middle at index 5. state() fills tuningMeter
// by the same index, so reordering the names would move the LEDs in the snapshot.
const std::array<const char*, 11> kTuningLedNames = {"mFlat4",  "mFlat3",   "mFlat2",  "mFlat1",
                                                     "mFlat0",  "mNatural", "mSharp0", "mSharp1",
                                                     "mSharp2", "mSharp3",  "mSharp4"};

const char* ledColourName(LedColour colour) {
    switch (colour) {
    case LedColour::None:
        return "none";
    case LedColour::Gray:
        return "gray";
    case LedColour::Green:
        return "green";
    case LedColour::Yellow:
        return "yellow";
    case LedColour::Red:
        return "red";
    case LedColour::Blue:
        return "blue";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can still warn when a new colour is left out.
    return "none";
}

namespace {

// The view's images by the key it holds them under, the colour each one shows and its resource.
struct ImageKey {
    // Both strings must be literals or live as long: LedImage keeps the resource pointer without
    // copying the text.
    const char* key;
    LedColour colour;
    const char* resource;
};
// Gray, green and red come in more than one size, so a colour alone does not tell which image is
// shown; the resource name does.
constexpr ImageKey kImageKeys[] = {
    {"mGray16x16", LedColour::Gray, "gray16x16"}, {"mGreen16x16", LedColour::Green, "green16x16"},
    {"mRed16x16", LedColour::Red, "red16x16"},    {"mYellow16x16", LedColour::Yellow, "yellow16x16"},
    {"mGray24x24", LedColour::Gray, "gray24x24"}, {"mRed24x24", LedColour::Red, "red24x24"},
    {"mGray28x28", LedColour::Gray, "gray28x28"}, {"mGreen28x28", LedColour::Green, "green28x28"},
    {"mBlue28x28", LedColour::Blue, "blue28x28"},
};

// The factory's protocol: the registry gives an object of the class; the host reaches the protocol through
// the object's own type information, so it links nothing of the view bundle.
NSView* askFactoryForView(NSObject* factory, const std::string& className, AudioUnit unit) {
    // A cross-cast that also yields null for a null factory, so an init() that returned nothing
    // ends in the error below too.
    auto* protocol = dynamic_cast<AUCocoaUIBase*>(factory);
    if (protocol == nullptr)
        throw HostError("the editor's factory " + className + " does not adopt AUCocoaUIBase");
    if (const unsigned version = protocol->interfaceVersion(); version != 0)
        throw HostError("the editor's factory " + className + " speaks version " + std::to_string(version) +
                        " of AUCocoaUIBase, not 0");
    // The preferred size is a hint the factory may ignore; this host takes the view at the size it comes in.
    return protocol->uiViewForAudioUnit(unit, NSSize{400, 300});
}

} // namespace

// If a step throws, ~Editor() does not run; the members built so far are destroyed on their own,
// view_ before factory_ because it is declared after it.
Editor::Editor(HostEngine& engine) {
    // 1. Where the editor lives: a bundle and the name of its factory class. Both references are ours.
    const EditorLocation where = EditorLocation::of(engine);
    const CFRef<CFURLRef>& location = where.bundle;
    const CFRef<CFStringRef>& factoryClassName = where.factoryClass;
    const std::string bundlePath = fileSystemPath(location.get());
    const std::string className = toStdString(factoryClassName.get());
    if (bundlePath.empty() || className.empty())
        throw HostError("the unit's editor view property names no bundle or no class");

    // 2. Load the bundle; its library registers its classes as it loads.
    NSBundle* bundle = NSBundle::bundleWithPath(NSString::stringWithStdString(bundlePath));
    if (bundle == nullptr) throw HostError("the editor view bundle is missing: " + bundlePath);
    bool loaded = false;
    // The loader's reason goes to standard error, so the line is captured around load() and put in
    // the exception; the bundle path stands in when nothing was printed.
    const std::string why = captureStandardErrorLine([&] { loaded = bundle->load(); });
    if (!loaded)
        throw HostError("the editor view bundle's library cannot be loaded: " +
                        (why.empty() ? bundlePath : why));

    // 3. One factory, made from its class by name, asked for one view.
    Class factoryClass = objc_getClass(className.c_str());
    if (factoryClass == nullptr)
        throw HostError("the editor view bundle " + bundlePath + " defines no class " + className);
    NSObject* factory = factoryClass->alloc();
    if (factory == nullptr) throw HostError("the editor's factory class " + className + " makes no objects");
    // alloc() and init() hand over a reference the caller owns, so it is adopted here, whereas the
    // view below has to be retained.
    factory_ = NSRef<NSObject>::adopt(factory->init());
    NSView* view = askFactoryForView(factory_.get(), className, engine.unit());
    if (view == nullptr) throw HostError("the editor's factory " + className + " made no view");
    view_ = NSRef<NSView>::retain(view); // handed over autoreleased
    NSString* description = factory_->description();
    title_ = description ? description->stdString() : className;

    // A key without an image is skipped, and an LED showing such an image then reads as
    // LedColour::None. The stored image pointers are not retained.
    for (const ImageKey& k : kImageKeys)
        if (auto* image = dynamic_cast<NSImage*>(object(k.key)))
            images_.push_back({image, k.colour, k.resource});
}

Editor::~Editor() {
    // Declared first so that it drains last: whatever the view and the factory autorelease while
    // being let go is freed before the destructor returns.
    NSAutoreleasePool pool;
    view_ = {};
    factory_ = {};
}

NSObject* Editor::object(const char* key) const {
    return view_->valueForKey(key);
}

double Editor::number(const char* key) const {
    auto* n = dynamic_cast<NSNumber*>(object(key));
    if (n == nullptr) throw HostError(std::string("the editor view has no number \"") + key + "\"");
    return n->doubleValue();
}

std::string Editor::text(const char* outlet) const {
    auto* field = dynamic_cast<NSControl*>(object(outlet));
    if (field == nullptr) return {};
    NSString* s = field->stringValue();
    return s ? s->stdString() : std::string();
}

// Recognises an image by pointer identity, not by content, so an equal copy of one would not
// match. The result points into images_, which is filled only in the constructor, and stays valid
// as long as the Editor.
const Editor::LedImage* Editor::ledImage(const char* outlet) const {
    auto* led = dynamic_cast<NSImageView*>(object(outlet));
    if (led == nullptr || led->image() == nullptr) return nullptr;
    for (const LedImage& i : images_)
        if (i.image == led->image()) return &i;
    return nullptr;
}

LedColour Editor::ledColour(const char* outlet) const {
    const LedImage* i = ledImage(outlet);
    return i ? i->colour : LedColour::None;
}

std::string Editor::ledImageName(const char* outlet) const {
    const LedImage* i = ledImage(outlet);
    return i ? i->resource : "";
}

// Adds up the frame origins of the views between the subview and the editor's view; the size is
// unchanged. A subview at (10, 5) in a box at (100, 40) gives (110, 45).
NSRect Editor::frameInView(NSView* subview) const {
    NSRect r = subview->frame();
    for (NSView* v = subview->superview(); v != nullptr && v != view_.get(); v = v->superview()) {
        r.origin.x += v->frame().origin.x;
        r.origin.y += v->frame().origin.y;
    }
    return r;
}

// Throws HostError when one of the three numbers is missing, while a missing text field gives an
// empty string and a missing LED gives None. The casts to int drop any fraction.
ViewState Editor::state() const {
    ViewState s;
    s.level = static_cast<int>(number("mPeak"));
    s.frequency = static_cast<Float32>(number("mFrequency"));
    s.displayFrequency = static_cast<Float32>(number("mDisplayFrequency"));
    s.note = text("uiNoteText");
    s.accidental = text("uiAccidentalText");
    s.octave = text("uiOctaveText");
    s.actual = text("uiActualPitchText");
    s.ideal = text("uiIdealPitchText");
    s.diff = text("uiDiffPitchText");
    s.cents = text("uiCentText");
    s.transpose = text("uiTransposeText");
    for (std::size_t i = 0; i < kLevelLedNames.size(); ++i)
        s.levelMeter[i] = ledColour(kLevelLedNames[i]);
    for (std::size_t i = 0; i < kTuningLedNames.size(); ++i)
        s.tuningMeter[i] = ledColour(kTuningLedNames[i]);
    return s;
}

Float32 Editor::referencePitch() const {
    return static_cast<Float32>(number("mReferencePitch"));
}

std::array<int, 3> Editor::tuningTonicTranspose() const {
    return {static_cast<int>(number("mTuning")), static_cast<int>(number("mTonic")),
            static_cast<int>(number("mTranspose"))};
}

std::vector<std::string> Editor::tuningTitles() const {
    std::vector<std::string> titles;
    if (auto* popUp = dynamic_cast<NSPopUpButton*>(object("uiTuningPopUpButton")))
        for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) {
            NSString* title = popUp->itemTitleAtIndex(i);
            // An untitled item still adds an empty string, because tuningForName() works the
            // tuning out from the position in this list.
            titles.push_back(title ? title->stdString() : std::string());
        }
    return titles;
}

int Editor::tuningForName(const std::string& name) const {
    const std::vector<std::string> titles = tuningTitles();
    NSString* wanted = NSString::stringWithStdString(name);
    // Item 0 is tuning 0; item 1 stands for no temperament; item k from 2 on is tuning k - 1.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i == 1) continue;
        // The first match wins. A title at index 5 gives tuning 4, and index 2 gives tuning 1.
        if (NSString::stringWithStdString(titles[i])->caseInsensitiveCompare(wanted) == NSOrderedSame)
            return i == 0 ? 0 : static_cast<int>(i) - 1;
    }
    return -1;
}

Float32 Editor::detectPitch(const Float32* samples, UInt32 frames) const {
    NSData* block = NSData::dataWithBytes(samples, NSUInteger(frames) * sizeof(Float32));
    // The colon belongs to the selector's name and marks its one argument. An answer that is not a
    // number reads as a pitch of 0.
    auto* pitch = dynamic_cast<NSNumber*>(view_->performSelector("detectPitch:", block));
    return pitch ? pitch->floatValue() : 0.0f;
}
