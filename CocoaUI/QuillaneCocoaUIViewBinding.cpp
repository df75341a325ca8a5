// SPDX-License-Identifier: MIT
// The tuner view's parameter binding: the listener, the unit's values at binding, notifications into the
// view state and the controls, and the five control actions. [main-thread]
#include "CocoaUI/QuillaneCocoaUIView.h"

#include "unit/TunerUnitProperties.h"

#include "core/TunerParameters.h"

namespace {

// The source file the assertion handler names.
constexpr const char* kSourceFile = "CocoaUI/QuillaneCocoaUIView";

// The listener's shortest time between two notifications of one parameter: about 30 a second at most.
constexpr Float32 kNotificationInterval = 0.033f;

// The transposition pop-up lists -11 ... +11 semitones: concert pitch is this item.
constexpr SInt32 kConcertPitchItem = 11;

// A parameter value as an integer: its whole part, saturated, not-a-number as 0 (a host may send any float;
// the conversion itself must stay defined). The one rule every front end reads the unit's values by.
SInt32 truncatedValue(Float32 v) {
    return quillane::TunerParameters::wholePart(v);
}

} // namespace

void ParameterListenerDispatcher(void* inUserData, void* inObject, const AudioUnitParameter* inParameter,
                                 AudioUnitParameterValue inValue) {
    if (inUserData)
        static_cast<QuillaneCocoaUIView*>(inUserData)->_parameterListener(inObject, inParameter, inValue);
}

// ---- Parameter binding ------------------------------------------------------------------------------------

void QuillaneCocoaUIView::reportFailure(SEL method, NSInteger line, const char* description) {
    NSAssertionHandler::currentHandler()->handleFailureInMethod(method, this, NSSTR(kSourceFile), line, "%s",
                                                                description);
}

void QuillaneCocoaUIView::_addListeners() {
    // On this thread's run loop, default mode only.
    if (AUListenerCreate(&ParameterListenerDispatcher, this, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode,
                         kNotificationInterval, &mParameterListener) != noErr)
        reportFailure("_addListeners", __LINE__, "[QuillaneCocoaUIView _addListeners] AUListenerCreate()");
    // Registered with no object, so that changes the view sends with itself or a control as the sending
    //    object come back to it too.
    for (AudioUnitParameter& p : parameter) {
        p.mAudioUnit = mAU;
        if (AUListenerAddParameter(mParameterListener, nullptr, &p) != noErr)
            reportFailure("_addListeners", __LINE__,
                          "[QuillaneCocoaUIView _addListeners] AUListenerAddParameter()");
    }
}

void QuillaneCocoaUIView::_removeListeners() {
    if (!mParameterListener) return;
    // A failed removal is not reported: disposing of the listener below drops whatever connection is left,
    //    so no notification reaches the view afterwards either way.
    for (const AudioUnitParameter& p : parameter)
        AUListenerRemoveParameter(mParameterListener, nullptr, &p);
    if (AUListenerDispose(mParameterListener) != noErr)
        reportFailure("_removeListeners", __LINE__,
                      "[QuillaneCocoaUIView _removeListeners] AUListenerDispose()");
    mParameterListener = nullptr;
}

void QuillaneCocoaUIView::_synchronizeUIWithParameterValues() {
    // The unit's values reach the view only through its own listener: the view is the sending object, which
    // the sender exclusion does not match against its registrations with no object.
    for (const AudioUnitParameter& p : parameter) {
        // Read the value, write it back through the listener, and announce it.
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
        if (mTransposePopUpButton)
            mTransposePopUpButton->selectItemAtIndex(
                truncatedValue(inValue + static_cast<Float32>(kConcertPitchItem)));
        updateTransposeText();
        break;
    default:
        return; // not one of the four: nothing changes
    }
    updateTonicMenu();
    updateTunerUI();
}

void QuillaneCocoaUIView::iaReferencePitchUpDown(id sender) {
    // No range check: the stepper's limits decide which values it can produce.
    if (uiReferencePitchStepper) mReferencePitch = uiReferencePitchStepper->floatValue();
    // Displays first, then the unit.
    if (uiReferencePitchText) uiReferencePitchText->setFloatValue(mReferencePitch);
    updateTonicMenu();
    updateTunerUI();
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_ReferencePitch], mReferencePitch, 0) !=
        noErr)
        reportFailure("iaReferencePitchUpDown:", __LINE__, "[QuillaneCocoaUIView iaReferencePitchUpDown:]");
}

void QuillaneCocoaUIView::iaReferencePitchChanged(id sender) {
    // Text without a number reads as 0.
    Float32 v = uiReferencePitchText ? uiReferencePitchText->floatValue() : 0.0f;
    // The value already held: nothing at all.
    if (v == mReferencePitch) return;
    // Clamped with the alert; the bounds themselves pass silently. Not-a-number counts as too low.
    if (!(v >= kLowestReferencePitch)) {
        NSBeep();
        v = kLowestReferencePitch;
    } else if (static_cast<double>(v) > kHighestReferencePitch) {
        NSBeep();
        v = static_cast<Float32>(kHighestReferencePitch);
    }
    // A clamped entry is corrected in the field.
    mReferencePitch = v;
    if (uiReferencePitchText) uiReferencePitchText->setFloatValue(v);
    if (uiReferencePitchStepper) uiReferencePitchStepper->setFloatValue(v);
    updateTonicMenu();
    updateTunerUI();
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_ReferencePitch], mReferencePitch, 0) !=
        noErr)
        reportFailure("iaReferencePitchChanged:", __LINE__, "[QuillaneCocoaUIView iaReferencePitchChanged:]");
}

void QuillaneCocoaUIView::iaTuningChanged(id sender) {
    // Items 0 and 1 both stand for equal temperament; item k >= 2 is tuning k - 1.
    const SInt32 i =
        uiTuningPopUpButton ? static_cast<SInt32>(uiTuningPopUpButton->indexOfSelectedItem()) : 0;
    const SInt32 t = i > 0 ? i - 1 : i;
    mTuning = t;
    // The unit first, then the displays.
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_Tuning], static_cast<Float32>(t), 0) !=
        noErr)
        reportFailure("iaTuningChanged:", __LINE__, "[QuillaneCocoaUIView iaTuningChanged:]");
    updateTonicMenu();
    updateTunerUI();
}

void QuillaneCocoaUIView::iaTonicChanged(id sender) {
    const SInt32 i = mTonicPopUpButton ? static_cast<SInt32>(mTonicPopUpButton->indexOfSelectedItem()) : 0;
    mTonic = i;
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_Tonic], static_cast<Float32>(i), 0) !=
        noErr)
        reportFailure("iaTonicChanged:", __LINE__, "[QuillaneCocoaUIView iaTonicChanged:]");
    updateTonicMenu();
    updateTunerUI();
}

void QuillaneCocoaUIView::iaTransposeChanged(id sender) {
    const SInt32 i = mTransposePopUpButton ? static_cast<SInt32>(mTransposePopUpButton->indexOfSelectedItem())
                                           : kConcertPitchItem;
    mTranspose = i - kConcertPitchItem;
    if (AUParameterSet(mParameterListener, sender, &parameter[kParam_Transpose],
                       static_cast<Float32>(mTranspose), 0) != noErr)
        reportFailure("iaTransposeChanged:", __LINE__, "[QuillaneCocoaUIView iaTransposeChanged:]");
    updateTransposeText();
    updateTonicMenu();
    updateTunerUI();
}
