// SPDX-License-Identifier: MIT
// The plug-in's outputs follow the editor view's display cycle event by event: the plug-in (made as its
// entry point makes it, the bundle's temperaments) and a real view bound to a real unit hear the same blocks
// at the same times and the same parameter sets, and after each the outputs read what the view shows: the
// held frequency, the note and whether the centre LED is lit. The corners: a parameter set whose readout
// names no note leaves the LED as it was; a set to a value that reads as the same whole number shows the
// readout anew and lights it; before the first block the outputs read "locked" 0. And port values that are
// no whole number in their range (fractions, not-a-number, beyond the ends) read as the view shows them once
// the editor has taken them as the plug-in does. Main thread only.
#include "CocoaUI/BoundViewFixture.h"
#include "lv2/plugin/QuillaneLv2Parameters.h"
#include "lv2/plugin/QuillaneLv2Plugin.h"
#include "support/UridMap.h"

#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quillane::test;
namespace lv2 = quillane::lv2;

constexpr double kRate = 44100.0;
constexpr std::uint32_t kBlock = 2405; // the unit's block at 44100 Hz

// What a step of a case does: one block, or one parameter set as a host makes it.
enum class Event { Pulses128, Pulses11, Silence, SetReference, SetTonic };
struct Step {
    Event event;
    float value = 0.0f; // of a parameter set
};

struct CycleCase {
    const char* label;
    std::vector<Step> steps;
};
void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.label;
}

// Pulses `period` samples apart: the estimator finds exactly that period (344.5 Hz, about F4, for 128;
// 4009.1 Hz, about B7, for 11).
std::vector<float> pulses(std::size_t period) {
    std::vector<float> s(kBlock, -1.0f);
    for (std::size_t i = period / 2; i < s.size(); i += period)
        s[i] = 1.0f;
    return s;
}

// The MIDI number of the note the view's fields name ("A", "♯"/"♭"/"", "4").
int midiOfView(const QuillaneCocoaUIView* v) {
    static const std::map<std::string, int> kLetters{{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                     {"G", 7}, {"A", 9}, {"B", 11}};
    const std::string accidental = text(v->uiAccidentalText);
    int pc = kLetters.at(text(v->uiNoteText));
    if (accidental == "\u266F") ++pc;
    if (accidental == "\u266D") --pc;
    return 12 * (std::stoi(text(v->uiOctaveText)) + 1) + pc;
}

// An output port's value.
float output(const float* control, lv2::ControlPort p) {
    return control[p];
}

class Lv2ViewCycle : public BoundViewFixture, public testing::WithParamInterface<CycleCase> {};

TEST_P(Lv2ViewCycle, OutputsReadWhatTheViewShows) {
    UridMap map;
    std::string error;
    auto plugin = QuillaneLv2Plugin::create(1, kRate, kBlock, map.map(), QUILLANE_LV2_BUNDLE, error);
    ASSERT_TRUE(plugin) << error;
    std::vector<float> in(kBlock), out(kBlock);
    float control[lv2::kNotify] = {440.0f, 0.0f, 0.0f, 0.0f};
    plugin->connectPort(0, in.data());
    plugin->connectPort(1, out.data());
    for (std::uint32_t p = 0; p < lv2::kNotify; ++p)
        plugin->connectPort(lv2::portIndex(1, lv2::ControlPort(p)), &control[p]);
    plugin->activate();
    plugin->run(0); // the parameters in force, no audio yet

    // Before any block: the readout of the initial 440 Hz, but no live reading yet (the view lights its
    // centre LED when it is bound).
    EXPECT_EQ(output(control, lv2::kNote), float(midiOfView(view.get())));
    EXPECT_EQ(output(control, lv2::kFrequency), view->mFrequency);
    EXPECT_EQ(output(control, lv2::kLocked), 0.0f);

    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.event == Event::SetReference || step.event == Event::SetTonic) {
            const bool reference = step.event == Event::SetReference;
            control[reference ? lv2::kReference : lv2::kTonic] = step.value;
            plugin->run(0);
            // The notification the view's listener gets for the host's set.
            const AudioUnitParameter p = record(reference ? kParam_ReferencePitch : kParam_Tonic);
            view->_parameterListener(nullptr, &p, step.value);
        } else {
            // Into the buffer the input port points at.
            const std::vector<float> block = step.event == Event::Pulses128 ? pulses(128)
                                             : step.event == Event::Pulses11
                                                 ? pulses(11)
                                                 : std::vector<float>(kBlock, 0.0f);
            std::copy(block.begin(), block.end(), in.begin());
            plugin->run(kBlock);
            frames += kBlock;
            // The plug-in's clock: the media time of the block's last frame.
            blockAt(double(frames) / kRate, blockOf(block));
        }
        EXPECT_EQ(output(control, lv2::kFrequency), view->mFrequency);
        EXPECT_EQ(output(control, lv2::kNote), float(midiOfView(view.get())));
        const bool lit = imageName(view.get(), view->mNatural) != "gray28x28";
        EXPECT_EQ(output(control, lv2::kLocked) != 0.0f, lit);
    }
}

