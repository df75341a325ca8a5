// SPDX-License-Identifier: MIT
// The tuner's editor view: creation, binding to the unit and teardown, the analysis cycle, the period
// estimator, the meters, the readout, the tonic menu, the transposition label, the temperament tables and the
// parameter binding. [main-thread] throughout, except TunerBlockDispatcher [render-thread].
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
// 3. A destroyed view's storage is never handed back for reuse (operator delete keeps it on a reachable
//    quarantine list), so no later view can ever have the address of a stale message's pointer.
// Rebinding a view to another unit clears the first unit's registration (as dealloc does) before binding;
// blocks that unit queued before that moment still arrive, on the main thread, as ordinary blocks.
#include "CocoaUI/QuillaneCocoaUIView.h"

#include "unit/TunerUnitProperties.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sign characters of the signed texts: positive, zero, negative.
constexpr unichar kSignCharacters[3] = {u'+', 0x00B1, u'-'};

// Pitch classes as the readout writes them: the letter, and the accidental (0 for a natural).
constexpr char kNoteLetters[12] = {'C', 'C', 'D', 'E', 'E', 'F', 'F', 'G', 'G', 'A', 'B', 'B'};
constexpr unichar kSharp = 0x266F, kFlat = 0x266D;
constexpr unichar kNoteAccidentals[12] = {0, kSharp, 0, kFlat, 0, 0, kSharp, 0, kSharp, 0, kFlat, 0};

// Pitch classes as the tonic menu and the transposition label name them.
constexpr const char* kPitchClassNames[12] = {"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                              "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};

// The readout covers A0 ... C8 as note numbers 12 * octave + pitch class.
constexpr long long kLowestNote = 9, kHighestNote = 96;
constexpr long long kReferenceNote = 57; // A4
constexpr int kDegreeOfA = 9;

// The estimator keeps at most this many peak-to-peak intervals of one block; the histogram never needs more
// buckets than intervals.
constexpr UInt32 kMaxIntervals = 128;

// Amplitude gate of the estimator, about 36 dB below full scale.
constexpr double kAmplitudeGate = 0.016;

int mod12(long long x) {
    const int r = static_cast<int>(x % 12);
    return r < 0 ? r + 12 : r;
}

long long floorDiv12(long long x) {
    return x >= 0 ? x / 12 : -((-x + 11) / 12);
}

// AppKit lets code message a missing outlet; these keep that forgiveness for outlets the layout left out.
void show(NSImageView* led, NSImage* image) {
    if (led) led->setImage(image);
}
void show(NSTextField* field, NSString* text) {
    if (field) field->setStringValue(text);
}

float elementFloatValue(id element) {
    if (auto* s = dynamic_cast<NSString*>(element)) return s->floatValue();
    if (auto* n = dynamic_cast<NSNumber*>(element)) return n->floatValue();
    return 0.0f;
}

// The source file the assertion handler names.
constexpr const char* kSourceFile = "CocoaUI/QuillaneCocoaUIView";

// The listener's shortest time between two notifications of one parameter: about 30 a second at most.
constexpr Float32 kNotificationInterval = 0.033f;

// A parameter value as an integer: truncated toward zero, saturated, not-a-number as 0 (a host may send any
// float; the conversion itself must stay defined).
SInt32 truncatedValue(Float32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<SInt32>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<SInt32>::min();
    return static_cast<SInt32>(v);
}

// The views a queued block may still be delivered to. [main-thread] only, so it needs no lock.
std::unordered_set<const void*>& liveViews() {
    static auto* views = new std::unordered_set<const void*>;
    return *views;
}

// Storage of destroyed views, newest first, linked through each block's first word. Never freed and reachable
// from here, so leak checkers count it as in use. Any thread may push (a view's last release may happen
// anywhere); nothing ever pops, so a compare-and-swap push is all it takes.
std::atomic<void*> gViewQuarantine{nullptr};

// [main-thread] A queued block reaches its view only while that view is live. It is sent by selector, as the
// platform's main-thread messages are, so that a subclass or a host that adds its own "QLNACallback:" sees
// it.
void deliverBlock(void* context, NSData* block) {
    if (!QuillaneCocoaUIView::isLiveView(context)) return;
    auto view = NSRef<QuillaneCocoaUIView>::retain(static_cast<QuillaneCocoaUIView*>(context));
    view->performSelector("QLNACallback:", block);
}

} // namespace

// ---- Render thread ----------------------------------------------------------------------------------------

NSArray* TunerBlockRunLoopModes() {
    // A function-local static is initialised exactly once, even when several units deliver their first
    // blocks at the same moment on different threads; it is never released.
    static NSArray* const modes = [] {
        auto* list = new NSMutableArray;
        for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode,
                               NSConnectionReplyMode})
            list->addObject(mode);
        return list;
    }();
    return modes;
}

void TunerBlockDispatcher(void* context, const Float32* samples, UInt32 frames) {
    // 1. The mode list exists from the first block on.
    NSArray* modes = TunerBlockRunLoopModes();
    // 2. The block's own copy; the product in 64 bits.
    const std::uint64_t bytes = samples ? static_cast<std::uint64_t>(frames) * 4u : 0u;
    auto block = NSRef<NSData>::adopt(NSData::newDataWithBytes(samples, static_cast<NSUInteger>(bytes)));
    // 3, 4. Queued without waiting; the message owns the block. The context travels as a plain pointer: it
    //       is not read here, and the main thread decides whether it still names a view.
    NSRunLoop::mainRunLoop()->performInModes(
        [context, block = std::move(block)] { deliverBlock(context, block.get()); }, modes);
}

void ParameterListenerDispatcher(void* inUserData, void* inObject, const AudioUnitParameter* inParameter,
                                 AudioUnitParameterValue inValue) {
    if (inUserData)
        static_cast<QuillaneCocoaUIView*>(inUserData)->_parameterListener(inObject, inParameter, inValue);
}

