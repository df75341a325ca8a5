// SPDX-License-Identifier: MIT
// The tuner's editor view: every piece of editor state, the binding to the unit, and the glue that runs the
// tuner core's analysis, meters, readout and temperament tables and shows their results in its outlets.
// [main-thread] for everything, like the AppKit views it is made of, except TunerBlockDispatcher, which the
// unit calls on its render thread.
#pragma once

#include "AppKit/AppKit.h"
#include "AudioToolbox/AudioToolbox.h"
#include "AudioUnit/AudioUnit.h"

#include "core/BlockAnalysis.h"
#include "core/ReadoutTexts.h"
#include "core/TunerParameters.h"
#include "core/TuningReadout.h"

#include <cstddef>
#include <cstdint>

// [render-thread] The unit's block callback (a TunerBlockCallback): copies the block and queues it for the
// view `context` on the main run loop, in the modes of TunerBlockRunLoopModes(); it allocates the copy and
// one queued message, nothing else, and lets no failure escape (a block it cannot queue is dropped). It never
// reads, retains or otherwise touches the view: whether that view still exists is decided on the main thread.
void TunerBlockDispatcher(void* context, const Float32* samples, UInt32 frames);
// [any-thread] The number the dispatcher gives the next block it queues; blocks are numbered in queue order
// across all views.
std::uint64_t TunerBlockNextNumber();
// [any-thread] The four modes blocks are delivered in (default, modal panel, event tracking, connection
// reply), made on first use and kept for the life of the process.
NSArray* TunerBlockRunLoopModes();
// [main-thread] The view's parameter-listener callback: hands everything on to the view given as user data.
void ParameterListenerDispatcher(void* inUserData, void* inObject, const AudioUnitParameter* inParameter,
                                 AudioUnitParameterValue inValue);

class QuillaneCocoaUIView : public NSView {
    QL_DECLARE_CLASS(QuillaneCocoaUIView)

  public:
    // Everything below is reached by name as well: the layout loader connects the outlets, the host reads the
    // state through key-value access. Members appear in the order the view's design lists them.

    // Readout (text fields).
    NSTextField* uiActualPitchText = nullptr;
    NSTextField* uiIdealPitchText = nullptr;
    NSTextField* uiDiffPitchText = nullptr;
    NSTextField* uiCentText = nullptr;
    NSTextField* uiNoteText = nullptr;
    NSTextField* uiAccidentalText = nullptr;
    NSTextField* uiOctaveText = nullptr;
    NSTextField* uiTransposeText = nullptr;

    // LEDs (image views): the level meter, then the tuning meter from its flat end to its sharp end.
    NSImageView* mLevel0 = nullptr;
    NSImageView* mLevel1 = nullptr;
    NSImageView* mLevel2 = nullptr;
    NSImageView* mLevel3 = nullptr;
    NSImageView* mLevel4 = nullptr;
    NSImageView* mLevel5 = nullptr;
    NSImageView* mLevel6 = nullptr;
    NSImageView* mLevel7 = nullptr;
    NSImageView* mFlat4 = nullptr;
    NSImageView* mFlat3 = nullptr;
    NSImageView* mFlat2 = nullptr;
    NSImageView* mFlat1 = nullptr;
    NSImageView* mFlat0 = nullptr;
    NSImageView* mNatural = nullptr;
    NSImageView* mSharp0 = nullptr;
    NSImageView* mSharp1 = nullptr;
    NSImageView* mSharp2 = nullptr;
    NSImageView* mSharp3 = nullptr;
    NSImageView* mSharp4 = nullptr;

    // Parameter controls. The tuning pop-up holds two fixed items (equal temperament, then one that is no
    // temperament) before the loaded temperaments.
    NSPopUpButton* uiTuningPopUpButton = nullptr;
    NSPopUpButton* mTonicPopUpButton = nullptr;
    NSTextField* uiReferencePitchText = nullptr;
    NSStepper* uiReferencePitchStepper = nullptr;
    NSPopUpButton* mTransposePopUpButton = nullptr;

    // Binding to the unit (not owned), the listener (owned) and the four parameter records.
    AudioUnit mAU = nullptr;
    AUParameterListenerRef mParameterListener = nullptr;
    AudioUnitParameter parameter[4] = {};

    // The view's copy of the unit's four parameters.
    Float32 mReferencePitch = 0; // hertz, the pitch of A4
    SInt32 mTuning = 0;          // 0 equal temperament, t >= 1 the t-th loaded temperament
    SInt32 mTonic = 0;           // pitch class 0 (C) ... 11 (B)
    SInt32 mTranspose = 0;       // semitones, -11 ... +11

    // Analysis and display state.
    Float32 mSampleRate = 0;
    Float32 mFrequency = 0;
    Float32 mDisplayFrequency = 0;
    quillane::ReadoutTexts mReadoutTexts; // the texts of the readout last shown
    Float64 mNextTunerUpdateTime = 0;
    SInt32 mPeak = 0;
    SInt32 mDisplayPeak = 0;
    SInt32 mPeakHold = 0;
    SInt32 mDisplayPeakHold = 0;
    Float64 mNextPeakHoldTime = 0;

    // LED images, one reference each.
    NSImage* mGreen16x16 = nullptr;
    NSImage* mRed16x16 = nullptr;
    NSImage* mGray16x16 = nullptr;
    NSImage* mYellow16x16 = nullptr;
    NSImage* mGray24x24 = nullptr;
    NSImage* mRed24x24 = nullptr;
    NSImage* mGray28x28 = nullptr;
    NSImage* mGreen28x28 = nullptr;
    NSImage* mBlue28x28 = nullptr;