// Five silent blocks take more than the pitch's timeout of 0.2 s: the centre LED is dark after them.
const std::vector<Step> kDarkAfterF4 = {{Event::Pulses128}, {Event::Silence}, {Event::Silence},
                                        {Event::Silence},   {Event::Silence}, {Event::Silence}};

std::vector<Step> darkAfterF4Then(std::vector<Step> then) {
    std::vector<Step> steps = kDarkAfterF4;
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Corners, Lv2ViewCycle,
    testing::Values(
        // B7 under A440; under A349 its nearest note lies above C8 and no note is named: the LED stays dark,
        // and lights again with a reference that names one.
        CycleCase{"ASetNamingNoNoteLeavesTheLed",
                  {{Event::Pulses11},
                   {Event::Silence},
                   {Event::Silence},
                   {Event::Silence},
                   {Event::Silence},
                   {Event::Silence},
                   {Event::SetReference, 349.0f},
                   {Event::Silence},
                   {Event::SetReference, 440.0f}}},
        // Tonic 0.4 reads as tonic 0, the value in force: the readout is shown anew and the LED lights.
        CycleCase{"ASetToTheSameWholeValueShowsAnew", darkAfterF4Then({{Event::SetTonic, 0.4f}})},
        CycleCase{"ALitReadingFromTheFirstBlock", {{Event::Pulses128}, {Event::Pulses128}}}),
    [](const auto& p) { return std::string(p.param.label); });

// A host's value on the four parameter ports that is no whole number in the port's range: the editor takes it
// as the plug-in does (lv2/QuillaneLv2Parameters.h, the rule the editor process applies to what the user
// interface forwards) and its view reads it, so after a block the outputs read what the view shows. A
// plug-in that rounded read tonic 2.6 as 3 where the view shows 2.
struct PortValueCase {
    const char* label;
    float reference, temperament, tonic, transposition;
};
void PrintTo(const PortValueCase& c, std::ostream* os) {
    *os << c.label;
}

class Lv2ViewPortValues : public BoundViewFixture, public testing::WithParamInterface<PortValueCase> {};

TEST_P(Lv2ViewPortValues, ReadAsTheViewShowsThem) {
    const PortValueCase& c = GetParam();
    UridMap map;
    std::string error;
    auto plugin = QuillaneLv2Plugin::create(1, kRate, kBlock, map.map(), QUILLANE_LV2_BUNDLE, error);
    ASSERT_TRUE(plugin) << error;
    std::vector<float> in = pulses(128), out(kBlock);
    float control[lv2::kNotify] = {c.reference, c.temperament, c.tonic, c.transposition};
    plugin->connectPort(0, in.data());
    plugin->connectPort(1, out.data());
    for (std::uint32_t p = 0; p < lv2::kNotify; ++p)
        plugin->connectPort(lv2::portIndex(1, lv2::ControlPort(p)), &control[p]);
    plugin->activate();
    plugin->run(kBlock);

    // The editor: the port rule with the view's own table, then the listener, parameter by parameter.
    for (AudioUnitParameterID id = 0; id < kTunerParameterCount; ++id) {
        const float value =
            lv2::parameterFromPort(control[id], lv2::portRange(id, std::size_t(view->mTemperamentCount)));
        const AudioUnitParameter p = record(id);
        view->_parameterListener(nullptr, &p, value);
    }
    blockAt(double(kBlock) / kRate, blockOf(in));

    EXPECT_EQ(output(control, lv2::kFrequency), view->mFrequency);
    EXPECT_EQ(output(control, lv2::kNote), float(midiOfView(view.get())));
    char ideal[32];
    std::snprintf(ideal, sizeof ideal, "%.1fHz", double(output(control, lv2::kIdeal)));
    EXPECT_EQ(ideal, text(view->uiIdealPitchText));
    const bool lit = imageName(view.get(), view->mNatural) != "gray28x28";
    EXPECT_EQ(output(control, lv2::kLocked) != 0.0f, lit);
}

// The tone (F4 a little flat) sits elsewhere in Werckmeister III (the 22nd temperament) on each tonic, and
// in Vallotti (the 21st).
const float kNaN = std::numeric_limits<float>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Values, Lv2ViewPortValues,
    testing::Values(PortValueCase{"TonicTwoPointSix", 440.0f, 22.0f, 2.6f, 0.0f},
                    PortValueCase{"TemperamentFraction", 440.0f, 21.7f, 2.0f, 0.0f},
                    PortValueCase{"TranspositionBelowZero", 440.0f, 0.0f, 0.0f, -2.6f},
                    PortValueCase{"TranspositionJustUnderThree", 440.0f, 0.0f, 0.0f, 2.9999998f},
                    PortValueCase{"TonicNotANumber", 440.0f, 22.0f, kNaN, 0.0f},
                    PortValueCase{"TonicBeyondTheRange", 440.0f, 22.0f, 14.0f, 0.0f},
                    PortValueCase{"TemperamentBeyondTheTable", 440.0f, 31.0f, 2.0f, 0.0f},
                    PortValueCase{"TranspositionBeyondTheRange", 440.0f, 0.0f, 0.0f, -30.0f},
                    PortValueCase{"ReferenceNotANumber", kNaN, 0.0f, 0.0f, 0.0f},
                    PortValueCase{"ReferenceAboveTheRange", 600.0f, 0.0f, 0.0f, 0.0f}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