const AudioUnitParameter QuillaneCocoaUIView::kParameterTemplate[4] = {
    {nullptr, 0, 0, 0}, {nullptr, 1, 0, 0}, {nullptr, 2, 0, 0}, {nullptr, 3, 0, 0}};

const char* const QuillaneCocoaUIView::kBuiltInTemperaments =
    "{Pythagorean = (1.0, 1.067871094, 1.125, 1.185185185, 1.265625, 1.333333333, 1.423828125, 1.5, "
    "1.601806641, 1.6875, 1.777777778, 1.8984375);}";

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
    return ::operator new(size);
}

void QuillaneCocoaUIView::operator delete(void* storage, [[maybe_unused]] std::size_t size) noexcept {
    if (!storage) return;
    void* head = gViewQuarantine.load(std::memory_order_relaxed);
    do {
        std::memcpy(storage, &head, sizeof head);
    } while (!gViewQuarantine.compare_exchange_weak(head, storage, std::memory_order_release,
                                                    std::memory_order_relaxed));
#if defined(QUILLANE_POISON_VIEWS)
    // Under the address sanitizer any touch of a destroyed view is reported; the link word stays readable.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(storage) + sizeof head, size - sizeof head);
#endif
}

// ---- Binding and teardown ---------------------------------------------------------------------------------

bool QuillaneCocoaUIView::isLiveView(const void* view) {
    return view && liveViews().count(view) != 0;
}

void QuillaneCocoaUIView::setAU(AudioUnit inAU) {
    // 1. A view that was bound stops hearing from its previous unit; a first binding sets up the
    // temperaments.
    if (mAU) {
        _removeListeners();
        unregisterBlocks();
    } else {
        setupTemperaments();
    }
    // 2. No unit: the view stays unbound (a host letting go of its unit).
    mAU = inAU;
    if (!mAU) {
        liveViews().erase(this);
        return;
    }
    // 3.
    std::copy(std::begin(kParameterTemplate), std::end(kParameterTemplate), std::begin(parameter));
    // 4. The unit's values reach the copy and the controls through the listener.
    _addListeners();
    _synchronizeUIWithParameterValues();
    // 5.
    setTuningMeter(0.0f);
    setLevelMeter();
    updateTransposeText();
    updateTonicMenu();
    updateTunerUI();
    // 6. Last, once everything a block needs is ready. The unit calls back only when both are set.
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
    // 1. A failure has been logged and raised by the assertion handler; teardown goes on regardless (a
    //    listener that could not be disposed was not live, so nothing can come from it).
    try {
        _removeListeners();
    } catch (const NSException&) {
        mParameterListener = nullptr;
    }
    // 2.
    unregisterBlocks();
    // 3 ... 5.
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
    // 2. v = peak x 65535 in 64 bits, truncated. Peaks above 32768.49999... would overflow 32 bits: v
    //    saturates at 2^31 - 1, so every such block (infinite peaks too) reads as 186, the level of the
    //    largest peak the formula takes, and the level stays monotonic in the peak. Not-a-number reads as
    //    silence.
    const double scaled = static_cast<double>(peak) * 65535.0;
    if (!(scaled >= 1.0)) return 0; // 3. v = 0 (and negative or not-a-number peaks)
    const SInt32 v = scaled < 2147483648.0 ? static_cast<SInt32>(scaled) : std::numeric_limits<SInt32>::max();
    // 3. 96 is full scale; a v of 1 gives -0.33, which truncates to 0.
    return static_cast<SInt32>(20.0 * std::log10(static_cast<double>(v) / 65535.0) + 96.0);
}

void QuillaneCocoaUIView::QLNACallback(NSData* block) {
    // 1 ... 4.
    mPeak = levelForPeak(peakWithData(block));
    // 5.
    updateUI(block);
}

Float32 QuillaneCocoaUIView::peakWithData(NSData* block) {
    const NSUInteger n = block ? block->length() / 4 : 0;
    const auto* bytes = n ? static_cast<const unsigned char*>(block->bytes()) : nullptr;
    Float32 peak = 0.0f;
    for (NSUInteger i = 0; i < n; ++i) {
        float x;
        std::memcpy(&x, bytes + 4 * i, sizeof x);
        const Float32 m = std::fabs(x);
        peak = m > peak ? m : peak; // a not-a-number sample compares false and is skipped
    }
    return peak;
}

Float32 QuillaneCocoaUIView::sampleRate() {
    // The status is not looked at: a failed read leaves the value at 0.
    Float64 value = 0.0;
    UInt32 size = sizeof value;
    AudioUnitGetProperty(mAU, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &value, &size);
    return static_cast<Float32>(value);
}

void QuillaneCocoaUIView::updateUI(NSData* block) {
    // 1. One reading of the clock for the whole cycle.
    const NSTimeInterval now = NSDate::timeIntervalSinceReferenceDate();
    // 2, 3.
    mSampleRate = sampleRate();
    const Float32 f = detectPitch(block);
    // 4. The bounds are 64-bit numbers: the widened estimate is compared, so the 32-bit float nearest 26.716
    //    (just below it) is refused and the one nearest 4308.669 (just below that) accepted.
    const double wide = static_cast<double>(f);
    if (wide >= kLowestAcceptedPitch && wide <= kHighestAcceptedPitch) {
        mFrequency = f;
        mNextTunerUpdateTime = now + 0.2;
    }
    // 5. Not-a-number counts as different.
    if (mDisplayFrequency != mFrequency) updateTunerUI();
    // 6. No pitch for 0.2 s: the centre LED goes dark, and again every further 0.2 s.
    if (now > mNextTunerUpdateTime) {
        show(mNatural, mGray28x28);
        mNextTunerUpdateTime = now + 0.2;
    }
    // 7. The hold rises at once and is renewed by any block that reaches it.
    if (mPeak >= mPeakHold) {
        mPeakHold = mPeak;
        mNextPeakHoldTime = now + 1.0;
    }
    // 8.
    if (mDisplayPeakHold != mPeakHold || mDisplayPeak != mPeak) setLevelMeter();
    // 9. An expired hold drops to 0 now; the next block raises it to that block's level.
    if (now > mNextPeakHoldTime) {
        mPeakHold = 0;
        mNextPeakHoldTime = now + 1.0;
    }
}

