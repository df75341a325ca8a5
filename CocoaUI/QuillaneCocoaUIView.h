// SPDX-License-Identifier: MIT
// The tuner's editor view: every piece of editor state, the period estimator, the meters, the readout and the
// temperament tables. [main-thread] for everything, like the AppKit views it is made of.
#pragma once

#include "AppKit/AppKit.h"
#include "AudioToolbox/AudioToolbox.h"
#include "AudioUnit/AudioUnit.h"

#include <cstdint>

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
    bool temperamentsSetUp_ = false;
};
