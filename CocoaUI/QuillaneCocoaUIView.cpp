// SPDX-License-Identifier: MIT
// The tuner's editor view: creation, binding to the unit and teardown, the parameter binding, and the glue
// between the tuner core (analysis, meters, readout, tonic menu, transposition label, temperaments) and the
// outlets. [main-thread] throughout, except TunerBlockDispatcher [render-thread].
//
// Teardown without races. The unit may call TunerBlockDispatcher with a view as context at any moment until
// that view clears the unit's two callback properties, and a call that read both fields just before the
// clearing may still be running afterwards; no lock may close that window. So a view's life never depends
// on what the render thread does:
// 1. The dispatcher never reads, retains or messages the view. It copies the samples and queues the pair
//    (context pointer, block) on the main run loop.
// 2. On the main thread the queued message looks the pointer up in the set of live views, which only the main
//    thread touches: a view enters it at the end of setAU and leaves it first thing in dealloc. Only a live
//    view receives QLNACallback, held by a reference for the call.
// 3. A destroyed view's storage is held for a grace period before it is given back (operator delete puts it
// on
//    a reachable list; the next view's creation frees what has waited long enough). A render call that read
//    the registration just before it was cleared has long finished by then, so no later view can have the
//    address of a message still on its way, and opening and closing editors does not grow the process.
// Rebinding a view to another unit clears the first unit's registration (as dealloc does) before binding;
// blocks that unit queued before that moment carry numbers below the view's first block of the new binding
// and are dropped on arrival.
#include "CocoaUI/QuillaneCocoaUIView.h"

#include "unit/TunerUnitProperties.h"

#include "core/BlockAnalysis.h"
#include "core/DisplayCycle.h"
#include "core/LevelMeter.h"
#include "core/PeriodEstimator.h"
#include "core/PitchClass.h"
#include "core/Temperaments.h"
#include "core/TuningMeter.h"
#include "core/TuningReadout.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLANE_POISON_VIEWS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLANE_POISON_VIEWS 1
#endif
#endif
#if defined(QUILLANE_POISON_VIEWS)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using quillane::LedColour;

// The samples of a block: whole 32-bit samples only; a trailing partial one is not read.
const float* samplesOf(NSData* block) {
    return block && block->length() >= 4 ? static_cast<const float*>(block->bytes()) : nullptr;
}
UInt32 framesOf(NSData* block) {
    return block ? static_cast<UInt32>(block->length() / 4) : 0;
}

NSString* text(const std::string& utf8) {
    return NSString::stringWithStdString(utf8);
}

quillane::TunerParameters parametersOf(const QuillaneCocoaUIView* view) {
    return {view->mReferencePitch, view->mTuning, view->mTonic, view->mTranspose};
}

// The core's display cycle over the view's own fields: the analysis state and the frequency shown. The
// centre LED and the readout live in the outlets; the cycle says when they change.
quillane::DisplayCycle displayCycleOf(const QuillaneCocoaUIView* view) {
    quillane::DisplayCycle r;
    r.analysis.frequency = view->mFrequency;
    r.analysis.pitchDeadline = view->mNextTunerUpdateTime;
    r.analysis.level = view->mPeak;
    r.analysis.hold = view->mPeakHold;
    r.analysis.holdDeadline = view->mNextPeakHoldTime;
    r.shownFrequency = view->mDisplayFrequency;
    return r;
}

// Temperament names in the platform's case-insensitive order. ASCII names need no strings of the platform's:
// the core's own order is the same for them.
int nameOrder(const std::string& a, const std::string& b) {
    auto ascii = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) return quillane::Temperaments::caseInsensitiveOrder(a, b);
    NSAutoreleasePool pool;
    return static_cast<int>(
        NSString::stringWithStdString(a)->caseInsensitiveCompare(NSString::stringWithStdString(b)));
}