// ---- Period estimator -------------------------------------------------------------------------------------

Float32 QuillaneCocoaUIView::detectPitch(NSData* block) {
    return detectPitch(block, mSampleRate);
}

Float32 QuillaneCocoaUIView::detectPitch(NSData* block, Float32 sampleRate) {
    // 1. The block and the working state; nothing survives from the previous block.
    const UInt32 n = block ? static_cast<UInt32>(block->length() / 4) : 0;
    const unsigned char* bytes = n ? static_cast<const unsigned char*>(block->bytes()) : nullptr;
    float threshold = 0.0f; // height a positive sample must reach; 0.9 x the last recorded peak
    float amplitude = 0.0f; // largest magnitude among troughs and recorded peaks
    // A candidate other than 0 is set only inside a positive run and cleared when that run is recorded, so at
    // a non-positive sample "the previous sample was positive and there is a candidate" is just "candidate !=
    // 0": no separate run flag is needed.
    UInt32 candidate = 0;    // peak candidate of the current run; 0 is none
    UInt32 previousPeak = 0; // the block start until the first peak is recorded
    UInt32 intervals[kMaxIntervals];
    UInt32 count = 0;

    // 2. One peak per positive half-wave that reaches the threshold; intervals between recorded peaks. The
    //    threshold and the candidate change by selects, not branches: the rise and fall of a half-wave then
    //    cost no mispredictions. Answers true when the scan stops.
    auto scan = [&](UInt32 j) {
        float x;
        std::memcpy(&x, bytes + 4 * static_cast<std::size_t>(j), sizeof x);
        const bool positive = x > 0.0f;
        // 2.1 Ties go to the later sample: the candidate is the last sample of the run's maximum.
        const bool reaches = positive & (x >= threshold);
        candidate = reaches ? j : candidate;
        threshold = reaches ? x : threshold;
        // 2.2 A non-positive sample (negative zero and not-a-number included) ends the run.
        if (!positive & (candidate != 0)) {
            amplitude = std::max(amplitude, threshold); // the threshold holds the run's peak
            intervals[count++] = candidate - previousPeak;
            if (count == kMaxIntervals) return true;
            threshold = static_cast<float>(static_cast<double>(threshold) * 0.9);
            previousPeak = candidate;
            candidate = 0;
        }
        // 2.3, 2.4 A trough raises the amplitude (a positive sample cannot); not-a-number changes nothing.
        const float depth = -x;
        amplitude = depth > amplitude ? depth : amplitude;
        return false;
    };
#if defined(__SSE2__)
    // Four samples at a time where that changes nothing but speed: with no peak pending, four samples none of
    // which reaches the threshold record nothing and only deepen the trough (a positive sample's depth is
    // below zero, and the maximum keeps its second operand when the first is not a number), and four positive
    // ones inside a run leave the candidate at the last of their highest, if that reaches the threshold.
    // Anything else, a run's end with a candidate among the four, goes one sample at a time.
    const __m128 zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128 depths = zero;
#endif
    for (UInt32 j = 0; j < n; ++j) {
#if defined(__SSE2__)
        if (j + 4 <= n) {
            const __m128 v =
                _mm_loadu_ps(reinterpret_cast<const float*>(bytes + 4 * static_cast<std::size_t>(j)));
            const __m128 positives = _mm_cmpgt_ps(v, zero);
            const int positive = _mm_movemask_ps(positives);
            const int reaching =
                _mm_movemask_ps(_mm_and_ps(positives, _mm_cmpge_ps(v, _mm_set1_ps(threshold))));
            if (reaching == 0 && candidate == 0) {
                depths = _mm_max_ps(_mm_xor_ps(v, signBit), depths);
                j += 3;
                continue;
            }
            if (positive == 0xF) {
                __m128 highest = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
                highest = _mm_max_ps(highest, _mm_shuffle_ps(highest, highest, _MM_SHUFFLE(1, 0, 3, 2)));
                const float top = _mm_cvtss_f32(highest);
                if (top >= threshold) {
                    const int at = _mm_movemask_ps(_mm_cmpeq_ps(v, highest));
                    candidate = j + static_cast<UInt32>(31 - __builtin_clz(static_cast<unsigned>(at)));
                    threshold = top;
                }
                j += 3;
                continue;
            }
        }
#endif
        if (scan(j)) break;
    }
#if defined(__SSE2__)
    // The troughs met four at a time all lie before any stop, and a maximum does not depend on the order.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, depths);
    for (float d : lanes)
        amplitude = d > amplitude ? d : amplitude;
#endif
    // 3. A run still open at the end records nothing.

    // 4. The gate compares in 64 bits, so the 32-bit float nearest 0.016 passes.
    if (!(static_cast<double>(amplitude) > kAmplitudeGate)) return 0.0f;
    // 5, 6.
    const Float32 period = averageDiffs(intervals, count, n);
    if (period == 0.0f) return 0.0f;
    return sampleRate / period;
}

