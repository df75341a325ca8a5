// SPDX-License-Identifier: MIT
// Fuzz target: the temperaments loader of the tuner view (setupTemperaments), with the input written as the
// Temperaments resource of a temporary bundle, then the tables read by the readout and the tonic menu under
// settings taken from the input's last bytes. libFuzzer's thread, the Qt main thread (offscreen).
#include "FuzzSupport.h"

#include "CocoaUI/QuillaneCocoaUIView.h"
#include "CoreFoundation/CoreFoundation.h"

#include <QApplication>
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kInvalidLine = "*** Invalid Temperament Pitch Table. ***";

std::vector<std::string> logLines;

const std::filesystem::path& resourceFile() {
    static const std::filesystem::path file = fuzz::scratchFolder("temperaments") / "Temperaments.bundle" /
                                              "Contents" / "Resources" / "Temperaments.txt";
    return file;
}

float elementValue(id element) {
    auto* s = dynamic_cast<NSString*>(element);
    return s ? s->floatValue() : 0.0f;
}

// The table a list stands for, worked out here on its own; false when the list is no temperament (too
// short, not a list, or a ratio that is not finite and positive).
bool expectedTable(id value, Float32 (&table)[12]) {
    auto* list = dynamic_cast<NSArray*>(value);
    if (!list || list->count() < 12) return false;
    table[0] = 1.0f;
    const Float32 x0 = elementValue(list->objectAtIndex(0));
    Float32 degree = 0.0f;
    for (int j = 1; j < 12; ++j) {
        degree += 100.0f;
        const Float32 x = elementValue(list->objectAtIndex(static_cast<NSUInteger>(j)));
        table[j] = x0 != 0.0f ? x / x0
                              : static_cast<Float32>(std::pow(2.0, static_cast<double>(x + degree) / 1200.0));
        if (!std::isfinite(table[j]) || !(table[j] > 0.0f)) return false;
    }
    return true;
}

template <class T> T* addControl(NSView* view) {
    auto* control = new T();
    control->initWithFrame(NSMakeRect(0, 0, 60, 20));
    view->addSubview(control);
    control->release(); // the view holds it now
    return control;
}

// A view with the outlets the loader and the displays write to; the LEDs are left out, as a layout may leave
// them out (the displays skip missing outlets), which keeps each run to a handful of widgets.
NSRef<QuillaneCocoaUIView> makeView() {
    auto view = NSRef<QuillaneCocoaUIView>::adopt(
        static_cast<QuillaneCocoaUIView*>(QuillaneCocoaUIView::class_()->alloc()));
    FUZZ_CHECK(view->initWithFrame(NSMakeRect(0, 0, 400, 300)) == view.get(), "the view does not initialise");
    QuillaneCocoaUIView* v = view.get();
    for (NSTextField** f : {&v->uiActualPitchText, &v->uiIdealPitchText, &v->uiDiffPitchText, &v->uiCentText,
                            &v->uiNoteText, &v->uiAccidentalText, &v->uiOctaveText, &v->uiTransposeText})
        *f = addControl<NSTextField>(v);
    v->uiTuningPopUpButton = addControl<NSPopUpButton>(v);
    v->mTonicPopUpButton = addControl<NSPopUpButton>(v);
    v->uiTuningPopUpButton->addItemWithTitle(NSSTR("Equal Temperament"));
    v->uiTuningPopUpButton->addItemWithTitle(NSSTR("-"));
    return view;
}

// The dictionary the loader reads: the resource as UTF-16 property-list text, else the built-in one.
NSDictionary* temperamentsRead(const std::string& bytes) {
    NSString* text = NSString::stringWithBytes(bytes.data(), bytes.size(), NSUnicodeStringEncoding);
    auto* dict = text ? dynamic_cast<NSDictionary*>(text->propertyListOrError(nullptr)) : nullptr;
    return dict
               ? dict
               : static_cast<NSDictionary*>(NSSTR(QuillaneCocoaUIView::kBuiltInTemperaments)->propertyList());
}