// AppKit lets code message a missing outlet; these keep that forgiveness for outlets the layout left out.
void show(NSImageView* led, NSImage* image) {
    if (led) led->setImage(image);
}
void show(NSTextField* field, NSString* text) {
    if (field) field->setStringValue(text);
}

// The views a queued block may still be delivered to. [main-thread] only, so it needs no lock.
std::unordered_set<const void*>& liveViews() {
    static auto* views = new std::unordered_set<const void*>;
    return *views;
}

// The storage of destroyed views waiting out their grace, newest first, each block's first bytes holding the
// link, the block's size and when it was released. Reachable from here, so leak checkers count it as in use.
// Any thread may push (a view's last release may happen anywhere); only the main thread, creating a view,
// takes the list apart, so a compare-and-swap push and an exchange are all it takes.
struct HeldStorage {
    HeldStorage* next;
    std::size_t size;
    std::chrono::steady_clock::time_point releasedAt;
};
std::atomic<HeldStorage*> gHeldStorage{nullptr};

// Far longer than any render call (a host's largest slice lasts a tenth of a second at the lowest rates), so
// a dispatch that read a view's address before its registration was cleared has queued its block by then.
constexpr std::chrono::seconds kStorageGrace{1};

void holdStorage(HeldStorage* held) {
    HeldStorage* head = gHeldStorage.load(std::memory_order_relaxed);
    do {
        held->next = head;
    } while (!gHeldStorage.compare_exchange_weak(head, held, std::memory_order_release,
                                                 std::memory_order_relaxed));
}

} // namespace

const AudioUnitParameter QuillaneCocoaUIView::kParameterTemplate[4] = {
    {nullptr, 0, 0, 0}, {nullptr, 1, 0, 0}, {nullptr, 2, 0, 0}, {nullptr, 3, 0, 0}};

const char* const QuillaneCocoaUIView::kBuiltInTemperaments = quillane::Temperaments::kBuiltInText;

// ---- Creation ---------------------------------------------------------------------------------------------

QuillaneCocoaUIView* QuillaneCocoaUIView::initWithFrame(NSRect frame) {
    if (!NSView::initWithFrame(frame)) return nullptr;
    mGray16x16 = bundleImagenamed(NSSTR("gray16x16"));
    mGreen16x16 = bundleImagenamed(NSSTR("green16x16"));
    mRed16x16 = bundleImagenamed(NSSTR("red16x16"));
    mYellow16x16 = bundleImagenamed(NSSTR("yellow16x16"));
    mGray24x24 = bundleImagenamed(NSSTR("gray24x24"));
    mRed24x24 = bundleImagenamed(NSSTR("red24x24"));
    mGray28x28 = bundleImagenamed(NSSTR("gray28x28"));
    mGreen28x28 = bundleImagenamed(NSSTR("green28x28"));
    mBlue28x28 = bundleImagenamed(NSSTR("blue28x28"));
    mReferencePitch = 440.0f;
    mFrequency = 440.0f;
    mPeak = 0;
    return this;
}

NSImage* QuillaneCocoaUIView::bundleImagenamed(NSString* name) {
    // The view bundle, not the host's main bundle: the images travel with the view.
    NSBundle* bundle = NSBundle::bundleForClass(class_());
    NSString* path = bundle ? bundle->pathForResource(name, NSSTR("tif")) : nullptr;
    return path ? NSImage::newWithContentsOfFile(path) : nullptr;
}

void* QuillaneCocoaUIView::operator new(std::size_t size) {
    // [main-thread], as views are created: storage that has waited out its grace goes back to the heap first.
    const auto now = std::chrono::steady_clock::now();
    HeldStorage* held = gHeldStorage.exchange(nullptr, std::memory_order_acquire);
    while (held) {
        HeldStorage* const next = held->next;
        if (now - held->releasedAt >= kStorageGrace) {
#if defined(QUILLANE_POISON_VIEWS)
            ASAN_UNPOISON_MEMORY_REGION(held, held->size);
#endif
            ::operator delete(static_cast<void*>(held), held->size);
        } else {
            holdStorage(held);
        }
        held = next;
    }
    return ::operator new(size);
}