Float32 QuillaneCocoaUIView::averageDiffs(UInt32* v, UInt32 c, UInt32 n) {
    // More intervals than the estimator records would overrun the fixed histogram: only the first 128 count.
    c = std::min(c, kMaxIntervals);
    // 1. No period from fewer than two intervals.
    if (c < 2) return 0.0f;
    // 2. Two or three intervals: the first one runs from the block start, so only the second is a period, and
    //    only when it is longer than a third of the block.
    if (c <= 3) return v[1] > n / 3 ? static_cast<Float32>(v[1]) : 0.0f;

    // 3. Sort (at most 128 values).
    std::sort(v, v + c);

    // 4. Histogram of the distinct values; a tie for the highest count keeps the smaller value.
    UInt32 values[kMaxIntervals];
    UInt32 counts[kMaxIntervals];
    UInt32 buckets = 1;
    values[0] = v[0];
    counts[0] = 1;
    UInt32 best = 0, bestCount = 1;
    for (UInt32 i = 1; i < c; ++i) {
        if (v[i] == values[buckets - 1]) {
            if (++counts[buckets - 1] > bestCount) {
                best = buckets - 1;
                bestCount = counts[best];
            }
        } else {
            values[buckets] = v[i];
            counts[buckets] = 1;
            ++buckets;
        }
    }
    // 5. Bucket 0, the shortest intervals, is never the reference, whether it holds the most intervals or no
    //    value repeats at all: the largest value stands in for it.
    if (best == 0) best = buckets - 1;
    const UInt32 m = values[best];

    // 6. About +-5 % around the reference, in 32-bit unsigned arithmetic.
    const UInt32 low = 95u * m / 100u;
    const UInt32 high = (105u * m + 50u) / 100u;

    // 7. Sum the intervals in the window.
    UInt32 sum = 0, total = 0;
    for (UInt32 b = 0; b < buckets; ++b) {
        if (values[b] >= low && values[b] <= high) {
            sum += values[b] * counts[b];
            total += counts[b];
        }
    }
    // 8. More than half of all intervals must agree.
    if (total > c / 2) return static_cast<Float32>(sum) / static_cast<Float32>(total);
    return 0.0f;
}

// ---- Level meter ------------------------------------------------------------------------------------------

void QuillaneCocoaUIView::setLevelMeter() {
    mDisplayPeak = mPeak;
    mDisplayPeakHold = mPeakHold;

    // 64-bit steps give the 32-bit results for every level the meter can meet and stay defined beyond.
    const long long peak = mPeak, hold = mPeakHold;
    const long long bar = peak < 73 ? 0 : (9 * peak - 648) / 24; // one LED per 8/3 dB above level 72

    NSImage* leds[8];
    std::fill(std::begin(leds), std::end(leds), mGray16x16);
    const long long lit = std::min(bar, 8LL);
    for (long long i = 0; i < lit; ++i)
        leds[i] = mGreen16x16;
    if (lit == 8 && peak > 95) leds[7] = mRed16x16; // full scale

    if (hold > 72) {
        const long long e = 9 * hold - 648;
        const long long h = e / 24;
        if (h != 0) {
            if (e > 215)
                leds[7] = mRed16x16;
            else
                leds[h - 1] = mYellow16x16;
        }
    }

    NSImageView* const views[8] = {mLevel0, mLevel1, mLevel2, mLevel3, mLevel4, mLevel5, mLevel6, mLevel7};
    for (int i = 7; i >= 0; --i)
        show(views[i], leds[i]);
}

// ---- Tuning meter -----------------------------------------------------------------------------------------

void QuillaneCocoaUIView::setTuningMeter(Float32 deviation) {
    NSImageView* const sharp[5] = {mSharp0, mSharp1, mSharp2, mSharp3, mSharp4};
    NSImageView* const flat[5] = {mFlat0, mFlat1, mFlat2, mFlat3, mFlat4};

    // 1. Whole cents, truncated toward zero.
    const double scaled = static_cast<double>(deviation) * 100.0;
    if (std::isnan(scaled)) {
        // No deviation to show: the meter looks as it does without a pitch.
        show(mNatural, mGray28x28);
        for (int i = 4; i >= 0; --i)
            show(sharp[i], mGray24x24);
        for (int i = 4; i >= 0; --i)
            show(flat[i], mGray24x24);
        show(uiCentText, NSString::string());
        return;
    }
    // Deviations beyond the 32-bit range (infinities included) pin the meter at its end.
    constexpr double kLimit = std::numeric_limits<SInt32>::max();
    const SInt32 c = scaled >= kLimit    ? std::numeric_limits<SInt32>::max()
                     : scaled <= -kLimit ? -std::numeric_limits<SInt32>::max()
                                         : static_cast<SInt32>(scaled);

    // 2. The centre is green within two cents.
    show(mNatural, (c >= -2 && c <= 2) ? mGreen28x28 : mBlue28x28);

    // 3, 4. Five LEDs on the side of the deviation, from the outermost in; the other side goes dark.
    const SInt32 magnitude = c < 0 ? -c : c;
    const bool on[5] = {magnitude > 0, magnitude > 3, magnitude > 6, magnitude > 18, magnitude > 36};
    NSImageView* const* lit = c >= 0 ? sharp : flat;
    NSImageView* const* dark = c >= 0 ? flat : sharp;
    for (int i = 4; i >= 0; --i)
        show(lit[i], on[i] ? mRed24x24 : mGray24x24);
    for (int i = 4; i >= 0; --i)
        show(dark[i], mGray24x24);

    // 5.
    show(uiCentText, plusMinusValueString(c));
}

