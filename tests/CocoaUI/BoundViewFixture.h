// SPDX-License-Identifier: MIT
// A tuner view with its controls, bound to a real tuner unit, on a clock the test sets. The five controls
// send their actions to the view as the layout connects them, and the stepper and the reference field are set
// up as the layout sets them. Main thread only.
#pragma once

#include "TunerUnitHost.h"
#include "ViewFixture.h"

#include <cmath>
#include <vector>

namespace quillane::test {

// A block of mono samples as the dispatcher makes it.
inline NSData* blockOf(const std::vector<float>& samples) {
    return NSData::dataWithBytes(samples.data(), samples.size() * sizeof(float));
}

// A block whose largest magnitude is `peak` and which has no pitch.
inline NSData* blockWithPeak(float peak, std::size_t frames = 2405) {
    std::vector<float> s(frames, 0.0f);
    s[frames / 2] = peak;
    return blockOf(s);
}

// A peak in the middle of the level step `level` (96 = full scale).
inline float peakForLevel(int level) {
    return static_cast<float>(std::pow(10.0, (level - 96 + 0.5) / 20.0));
}

// Pulses 128 samples apart, one period short of filling `periods` periods: the estimator finds a period of
// exactly 128 samples, so the estimate is the sample rate / 128 with no rounding.
inline NSData* pulsesOf128(int periods = 10) {
    std::vector<float> s(static_cast<std::size_t>(periods) * 128, -1.0f);
    for (std::size_t i = 64; i < s.size(); i += 128)
        s[i] = 1.0f;
    return blockOf(s);
}

class BoundViewFixture : public ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_NE(unit.get(), nullptr) << "the unit bundle could not be opened";
        NSBeepSetHandler([this] { ++beeps; });
        QuillaneCocoaUIView* v = view.get();
        v->uiReferencePitchText->setEditable(true);
        v->uiReferencePitchText->setNumberFormat("%.1f");
        v->uiReferencePitchStepper->setMinValue(349.0);
        v->uiReferencePitchStepper->setMaxValue(499.9);
        v->uiReferencePitchStepper->setIncrement(1.0);
        connect(v->uiReferencePitchStepper, "iaReferencePitchUpDown:");
        connect(v->uiReferencePitchText, "iaReferencePitchChanged:");
        connect(v->uiTuningPopUpButton, "iaTuningChanged:");
        connect(v->mTonicPopUpButton, "iaTonicChanged:");
        connect(v->mTransposePopUpButton, "iaTransposeChanged:");
        for (int i = -11; i <= 11; ++i)
            v->mTransposePopUpButton->addItemWithTitle(NSString::stringWithFormat("%+d", i));
        if (bindAtSetUp()) bind();
    }

    void TearDown() override {
        NSBeepSetHandler(nullptr);
        ViewFixture::TearDown();
    }

    virtual bool bindAtSetUp() const { return true; }

  public:
    // Binds the view and lets the notifications of the binding arrive.
    void bind() {
        view->setAU(unit.get());
        settle();
    }

    // Lets every pending parameter notification arrive: the clock moves past the listener's interval and
    // the main run loop turns in the default mode.
    void settle() {
        clock.advance(1.0);
        runMainLoop();
    }

    // One block as the unit delivers it, at clock time t.
    void blockAt(double t, NSData* block) {
        clock.set(t);
        view->QLNACallback(block);
    }

    // The unit's parameter record i, as the view and hosts name it.
    AudioUnitParameter record(AudioUnitParameterID id) const {
        return {unit.get(), id, kAudioUnitScope_Global, 0};
    }

    TestClock clock;
    TunerInstance unit;
    int beeps = 0;

  private:
    void connect(NSControl* control, SEL action) {
        control->setTarget(view.get());
        control->setAction(action);
    }
};

} // namespace quillane::test