void QuillaneCocoaUIView::operator delete(void* storage, std::size_t size) noexcept {
    if (!storage) return;
    static_assert(sizeof(QuillaneCocoaUIView) >= sizeof(HeldStorage));
    auto* held = static_cast<HeldStorage*>(storage);
    held->size = size;
    held->releasedAt = std::chrono::steady_clock::now();
    holdStorage(held);
#if defined(QUILLANE_POISON_VIEWS)
    // Under the address sanitizer any touch of a destroyed view is reported; the list's words stay readable.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(storage) + sizeof(HeldStorage), size - sizeof(HeldStorage));
#endif
}

std::size_t QuillaneCocoaUIView::heldStorageCount() {
    std::size_t count = 0;
    for (const HeldStorage* held = gHeldStorage.load(std::memory_order_acquire); held; held = held->next)
        ++count;
    return count;
}

// ---- Binding and teardown ---------------------------------------------------------------------------------

bool QuillaneCocoaUIView::isLiveView(const void* view) {
    return view && liveViews().count(view) != 0;
}

bool QuillaneCocoaUIView::deliversBlock(const void* view, std::uint64_t number) {
    return isLiveView(view) && number >= static_cast<const QuillaneCocoaUIView*>(view)->firstBlockOfBinding_;
}

void QuillaneCocoaUIView::setAU(AudioUnit inAU) {
    // A view that was bound stops hearing from its previous unit; a first binding sets up the temperaments.
    // Bound again to the same unit, the registration is written again below (a host watching the two
    // properties hears of both), and the blocks that unit queued meanwhile still arrive.
    const bool sameUnit = mAU && inAU == mAU;
    if (mAU) {
        _removeListeners();
        if (!sameUnit) unregisterBlocks();
    } else {
        setupTemperaments();
    }
    // No unit: the view stays unbound (a host letting go of its unit).
    mAU = inAU;
    if (!mAU) {
        liveViews().erase(this);
        return;
    }
    // Blocks a previous unit queued are measured at its sample rate: they are dropped.
    if (!sameUnit) firstBlockOfBinding_ = TunerBlockNextNumber();
    std::copy(std::begin(kParameterTemplate), std::end(kParameterTemplate), std::begin(parameter));
    // The unit's values reach the copy and the controls through the listener.
    _addListeners();
    _synchronizeUIWithParameterValues();
    // The displays as they look before any block.
    setTuningMeter(0.0f);
    setLevelMeter();
    updateTransposeText();
    updateTonicMenu();
    updateTunerUI();
    // Last, once everything a block needs is ready. The unit calls back only when both are set.
    liveViews().insert(this);
    const TunerBlockCallback callback = &TunerBlockDispatcher;
    void* const context = this;
    AudioUnitSetProperty(mAU, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, &callback,
                         sizeof callback);
    AudioUnitSetProperty(mAU, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, &context,
                         sizeof context);
}

void QuillaneCocoaUIView::unregisterBlocks() {
    if (!mAU) return;
    // Only while the unit still delivers to this view: a second editor of the same unit may have registered
    // itself since, and must keep its blocks when this one goes.
    void* registered = nullptr;
    UInt32 size = sizeof registered;
    if (AudioUnitGetProperty(mAU, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, &registered,
                             &size) == noErr &&
        registered != this)
        return;
    void* const none = nullptr;
    AudioUnitSetProperty(mAU, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, &none, sizeof none);
    AudioUnitSetProperty(mAU, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, &none,
                         sizeof none);
}