NSString* QuillaneCocoaUIView::plusMinusValueString(SInt32 v) {
    const int sign = v < 0 ? 2 : v == 0 ? 1 : 0;
    // The magnitude of the most negative value does not fit a signed int; unsigned holds it.
    const unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    if (magnitude > static_cast<unsigned>(std::numeric_limits<int>::max()))
        return NSString::stringWithFormat("%C%u", kSignCharacters[sign], magnitude);
    return NSString::stringWithFormat("%C%d", kSignCharacters[sign], static_cast<int>(magnitude));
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
    const Float32 f = mFrequency;
    const Float32 ref = mReferencePitch;

    // 1. Semitones above C0, raised by half a semitone so that the whole part names the nearest note.
    const Float32 q = f / ref;
    const Float32 s = static_cast<Float32>(12.0 * std::log2(static_cast<double>(q)) + 57.5);
    if (!std::isfinite(s)) return; // no note for a frequency or reference of 0, below 0 or not a number

    // 2. Octave, pitch class and the fraction above the note's lower edge.
    double octave;
    const double fraction = std::modf(static_cast<double>(s) / 12.0, &octave);
    const Float32 p = static_cast<Float32>(fraction) * 12.0f;
    const int P = static_cast<int>(p);
    const Float32 r = p - static_cast<Float32>(P);
    const long long O = static_cast<long long>(octave);
    const long long N = 12 * O + P;

    // 3. Outside A0 ... C8 nothing changes; the analysis cycle tries again with the next block.
    if (N < kLowestNote || N > kHighestNote) return;

    // 4. Deviation from equal temperament, -0.5 ... 0.5 semitone.
    const Float32 dev = static_cast<Float32>(static_cast<double>(r) - 0.5);

    // 5, 6. The written note of a transposing instrument.
    const long long W = N - static_cast<long long>(mTranspose);
    const int written = mod12(W);
    const long long writtenOctave = floorDiv12(W);
    show(uiNoteText, NSString::stringWithFormat("%c", kNoteLetters[written]));
    show(uiAccidentalText, kNoteAccidentals[written]
                               ? NSString::stringWithFormat("%C", kNoteAccidentals[written])
                               : NSString::string());
    if (uiOctaveText) {
        if (writtenOctave < 0)
            uiOctaveText->setStringValue(NSSTR("-"));
        else
            uiOctaveText->setIntValue(static_cast<int>(writtenOctave));
    }

    // 7. The ideal pitch of the sounding note N. A tuning without a loaded table reads as equal temperament.
    Float32 I;
    const Float32* T = temperamentTable(mTuning);
    if (!T) {
        setTuningMeter(dev);
        I = static_cast<Float32>(static_cast<double>(ref) *
                                 std::pow(2.0, static_cast<double>(N - kReferenceNote) / 12.0));
    } else {
        // A tonic outside 0 ... 11 is taken as its pitch class.
        const int t = mod12(mTonic);
        const int dA = mod12(kDegreeOfA - t);
        const int dN = mod12(P - t);
        const Float32 a = ref / T[dA]; // the tonic of the tonic octave that holds A4
        const Float32 b = a * T[dN];   // pitch class P in that octave
        const int adj = t <= 9 ? (P >= t ? 0 : -1) : (P >= t ? 1 : 0);
        const long long k = O - 4 + adj;
        I = static_cast<Float32>(static_cast<double>(b) * std::pow(2.0, static_cast<double>(k)));
        const Float32 d = static_cast<Float32>(12.0 * std::log2(static_cast<double>(f / I)));
        setTuningMeter(d);
    }

    // 8.
    show(uiActualPitchText, NSString::stringWithFormat("%.1fHz", static_cast<double>(f)));
    show(uiDiffPitchText, plusMinusFloatString(f - I));
    show(uiIdealPitchText, NSString::stringWithFormat("%.1fHz", static_cast<double>(I)));

    // 9.
    mDisplayFrequency = mFrequency;
}

NSString* QuillaneCocoaUIView::plusMinusFloatString(Float32 x) {
    int sign = x < 0.0f ? 2 : 0;
    Float32 magnitude = x < 0.0f ? -x : x;
    // Below the shown precision the difference reads as zero, whatever its sign.
    if (static_cast<double>(magnitude) < 0.05) {
        sign = 1;
        magnitude = 0.0f;
    }
    return NSString::stringWithFormat("%C%.1fHz", kSignCharacters[sign], static_cast<double>(magnitude));
}

// ---- Tonic menu and transposition label -------------------------------------------------------------------

void QuillaneCocoaUIView::updateTonicMenu() {
    if (!mTonicPopUpButton) return;
    mTonicPopUpButton->removeAllItems();
    const Float32 ref = mReferencePitch;
    const Float32* T = temperamentTable(mTuning);
    const int t = mod12(mTonic);
    for (int j = 0; j < 12; ++j) {
        Float32 v;
        if (!T) {
            v = static_cast<Float32>(static_cast<double>(ref) * std::pow(2.0, (j - kDegreeOfA) / 12.0));
        } else {
            v = ref * T[mod12(j - t)];
            v = v / T[mod12(kDegreeOfA - t)];
            // Octave 4 runs C ... B: degrees that the tonic octave holding A4 puts outside it move back in.
            if (t <= 9 && j < t) v = v * 0.5f;
            if (t >= 10 && j >= t) v = v * 2.0f;
        }
        mTonicPopUpButton->addItemWithTitle(
            NSString::stringWithFormat("%s (%.1fHz)", kPitchClassNames[j], static_cast<double>(v)));
    }
    mTonicPopUpButton->selectItemAtIndex(t);
    mTonicPopUpButton->setEnabled(mTuning != 0);
}

void QuillaneCocoaUIView::updateTransposeText() {
    if (mTranspose == 0) {
        show(uiTransposeText, NSString::string());
        return;
    }
    // -11 ... +11 name the pitch class directly; further values name the same class octaves away.
    NSString* name = NSString::stringWithUTF8String(kPitchClassNames[mod12(mTranspose)]);
    show(uiTransposeText, NSString::stringWithFormat("C = %@ (%+d)", name, static_cast<int>(mTranspose)));
}

// ---- Temperament tables -----------------------------------------------------------------------------------

