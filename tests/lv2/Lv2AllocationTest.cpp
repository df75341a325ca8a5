// SPDX-License-Identifier: MIT
// The plug-in's run() allocates nothing from the first run after activate(), through a second activation,
// mono and stereo, at whatever lengths the host runs it (up to its announced maximum, beyond it, and without
// an announced one): not while passing audio through, not when blocks finish and go through the core and out
// of the block port, not when the parameters change under it, not when the host's transport starts, stops or
// jumps. [test-thread]
#include "lv2/plugin/QuillaneLv2Plugin.h"
#include "support/AllocationCounter.h"
#include "support/UridMap.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace lv2 = quillane::lv2;

struct RunCase {
    const char* label;
    std::uint32_t maxBlockLength;       // what the options feature announces; 0 for a host without it
    std::vector<std::uint32_t> lengths; // the host's run() lengths, over and over
};

class Lv2RunAllocations : public testing::TestWithParam<RunCase> {};

TEST_P(Lv2RunAllocations, NoneFromTheFirstRunAfterActivation) {
    const RunCase& c = GetParam();
    const std::uint32_t longest = *std::max_element(c.lengths.begin(), c.lengths.end());
    const std::uint64_t cycleFrames = std::accumulate(c.lengths.begin(), c.lengths.end(), std::uint64_t(0));
    // At least 200 runs, and frames enough for a few blocks between the transport's jumps.
    const std::uint64_t cycles =
        std::max<std::uint64_t>((200 + c.lengths.size() - 1) / c.lengths.size(), 8 * 2405 / cycleFrames + 1);
    for (std::uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels == 1 ? "mono" : "stereo");
        quillane::test::UridMap map;
        std::string error;
        auto plugin = QuillaneLv2Plugin::create(channels, 44100, c.maxBlockLength, map.map(),
                                                QUILLANE_LV2_BUNDLE, error);
        ASSERT_TRUE(plugin) << error;
        std::vector<float> in(2 * std::size_t(longest)), out(2 * std::size_t(longest));
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = 0.5f * std::sin(float(i) * 0.0627f); // about 440 Hz: blocks are accepted and read out
        float control[lv2::kControlPortCount] = {440.0f, 0.0f, 0.0f, 0.0f};
        std::vector<std::uint64_t> notify(lv2::kNotifyMinimumBytes / 8);
        for (std::uint32_t ch = 0; ch < channels; ++ch) {
            plugin->connectPort(ch, in.data() + ch * std::size_t(longest));
            plugin->connectPort(channels + ch, out.data() + ch * std::size_t(longest));
        }
        for (std::uint32_t p = 0; p < lv2::kNotify; ++p)
            plugin->connectPort(lv2::portIndex(channels, lv2::ControlPort(p)), &control[p]);
        plugin->connectPort(lv2::portIndex(channels, lv2::kNotify), notify.data());
        std::vector<std::uint64_t> transport(64);
        plugin->connectPort(lv2::portIndex(channels, lv2::kControl), transport.data());
        const auto urid = [&](const char* uri) { return map.map()->map(map.map()->handle, uri); };
        const LV2_URID position = urid(LV2_TIME__Position), speed = urid(LV2_TIME__speed),
                       frame = urid(LV2_TIME__frame), uiOpen = urid(lv2::kUiOpenUri),
                       uiClosed = urid(lv2::kUiClosedUri);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map.map());
        // The host's transport for one run: stopped or rolling at a frame, told at a frame of the run; before
        // it the user interface's message, when it sends one.
        const auto tell = [&](float rolling, std::uint32_t at, std::int64_t transportFrame, LV2_URID ui = 0) {
            lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(transport.data()),
                                      transport.size() * sizeof(std::uint64_t));
            LV2_Atom_Forge_Frame sequence, object;
            lv2_atom_forge_sequence_head(&forge, &sequence, 0);
            if (ui) {
                lv2_atom_forge_frame_time(&forge, 0);
                lv2_atom_forge_object(&forge, &object, 0, ui);
                lv2_atom_forge_pop(&forge, &object);
            }
            lv2_atom_forge_frame_time(&forge, at);
            lv2_atom_forge_object(&forge, &object, 0, position);
            lv2_atom_forge_key(&forge, speed);
            lv2_atom_forge_float(&forge, rolling);
            lv2_atom_forge_key(&forge, frame);
            lv2_atom_forge_long(&forge, transportFrame);
            lv2_atom_forge_pop(&forge, &object);
            lv2_atom_forge_pop(&forge, &sequence);
        };
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());

        for (const char* activation : {"first activation", "second activation"}) {
            SCOPED_TRACE(activation);
            tell(0.0f, 0, 0);
            plugin->activate();
            std::size_t allocations = 0;
            bool sentBlocks = false;
            std::int64_t transportFrame = 0;
            int r = 0;
            for (std::uint64_t cycle = 0; cycle < cycles; ++cycle)
                for (std::uint32_t n : c.lengths) {
                    seq->atom.size = lv2::kNotifyMinimumBytes - sizeof(LV2_Atom);
                    control[lv2::kTemperament] = float(r % 30);
                    control[lv2::kTonic] = float(r % 12);
                    control[lv2::kTransposition] = float(r % 23 - 11);
                    control[lv2::kReference] = 400.0f + float(r % 50);
                    // The transport rolls on; every few runs it stops, starts again or jumps back.
                    const std::uint32_t at = std::min(n, 100u);
                    if (r % 17 == 0) transportFrame = 0;
                    // The user interface renews its opening every few runs, and closes and opens again.
                    tell(r % 30 == 10 ? 0.0f : 1.0f, at, transportFrame + at,
                         r % 41 == 40 ? uiClosed
                         : r % 5 == 0 ? uiOpen
                                      : 0);
                    transportFrame += n;
                    ++r;
                    quillane::test::AllocationCounter::Scope scope;
                    plugin->run(n);
                    allocations += scope.count();
                    sentBlocks = sentBlocks || seq->atom.size > sizeof(LV2_Atom_Sequence_Body);
                }
            EXPECT_EQ(allocations, 0u) << "over " << r << " runs";
            EXPECT_GT(control[lv2::kLevel], 0.0f) << "no block was analysed";
            EXPECT_TRUE(sentBlocks) << "no block reached the block port";
            const std::uint32_t last = c.lengths.back();
            for (std::uint32_t ch = 0; ch < channels && last; ++ch)
                EXPECT_EQ(out[ch * std::size_t(longest) + last - 1], in[ch * std::size_t(longest) + last - 1])
                    << "the last run passed its audio through";
        }
    }
}

// A host's cycles: one length all along, a short one after a long one, one frame then the longest the host
// announced, runs beyond the announced longest (the plug-in renders them in slices of that length), a host
// that announces nothing (the plug-in prepares for 8192 frames, and slices beyond), and the mixed cycles of a
// host at automation events, loop points and the short end of a bounce.
INSTANTIATE_TEST_SUITE_P(Lv2, Lv2RunAllocations,
                         testing::Values(RunCase{"SteadyHostLength", 1024, {1024}},
                                         RunCase{"ShortAfterLong", 1024, {1024, 682}},
                                         RunCase{"OneFrameThenTheMaximum", 8192, {1024, 1, 8192}},
                                         RunCase{"BeyondTheAnnouncedMaximum", 1024, {1024, 1, 8192}},
                                         RunCase{"NoOptionsFeature", 0, {8192, 300, 724, 1, 4096}},
                                         RunCase{"NoOptionsFeatureBeyondTheDefault", 0, {1024, 20000, 1}},
                                         RunCase{"MixedHostCycles",
                                                 4096,
                                                 {1024, 300, 724, 512, 512, 1000, 24, 1, 17, 4096, 64, 0}}),
                         [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.label); });

} // namespace