    // Temperaments: the parsed resource (held only while the tables are built), the tables of the valid ones
    // back to back, twelve ratios each (one heap block), and how many are valid.
    NSDictionary* mTemperaments = nullptr;
    Float32* mTemperamentTables = nullptr;
    SInt32 mTemperamentCount = 0;

    // The records `parameter` is reset to at binding: ids 0 ... 3, global scope, element 0, no unit yet.
    static const AudioUnitParameter kParameterTemplate[4];

    // The text read when the temperament resource is missing or unreadable.
    static const char* const kBuiltInTemperaments;

    // ---- Creation -----------------------------------------------------------------------------------------
    QuillaneCocoaUIView* initWithFrame(NSRect frame) override;
    // A new image (owned by the caller) from the "tif" resource `name` of the view bundle; null when missing.
    NSImage* bundleImagenamed(NSString* name);

    // The storage of a destroyed view is held for a grace period, then given back when a later view is
    // created: see the file's notes on teardown. new [main-thread]; delete [any-thread].
    static void* operator new(std::size_t size);
    static void operator delete(void* storage, std::size_t size) noexcept;
    // How many destroyed views' storage is held now. [main-thread]
    static std::size_t heldStorageCount();

    // ---- Binding and teardown -----------------------------------------------------------------------------
    // Binds the view to a unit (again): temperaments on the first binding, listeners, the unit's values,
    // reset displays, and last the block callback. Rebinding first unregisters from the previous unit; a null
    // unit leaves the view unbound.
    void setAU(AudioUnit inAU);
    // Whether blocks queued for `view` are still delivered to it: bound and not yet being destroyed.
    static bool isLiveView(const void* view);
    // Whether the block numbered `number` (blocks are numbered as the dispatcher queues them) still reaches
    // `view`: the view is live and the block was queued after the view was bound to its present unit.
    static bool deliversBlock(const void* view, std::uint64_t number);

    // ---- Analysis cycle -----------------------------------------------------------------------------------
    // One block from the unit: its level into mPeak, then updateUI.
    void QLNACallback(NSData* block);
    // The largest sample magnitude of the block; not-a-number samples are skipped; 0 for an empty block.
    Float32 peakWithData(NSData* block);
    // The unit's sample rate in hertz, 0 when it cannot be read.
    Float32 sampleRate();
    // Pitch acceptance, readout refresh, centre-LED timeout, peak hold and level-meter redraw for one block.
    void updateUI(NSData* block);
    // The level of a block whose largest magnitude is `peak`, on the meter's decibel scale (96 = full scale).
    static SInt32 levelForPeak(Float32 peak);

    // ---- Parameter binding --------------------------------------------------------------------------------
    void _addListeners();
    void _removeListeners();
    void _synchronizeUIWithParameterValues();
    void _parameterListener(void* inObject, const AudioUnitParameter* inParameter, Float32 inValue);
    // Control actions; `sender` is the control, passed on as the sending object of the parameter set.
    void iaReferencePitchUpDown(id sender);
    void iaReferencePitchChanged(id sender);
    void iaTuningChanged(id sender);
    void iaTonicChanged(id sender);
    void iaTransposeChanged(id sender);

    // The accepted pitch range, inclusive, compared in 64 bits.
    static constexpr double kLowestAcceptedPitch = quillane::BlockAnalysis::kLowestAcceptedPitch;   // Hz
    static constexpr double kHighestAcceptedPitch = quillane::BlockAnalysis::kHighestAcceptedPitch; // Hz
    // Reference-pitch entry limits, hertz.
    static constexpr Float32 kLowestReferencePitch = quillane::TunerParameters::kLowestReferencePitch;
    static constexpr double kHighestReferencePitch = quillane::TunerParameters::kHighestReferencePitch;

    // ---- Period estimator ---------------------------------------------------------------------------------

    // The frequency in hertz of one block of mono 32-bit samples at mSampleRate, or 0 for no pitch.
    Float32 detectPitch(NSData* block);
    // The same scan at a given sample rate; it needs no view.
    static Float32 detectPitch(NSData* block, Float32 sampleRate);
    // The period in samples from `count` intervals (sorted in place), or 0. `length` is the block length.
    static Float32 averageDiffs(UInt32* intervals, UInt32 count, UInt32 length);

    // ---- Displays -----------------------------------------------------------------------------------------
    void setLevelMeter();
    void setTuningMeter(Float32 deviation); // semitones
    static NSString* plusMinusValueString(SInt32 value);
    void updateTunerUI();
    // The outlets of the readout: the note, the meter with its centre LED, the three pitches.
    void showReadout(const quillane::TuningReadout& readout);
    static NSString* plusMinusFloatString(Float32 value);
    void updateTonicMenu();
    void updateTransposeText();
    void setupTemperaments();

    // The numeric methods above for callers that send them by name (the argument travels as an NSNumber).
    void setTuningMeterNumber(NSNumber* deviation);
    NSString* plusMinusValueStringNumber(NSNumber* value);
    NSString* plusMinusFloatStringNumber(NSNumber* value);

    // The table of temperament `tuning` (1 = the first), or null when no such table was loaded.
    const Float32* temperamentTable(SInt32 tuning) const;

  protected:
    void dealloc() override;

  private:
    // Raises the failure through the assertion handler: logged, then NSInternalInconsistencyException.
    [[noreturn]] void reportFailure(SEL method, NSInteger line, const char* description);
    // Clears the block-callback registration on the bound unit.
    void unregisterBlocks();

    bool temperamentsSetUp_ = false;
    // The number of the first block queued since the view was bound to its present unit.
    std::uint64_t firstBlockOfBinding_ = 0;
};