void QuillaneCocoaUIView::setupTemperaments() {
    // Once per view: a second run would list every temperament twice.
    if (temperamentsSetUp_) return;
    temperamentsSetUp_ = true;

    // 1, 2. The resource as UTF-16 property-list text; the built-in table when it is missing, unreadable or
    //       anything but a dictionary.
    NSBundle* bundle = NSBundle::bundleForClass(class_());
    NSString* path = bundle ? bundle->pathForResource(NSSTR("Temperaments"), NSSTR("txt")) : nullptr;
    NSString* text = path ? NSString::stringWithContentsOfFile(path, NSUnicodeStringEncoding) : nullptr;
    NSDictionary* temperaments = nullptr;
    if (text) temperaments = dynamic_cast<NSDictionary*>(text->propertyListOrError(nullptr));
    if (!temperaments)
        temperaments = dynamic_cast<NSDictionary*>(NSSTR(kBuiltInTemperaments)->propertyListOrError(nullptr));
    if (!temperaments) return;
    mTemperaments = static_cast<NSDictionary*>(temperaments->retain());

    // 3, 4.
    const NSUInteger entries = mTemperaments->count();
    mTemperamentCount =
        static_cast<SInt32>(std::min<NSUInteger>(entries, std::numeric_limits<SInt32>::max()));
    NSArray* names = mTemperaments->allKeys()->sortedArrayUsingComparator([](id a, id b) {
        auto* sa = dynamic_cast<NSString*>(a);
        auto* sb = dynamic_cast<NSString*>(b);
        return sa && sb ? sa->caseInsensitiveCompare(sb) : NSOrderedSame;
    });

    // 5. Room for every entry, valid or not.
    if (mTemperamentCount > 0)
        mTemperamentTables = static_cast<Float32*>(
            std::calloc(12 * static_cast<std::size_t>(mTemperamentCount), sizeof(Float32)));
    if (!mTemperamentTables) mTemperamentCount = 0;

    // 6. One table per valid entry, in name order; an invalid entry leaves no item and no table.
    Float32* table = mTemperamentTables;
    const NSUInteger considered = static_cast<NSUInteger>(mTemperamentCount);
    for (NSUInteger i = 0; i < considered; ++i) {
        id name = names->objectAtIndex(i);
        auto* list = dynamic_cast<NSArray*>(mTemperaments->objectForKey(name));
        Float32 entry[12];
        bool valid = list && list->count() >= 12;
        if (valid) {
            entry[0] = 1.0f;
            const Float32 x0 = elementFloatValue(list->objectAtIndex(0));
            if (x0 != 0.0f) {
                // Ratio form: pitches in any unit, divided by the first.
                for (int j = 1; j < 12; ++j)
                    entry[j] = elementFloatValue(list->objectAtIndex(j)) / x0;
            } else {
                // Cents form: offsets from the equal-tempered degrees 100, 200, ... 1100 cents.
                Float32 degree = 0.0f;
                for (int j = 1; j < 12; ++j) {
                    degree += 100.0f;
                    const Float32 cents = elementFloatValue(list->objectAtIndex(j)) + degree;
                    entry[j] = static_cast<Float32>(std::pow(2.0, static_cast<double>(cents) / 1200.0));
                }
            }
            // A ratio that is 0, negative, infinite or not a number names no pitch; such a table would make
            // every later logarithm meaningless, so it is refused like a short one.
            for (int j = 1; j < 12; ++j)
                valid = valid && std::isfinite(entry[j]) && entry[j] > 0.0f;
        }
        if (!valid) {
            NSLog("*** Invalid Temperament Pitch Table. ***");
            --mTemperamentCount;
            continue;
        }
        if (uiTuningPopUpButton) uiTuningPopUpButton->addItemWithTitle(dynamic_cast<NSString*>(name));
        std::copy(std::begin(entry), std::end(entry), table);
        table += 12;
    }
    // The parsed resource is no longer needed.
    mTemperaments->release();
    mTemperaments = nullptr;

    // 7. Tool tips: each temperament in cents from equal temperament, shifted so that degree 9 reads 0.
    if (!NSMenuItem::class_()->methodForSelector("setToolTip:")) return;
    float equal[12];
    for (int k = 0; k < 12; ++k)
        equal[k] = static_cast<float>(std::pow(2.0, k / 12.0));
    const NSInteger items = uiTuningPopUpButton ? uiTuningPopUpButton->numberOfItems() : 0;
    if (items < 3) return;
    // Items and tables pair up from item 2 on; an item beyond the tables (a layout with more fixed items than
    // two) gets no tool tip rather than a table that is not there.
    const NSInteger last = std::min<NSInteger>(items - 1, 1 + static_cast<NSInteger>(mTemperamentCount));
    for (NSInteger i = 2; i <= last; ++i) {
        const Float32* T = mTemperamentTables + 12 * static_cast<std::size_t>(i - 2);
        double d[12];
        for (int k = 0; k < 12; ++k)
            d[k] = 1200.0 * std::log2(static_cast<double>(T[k] / equal[k]));
        double c[12];
        for (int k = 0; k < 12; ++k)
            c[k] = k == kDegreeOfA ? 0.0 : d[k] - d[kDegreeOfA];
        NSMenuItem* item = uiTuningPopUpButton->itemAtIndex(i);
        if (!item) continue;
        item->setToolTip(NSString::stringWithFormat(
            "cents = (%.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f)", c[0], c[1],
            c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]));
    }
}

// ---- Parameter binding ------------------------------------------------------------------------------------

void QuillaneCocoaUIView::reportFailure(SEL method, NSInteger line, const char* description) {
    NSAssertionHandler::currentHandler()->handleFailureInMethod(method, this, NSSTR(kSourceFile), line, "%s",
                                                                description);
}

void QuillaneCocoaUIView::_addListeners() {
    // 1. On this thread's run loop, default mode only.
    if (AUListenerCreate(&ParameterListenerDispatcher, this, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode,
                         kNotificationInterval, &mParameterListener) != noErr)
        reportFailure("_addListeners", __LINE__, "[QuillaneCocoaUIView _addListeners] AUListenerCreate()");
    // 2. Registered with no object, so that changes the view sends with itself or a control as the sending
    //    object come back to it too.
    for (AudioUnitParameter& p : parameter) {
        p.mAudioUnit = mAU;
        if (AUListenerAddParameter(mParameterListener, nullptr, &p) != noErr)
            reportFailure("_addListeners", __LINE__,
                          "[QuillaneCocoaUIView _addListeners] AUListenerAddParameter()");
    }
}

void QuillaneCocoaUIView::_removeListeners() {
    // 1.
    if (!mParameterListener) return;
    // 2. A failed removal is not reported: disposing of the listener below drops whatever connection is left,
    //    so no notification reaches the view afterwards either way.
    for (const AudioUnitParameter& p : parameter)
        AUListenerRemoveParameter(mParameterListener, nullptr, &p);
    // 3.
    if (AUListenerDispose(mParameterListener) != noErr)
        reportFailure("_removeListeners", __LINE__,
                      "[QuillaneCocoaUIView _removeListeners] AUListenerDispose()");
    // 4.
    mParameterListener = nullptr;
}