void checkTables(QuillaneCocoaUIView* view, NSDictionary* read) {
    const SInt32 count = view->mTemperamentCount;
    NSPopUpButton* menu = view->uiTuningPopUpButton;
    FUZZ_CHECK(count >= 0 && menu->numberOfItems() == 2 + count, "%ld items for %d temperaments",
               menu->numberOfItems(), count);
    FUZZ_CHECK(logLines.size() == read->count() - static_cast<NSUInteger>(count),
               "%zu log lines for %lu entries and %d temperaments", logLines.size(), read->count(), count);
    for (const std::string& line : logLines)
        FUZZ_CHECK(line == kInvalidLine, "unexpected log line \"%s\"", line.c_str());

    NSUInteger valid = 0;
    NSArray* keys = read->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        Float32 table[12];
        valid += expectedTable(read->objectForKey(keys->objectAtIndex(i)), table) ? 1 : 0;
    }
    FUZZ_CHECK(valid == static_cast<NSUInteger>(count), "%d temperaments listed, %lu valid", count, valid);

    for (SInt32 t = 1; t <= count; ++t) {
        NSString* title = menu->itemTitleAtIndex(t + 1);
        if (t > 1)
            FUZZ_CHECK(menu->itemTitleAtIndex(t)->caseInsensitiveCompare(title) != NSOrderedDescending,
                       "\"%s\" listed before \"%s\"", menu->itemTitleAtIndex(t)->UTF8String(),
                       title->UTF8String());
        Float32 expected[12];
        FUZZ_CHECK(expectedTable(read->objectForKey(title), expected), "\"%s\" is listed but no temperament",
                   title->UTF8String());
        const Float32* table = view->temperamentTable(t);
        FUZZ_CHECK(table && std::memcmp(table, expected, sizeof expected) == 0, "table %d (\"%s\") differs",
                   t, title->UTF8String());
        NSString* tip = menu->itemAtIndex(t + 1)->toolTip();
        FUZZ_CHECK(tip && tip->hasPrefix("cents = ("), "item \"%s\" has tool tip \"%s\"", title->UTF8String(),
                   tip ? tip->UTF8String() : "(none)");
    }
    FUZZ_CHECK(!view->temperamentTable(0) && !view->temperamentTable(count + 1) &&
                   !view->temperamentTable(-1),
               "a table for a tuning that has none");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // A destroyed view's storage is kept on purpose (so that no later view reuses the address of a block
    // still queued for the old one), so every run allocates more than it frees, and libFuzzer would scan the
    // whole heap for leaks after each one: thirty times slower. Leaks are still reported when the run ends.
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noLeakScanPerRun[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeakScanPerRun);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    NSApplication::sharedApplication();
    // The view's class lives in this program, so its bundle is the main bundle: point it at a folder whose
    // resources are this target's to write.
    std::filesystem::create_directories(resourceFile().parent_path());
    const std::string bundle = resourceFile().parent_path().parent_path().parent_path().string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(bundle.data()), static_cast<CFIndex>(bundle.size()), true);
    CFBundleSetMainBundleURL(url);
    CFRelease(url);
    NSLogSetSink([](const std::string& line) { logLines.push_back(line); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Settings from the end of the input, the resource from the rest. Tuning values run past the tables;
    // tonic, transposition and reference take any value, as the unit stores whatever a host sets.
    const SInt32 tuning = input.ConsumeIntegralInRange<SInt32>(-2, 40);
    const SInt32 tonic = input.ConsumeIntegral<SInt32>();
    const SInt32 transpose = input.ConsumeIntegral<SInt32>();
    const Float32 reference = input.ConsumeBool() ? input.ConsumeFloatingPointInRange<Float32>(349.0f, 499.9f)
                                                  : input.ConsumeFloatingPoint<Float32>();
    // Only frequencies the analysis accepts reach the readout.
    const Float32 frequency = input.ConsumeFloatingPointInRange<Float32>(26.716f, 4308.669f);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    std::ofstream(resourceFile(), std::ios::binary | std::ios::trunc) << bytes;

    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    {
        NSAutoreleasePool pool;
        NSRef<QuillaneCocoaUIView> view = makeView();
        logLines.clear();
        view->setupTemperaments();
        checkTables(view.get(), temperamentsRead(bytes));
        const NSInteger items = view->uiTuningPopUpButton->numberOfItems();
        view->setupTemperaments();
        FUZZ_CHECK(view->uiTuningPopUpButton->numberOfItems() == items, "a second set-up listed items again");

        view->mTuning = tuning;
        view->mTonic = tonic;
        view->mTranspose = transpose;
        view->mReferencePitch = reference;
        view->mFrequency = frequency;
        view->updateTonicMenu();
        FUZZ_CHECK(view->mTonicPopUpButton->numberOfItems() == 12, "the tonic menu has %ld items",
                   view->mTonicPopUpButton->numberOfItems());
        const int pitchClass = static_cast<int>(((static_cast<long long>(tonic) % 12) + 12) % 12);
        FUZZ_CHECK(view->mTonicPopUpButton->indexOfSelectedItem() == pitchClass, "tonic %d selects item %ld",
                   tonic, view->mTonicPopUpButton->indexOfSelectedItem());
        view->updateTransposeText();
        view->updateTunerUI();
    }
    FUZZ_CHECK(QApplication::allWidgets().size() == widgetsBefore, "%lld widgets outlived their view",
               static_cast<long long>(QApplication::allWidgets().size() - widgetsBefore));
    return 0;
}