void QuillaneCocoaUIView::dealloc() {
    // From here no queued block reaches the view.
    liveViews().erase(this);
    // A failure has been logged and raised by the assertion handler; teardown goes on regardless (a
    //    listener that could not be disposed was not live, so nothing can come from it).
    try {
        _removeListeners();
    } catch (const NSException&) {
        mParameterListener = nullptr;
    }
    unregisterBlocks();
    // The images and the tables go with the view.
    NSImage** images[] = {&mGray16x16, &mGreen16x16, &mRed16x16,   &mYellow16x16, &mGray24x24,
                          &mRed24x24,  &mGray28x28,  &mGreen28x28, &mBlue28x28};
    for (NSImage** image : images) {
        if (*image) (*image)->release();
        *image = nullptr;
    }
    std::free(mTemperamentTables);
    mTemperamentTables = nullptr;
    if (mTemperaments) mTemperaments->release();
    mTemperaments = nullptr;
    NSView::dealloc();
}

// ---- Analysis cycle ---------------------------------------------------------------------------------------

SInt32 QuillaneCocoaUIView::levelForPeak(Float32 peak) {
    return quillane::LevelMeter::levelForPeak(peak);
}

void QuillaneCocoaUIView::QLNACallback(NSData* block) {
    mPeak = levelForPeak(peakWithData(block));
    updateUI(block);
}

Float32 QuillaneCocoaUIView::peakWithData(NSData* block) {
    return quillane::LevelMeter::peakOf(samplesOf(block), framesOf(block));
}

Float32 QuillaneCocoaUIView::sampleRate() {
    // The status is not looked at: a failed read leaves the value at 0.
    Float64 value = 0.0;
    UInt32 size = sizeof value;
    AudioUnitGetProperty(mAU, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &value, &size);
    return static_cast<Float32>(value);
}

void QuillaneCocoaUIView::updateUI(NSData* block) {
    // One reading of the clock for the whole cycle; the sample rate before the estimate.
    const NSTimeInterval now = NSDate::timeIntervalSinceReferenceDate();
    mSampleRate = sampleRate();
    const Float32 f = detectPitch(block);

    // The core's display cycle over the view's own state decides acceptance, the readout (only when the
    // accepted frequency differs from the shown one), the centre LED's timeout over it, and the hold.
    quillane::DisplayCycle cycle = displayCycleOf(this);
    const quillane::DisplayCycle::Step step =
        cycle.advance(f, now, parametersOf(this), temperamentTable(mTuning));
    const quillane::BlockAnalysis& analysis = cycle.analysis;
    mFrequency = analysis.frequency;
    mNextTunerUpdateTime = analysis.pitchDeadline;
    if (step.refreshed) showReadout(cycle.shown);
    if (step.analysis.centreLedOff) show(mNatural, mGray28x28);

    // The level meter only when the level or the hold differs from the shown ones; an expired hold drops
    // after that, so the meter still shows it for this block.
    mPeakHold = step.analysis.shownHold;
    mNextPeakHoldTime = analysis.holdDeadline;
    if (mDisplayPeakHold != mPeakHold || mDisplayPeak != mPeak) setLevelMeter();
    mPeakHold = analysis.hold;
}

// ---- Period estimator -------------------------------------------------------------------------------------

Float32 QuillaneCocoaUIView::detectPitch(NSData* block) {
    return detectPitch(block, mSampleRate);
}

Float32 QuillaneCocoaUIView::detectPitch(NSData* block, Float32 rate) {
    return quillane::PeriodEstimator::detectPitch(samplesOf(block), framesOf(block), rate);
}

Float32 QuillaneCocoaUIView::averageDiffs(UInt32* intervals, UInt32 count, UInt32 length) {
    return quillane::PeriodEstimator::averageDiffs(intervals, count, length);
}

// ---- Level meter ------------------------------------------------------------------------------------------

void QuillaneCocoaUIView::setLevelMeter() {
    mDisplayPeak = mPeak;
    mDisplayPeakHold = mPeakHold;
    const quillane::LevelMeter meter = quillane::LevelMeter::forLevels(mPeak, mPeakHold);
    NSImageView* const views[8] = {mLevel0, mLevel1, mLevel2, mLevel3, mLevel4, mLevel5, mLevel6, mLevel7};
    // Every LED, from the top one down.
    for (int i = 7; i >= 0; --i) {
        const LedColour c = meter.leds[static_cast<std::size_t>(i)];
        show(views[i], c == LedColour::Green    ? mGreen16x16
                       : c == LedColour::Yellow ? mYellow16x16
                       : c == LedColour::Red    ? mRed16x16
                                                : mGray16x16);
    }
}