void QuillaneCocoaUIView::_synchronizeUIWithParameterValues() {
    // The unit's values reach the view only through its own listener: the view is the sending object, which
    // the sender exclusion does not match against its registrations with no object.
    for (const AudioUnitParameter& p : parameter) {
        // 1. Read, 2. write back, 3. announce.
        Float32 value = 0.0f;
        if (AudioUnitGetParameter(mAU, p.mParameterID, kAudioUnitScope_Global, 0, &value) != noErr)
            reportFailure("_synchronizeUIWithParameterValues", __LINE__,
                          "[QuillaneCocoaUIView synchronizeUIWithParameterValues] (x.1)");
        if (AUParameterSet(mParameterListener, this, &p, value, 0) != noErr)
            reportFailure("_synchronizeUIWithParameterValues", __LINE__,
                          "[QuillaneCocoaUIView synchronizeUIWithParameterValues] (x.2)");
        if (AUParameterListenerNotify(mParameterListener, this, &p) != noErr)
            reportFailure("_synchronizeUIWithParameterValues", __LINE__,
                          "[QuillaneCocoaUIView synchronizeUIWithParameterValues] (x.3)");
    }
}

void QuillaneCocoaUIView::_parameterListener(void*, const AudioUnitParameter* inParameter, Float32 inValue) {
    if (!inParameter) return;
    // Setting a control from here sends no action, so a notification never turns into a parameter set.
    switch (inParameter->mParameterID) {
    case kParam_ReferencePitch:
        mReferencePitch = inValue;
        if (uiReferencePitchText) uiReferencePitchText->setFloatValue(inValue);
        if (uiReferencePitchStepper) uiReferencePitchStepper->setFloatValue(inValue);
        break;
    case kParam_Tuning: {
        const SInt32 t = truncatedValue(inValue);
        mTuning = t;
        // Item 1 is no temperament: tuning k >= 1 is item k + 1.
        if (uiTuningPopUpButton)
            uiTuningPopUpButton->selectItemAtIndex(t > 0 ? static_cast<NSInteger>(t) + 1 : t);
        break;
    }
    case kParam_Tonic:
        mTonic = truncatedValue(inValue);
        if (mTonicPopUpButton) mTonicPopUpButton->selectItemAtIndex(mTonic);
        break;
    case kParam_Transpose:
        mTranspose = truncatedValue(inValue);
        if (mTransposePopUpButton) mTransposePopUpButton->selectItemAtIndex(truncatedValue(inValue + 11.0f));
        updateTransposeText();
        break;
    default:
        return; // not one of the four: nothing changes
    }
    updateTonicMenu();
    updateTunerUI();
}

void QuillaneCocoaUIView::iaReferencePitchUpDown(id sender) {
    // 1. No range check: the stepper's limits decide which values it can produce.
    if (uiReferencePitchStepper) mReferencePitch = uiReferencePitchStepper->floatValue();
    // 2, 3. Displays first, then the unit.
    if (uiReferencePitchText) uiReferencePitchText->setFloatValue(mReferencePitch);
    updateTonicMenu();
    updateTunerUI();
    // 4.
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_ReferencePitch], mReferencePitch, 0) !=
        noErr)
        reportFailure("iaReferencePitchUpDown:", __LINE__, "[QuillaneCocoaUIView iaReferencePitchUpDown:]");
}

void QuillaneCocoaUIView::iaReferencePitchChanged(id sender) {
    // 1. Text without a number reads as 0.
    Float32 v = uiReferencePitchText ? uiReferencePitchText->floatValue() : 0.0f;
    // 2. The value already held: nothing at all.
    if (v == mReferencePitch) return;
    // 3. Clamped with the alert; the bounds themselves pass silently. Not-a-number counts as too low.
    if (!(v >= kLowestReferencePitch)) {
        NSBeep();
        v = kLowestReferencePitch;
    } else if (static_cast<double>(v) > kHighestReferencePitch) {
        NSBeep();
        v = static_cast<Float32>(kHighestReferencePitch);
    }
    // 4. A clamped entry is corrected in the field.
    mReferencePitch = v;
    if (uiReferencePitchText) uiReferencePitchText->setFloatValue(v);
    if (uiReferencePitchStepper) uiReferencePitchStepper->setFloatValue(v);
    // 5.
    updateTonicMenu();
    updateTunerUI();
    // 6.
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_ReferencePitch], mReferencePitch, 0) !=
        noErr)
        reportFailure("iaReferencePitchChanged:", __LINE__, "[QuillaneCocoaUIView iaReferencePitchChanged:]");
}

void QuillaneCocoaUIView::iaTuningChanged(id sender) {
    // 1, 2. Items 0 and 1 both stand for equal temperament; item k >= 2 is tuning k - 1.
    const SInt32 i =
        uiTuningPopUpButton ? static_cast<SInt32>(uiTuningPopUpButton->indexOfSelectedItem()) : 0;
    const SInt32 t = i > 0 ? i - 1 : i;
    mTuning = t;
    // 3. The unit first, then the displays.
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_Tuning], static_cast<Float32>(t), 0) !=
        noErr)
        reportFailure("iaTuningChanged:", __LINE__, "[QuillaneCocoaUIView iaTuningChanged:]");
    // 4.
    updateTonicMenu();
    updateTunerUI();
}

void QuillaneCocoaUIView::iaTonicChanged(id sender) {
    // 1.
    const SInt32 i = mTonicPopUpButton ? static_cast<SInt32>(mTonicPopUpButton->indexOfSelectedItem()) : 0;
    mTonic = i;
    // 2.
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_Tonic], static_cast<Float32>(i), 0) !=
        noErr)
        reportFailure("iaTonicChanged:", __LINE__, "[QuillaneCocoaUIView iaTonicChanged:]");
    // 3.
    updateTonicMenu();
    updateTunerUI();
}