// ---- Tuning meter -----------------------------------------------------------------------------------------

void QuillaneCocoaUIView::setTuningMeter(Float32 deviation) {
    const quillane::TuningMeter meter = quillane::TuningMeter::forDeviation(deviation);
    NSImageView* const sharp[5] = {mSharp0, mSharp1, mSharp2, mSharp3, mSharp4};
    NSImageView* const flat[5] = {mFlat0, mFlat1, mFlat2, mFlat3, mFlat4};
    show(mNatural, meter.centre == LedColour::Green  ? mGreen28x28
                   : meter.centre == LedColour::Blue ? mBlue28x28
                                                     : mGray28x28);
    // The side of the deviation first, each side from its outermost LED in.
    const bool sharpFirst = !meter.hasCents || meter.cents >= 0;
    for (NSImageView* const* side : {sharpFirst ? sharp : flat, sharpFirst ? flat : sharp}) {
        const auto& leds = side == sharp ? meter.sharp : meter.flat;
        for (int i = 4; i >= 0; --i)
            show(side[i], leds[static_cast<std::size_t>(i)] == LedColour::Red ? mRed24x24 : mGray24x24);
    }
    show(uiCentText, meter.hasCents ? plusMinusValueString(meter.cents) : NSString::string());
}

NSString* QuillaneCocoaUIView::plusMinusValueString(SInt32 v) {
    return text(quillane::TuningReadout::plusMinusValueString(v));
}

void QuillaneCocoaUIView::setTuningMeterNumber(NSNumber* deviation) {
    setTuningMeter(deviation ? deviation->floatValue() : std::numeric_limits<float>::quiet_NaN());
}

NSString* QuillaneCocoaUIView::plusMinusValueStringNumber(NSNumber* value) {
    return plusMinusValueString(value ? value->intValue() : 0);
}

NSString* QuillaneCocoaUIView::plusMinusFloatStringNumber(NSNumber* value) {
    return plusMinusFloatString(value ? value->floatValue() : 0.0f);
}

// ---- Note and deviation readout ---------------------------------------------------------------------------

const Float32* QuillaneCocoaUIView::temperamentTable(SInt32 tuning) const {
    if (tuning < 1 || tuning > mTemperamentCount || !mTemperamentTables) return nullptr;
    return mTemperamentTables + 12 * static_cast<std::size_t>(tuning - 1);
}

void QuillaneCocoaUIView::updateTunerUI() {
    // All or nothing: without a note in range no field changes, the centre LED neither, and the next block
    // tries again.
    quillane::DisplayCycle cycle = displayCycleOf(this);
    if (cycle.show(parametersOf(this), temperamentTable(mTuning))) showReadout(cycle.shown);
}

void QuillaneCocoaUIView::showReadout(const quillane::TuningReadout& r) {
    // The texts are made again only where what they show changed: the note's rarely, the pitch's often.
    mReadoutTexts.show(r);
    show(uiNoteText, text(mReadoutTexts.note()));
    show(uiAccidentalText, text(mReadoutTexts.accidental()));
    if (uiOctaveText) {
        if (r.writtenOctave < 0)
            uiOctaveText->setStringValue(NSSTR("-"));
        else
            uiOctaveText->setIntValue(static_cast<int>(r.writtenOctave));
    }
    setTuningMeter(r.deviation);
    show(uiActualPitchText, text(mReadoutTexts.measured()));
    show(uiDiffPitchText, text(mReadoutTexts.difference()));
    show(uiIdealPitchText, text(mReadoutTexts.ideal()));
    mDisplayFrequency = r.frequency;
}

NSString* QuillaneCocoaUIView::plusMinusFloatString(Float32 x) {
    return text(quillane::TuningReadout::plusMinusFloatString(x));
}

// ---- Tonic menu and transposition label -------------------------------------------------------------------

void QuillaneCocoaUIView::updateTonicMenu() {
    if (!mTonicPopUpButton) return;
    mTonicPopUpButton->removeAllItems();
    float pitches[12];
    quillane::TuningReadout::tonicMenuPitches(parametersOf(this), temperamentTable(mTuning), pitches);
    for (int j = 0; j < 12; ++j)
        mTonicPopUpButton->addItemWithTitle(text(quillane::TuningReadout::tonicMenuTitle(j, pitches[j])));
    mTonicPopUpButton->selectItemAtIndex(quillane::PitchClass::of(mTonic));
    // The tonic means something only in a temperament.
    mTonicPopUpButton->setEnabled(mTuning != 0);
}

void QuillaneCocoaUIView::updateTransposeText() {
    show(uiTransposeText, text(quillane::TuningReadout::transpositionLabel(mTranspose)));
}

// ---- Temperament tables -----------------------------------------------------------------------------------

void QuillaneCocoaUIView::setupTemperaments() {
    // Once per view: a second run would list every temperament twice.
    if (temperamentsSetUp_) return;
    temperamentsSetUp_ = true;

    // The resource from the view bundle; the core falls back to the built-in table when it is missing,
    // unreadable or no dictionary, and refuses entries that are no temperament.
    NSBundle* bundle = NSBundle::bundleForClass(class_());
    NSString* path = bundle ? bundle->pathForResource(NSSTR("Temperaments"), NSSTR("txt")) : nullptr;
    NSData* resource = path ? NSData::dataWithContentsOfFile(path) : nullptr;
    std::optional<std::string_view> bytes;
    if (resource)
        bytes = std::string_view(resource->length() ? static_cast<const char*>(resource->bytes()) : "",
                                 resource->length());
    const quillane::Temperaments temperaments = quillane::Temperaments::load(bytes, &nameOrder);

    // One block with room for every entry, valid or not; the valid tables back to back in name order, each
    // with its item.
    const std::size_t entries = temperaments.size() + temperaments.refusedCount();
    mTemperamentCount = 0;
    if (entries > 0) mTemperamentTables = static_cast<Float32*>(std::calloc(12 * entries, sizeof(Float32)));
    if (!mTemperamentTables) return;
    for (std::size_t i = 0; i < temperaments.refusedCount(); ++i)
        NSLog("%s", quillane::Temperaments::kRefusedEntryLogLine);
    const std::size_t listed = std::min<std::size_t>(temperaments.size(), std::numeric_limits<SInt32>::max());
    for (std::size_t i = 0; i < listed; ++i) {
        const quillane::Temperament& t = temperaments.entries()[i];
        if (uiTuningPopUpButton) uiTuningPopUpButton->addItemWithTitle(text(t.name));
        std::copy(t.ratios.begin(), t.ratios.end(), mTemperamentTables + 12 * i);
        ++mTemperamentCount;
    }

    // Tool tips, where menu items carry them. Items and tables pair up from item 2 on; an item beyond the
    // tables (a layout with more fixed items than two) gets no tool tip rather than a table that is not
    // there.
    if (!NSMenuItem::class_()->methodForSelector("setToolTip:")) return;
    const NSInteger items = uiTuningPopUpButton ? uiTuningPopUpButton->numberOfItems() : 0;
    const NSInteger last = std::min<NSInteger>(items - 1, 1 + static_cast<NSInteger>(mTemperamentCount));
    for (NSInteger i = 2; i <= last; ++i) {
        NSMenuItem* item = uiTuningPopUpButton->itemAtIndex(i);
        if (item)
            item->setToolTip(text(
                quillane::Temperaments::toolTip(mTemperamentTables + 12 * static_cast<std::size_t>(i - 2))));
    }
}