void QuillaneCocoaUIView::iaTransposeChanged(id sender) {
    // 1. Item 11 is concert pitch.
    const SInt32 i =
        mTransposePopUpButton ? static_cast<SInt32>(mTransposePopUpButton->indexOfSelectedItem()) : 11;
    mTranspose = i - 11;
    // 2.
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_Transpose],
                       static_cast<Float32>(mTranspose), 0) != noErr)
        reportFailure("iaTransposeChanged:", __LINE__, "[QuillaneCocoaUIView iaTransposeChanged:]");
    // 3.
    updateTransposeText();
    updateTonicMenu();
    updateTunerUI();
}

// ---- Registration -----------------------------------------------------------------------------------------

using View = QuillaneCocoaUIView;

QL_CLASS(QuillaneCocoaUIView, NSView,
         // Outlets, as the layout names them.
         ql::outlet("uiActualPitchText", &View::uiActualPitchText),
         ql::outlet("uiIdealPitchText", &View::uiIdealPitchText),
         ql::outlet("uiDiffPitchText", &View::uiDiffPitchText), ql::outlet("uiCentText", &View::uiCentText),
         ql::outlet("uiNoteText", &View::uiNoteText), ql::outlet("uiAccidentalText", &View::uiAccidentalText),
         ql::outlet("uiOctaveText", &View::uiOctaveText),
         ql::outlet("uiTransposeText", &View::uiTransposeText), ql::outlet("mLevel0", &View::mLevel0),
         ql::outlet("mLevel1", &View::mLevel1), ql::outlet("mLevel2", &View::mLevel2),
         ql::outlet("mLevel3", &View::mLevel3), ql::outlet("mLevel4", &View::mLevel4),
         ql::outlet("mLevel5", &View::mLevel5), ql::outlet("mLevel6", &View::mLevel6),
         ql::outlet("mLevel7", &View::mLevel7), ql::outlet("mFlat4", &View::mFlat4),
         ql::outlet("mFlat3", &View::mFlat3), ql::outlet("mFlat2", &View::mFlat2),
         ql::outlet("mFlat1", &View::mFlat1), ql::outlet("mFlat0", &View::mFlat0),
         ql::outlet("mNatural", &View::mNatural), ql::outlet("mSharp0", &View::mSharp0),
         ql::outlet("mSharp1", &View::mSharp1), ql::outlet("mSharp2", &View::mSharp2),
         ql::outlet("mSharp3", &View::mSharp3), ql::outlet("mSharp4", &View::mSharp4),
         ql::outlet("uiTuningPopUpButton", &View::uiTuningPopUpButton),
         ql::outlet("mTonicPopUpButton", &View::mTonicPopUpButton),
         ql::outlet("uiReferencePitchText", &View::uiReferencePitchText),
         ql::outlet("uiReferencePitchStepper", &View::uiReferencePitchStepper),
         ql::outlet("mTransposePopUpButton", &View::mTransposePopUpButton),
         // Actions of the five parameter controls.
         ql::action("iaReferencePitchUpDown:", &View::iaReferencePitchUpDown),
         ql::action("iaReferencePitchChanged:", &View::iaReferencePitchChanged),
         ql::action("iaTuningChanged:", &View::iaTuningChanged),
         ql::action("iaTonicChanged:", &View::iaTonicChanged),
         ql::action("iaTransposeChanged:", &View::iaTransposeChanged),
         // Methods by selector.
         ql::method("QLNACallback:", &View::QLNACallback), ql::method("peakWithData:", &View::peakWithData),
         ql::method("sampleRate", &View::sampleRate), ql::method("updateUI:", &View::updateUI),
         ql::method("_addListeners", &View::_addListeners),
         ql::method("_removeListeners", &View::_removeListeners),
         ql::method("_synchronizeUIWithParameterValues", &View::_synchronizeUIWithParameterValues),
         ql::method("detectPitch:", static_cast<Float32 (View::*)(NSData*)>(&View::detectPitch)),
         ql::method("setLevelMeter", &View::setLevelMeter),
         ql::method("setTuningMeter:", &View::setTuningMeterNumber),
         ql::method("plusMinusValueString:", &View::plusMinusValueStringNumber),
         ql::method("updateTunerUI", &View::updateTunerUI),
         ql::method("plusMinusFloatString:", &View::plusMinusFloatStringNumber),
         ql::method("updateTonicMenu", &View::updateTonicMenu),
         ql::method("updateTransposeText", &View::updateTransposeText),
         ql::method("setupTemperaments", &View::setupTemperaments),
         // State, for key-value access.
         ql::key("mReferencePitch", &View::mReferencePitch), ql::key("mTuning", &View::mTuning),
         ql::key("mTonic", &View::mTonic), ql::key("mTranspose", &View::mTranspose),
         ql::key("mSampleRate", &View::mSampleRate), ql::key("mFrequency", &View::mFrequency),
         ql::key("mDisplayFrequency", &View::mDisplayFrequency),
         ql::key("mNextTunerUpdateTime", &View::mNextTunerUpdateTime), ql::key("mPeak", &View::mPeak),
         ql::key("mDisplayPeak", &View::mDisplayPeak), ql::key("mPeakHold", &View::mPeakHold),
         ql::key("mDisplayPeakHold", &View::mDisplayPeakHold),
         ql::key("mNextPeakHoldTime", &View::mNextPeakHoldTime),
         ql::key("mTemperamentCount", &View::mTemperamentCount), ql::key("mGreen16x16", &View::mGreen16x16),
         ql::key("mRed16x16", &View::mRed16x16), ql::key("mGray16x16", &View::mGray16x16),
         ql::key("mYellow16x16", &View::mYellow16x16), ql::key("mGray24x24", &View::mGray24x24),
         ql::key("mRed24x24", &View::mRed24x24), ql::key("mGray28x28", &View::mGray28x28),
         ql::key("mGreen28x28", &View::mGreen28x28), ql::key("mBlue28x28", &View::mBlue28x28),
         ql::key("mTemperaments", &View::mTemperaments));
