// SPDX-License-Identifier: MIT
// The plug-in's run() allocates nothing once activated and run at the host's block length: not while
// passing audio through, not when blocks finish and go through the core and out of the block port, not when
// the parameters change under it, not when the host's transport starts, stops or jumps.
#include "lv2/QuillaneLv2Plugin.h"
#include "support/AllocationCounter.h"
#include "support/UridMap.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace lv2 = quillane::lv2;

TEST(Lv2Allocation, RunAllocatesNothingAfterActivation) {
    for (std::uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        quillane::test::UridMap map;
        std::string error;
        auto plugin = QuillaneLv2Plugin::create(channels, 44100, 1024, map.map(), QUILLANE_LV2_BUNDLE, error);
        ASSERT_TRUE(plugin) << error;
        constexpr std::uint32_t kFrames = 1024;
        std::vector<float> in(2 * kFrames), out(2 * kFrames);
        for (std::uint32_t i = 0; i < in.size(); ++i)
            in[i] = 0.5f * std::sin(float(i) * 0.0627f); // about 440 Hz: blocks are accepted and read out
        float control[lv2::kControlPortCount] = {440.0f, 0.0f, 0.0f, 0.0f};
        std::vector<std::uint64_t> notify(lv2::kNotifyMinimumBytes / 8);
        for (std::uint32_t c = 0; c < channels; ++c) {
            plugin->connectPort(c, in.data() + c * kFrames);
            plugin->connectPort(channels + c, out.data() + c * kFrames);
        }
        for (std::uint32_t p = 0; p < lv2::kNotify; ++p)
            plugin->connectPort(lv2::portIndex(channels, lv2::ControlPort(p)), &control[p]);
        plugin->connectPort(lv2::portIndex(channels, lv2::kNotify), notify.data());
        std::vector<std::uint64_t> transport(64);
        plugin->connectPort(lv2::portIndex(channels, lv2::kControl), transport.data());
        const auto urid = [&](const char* uri) { return map.map()->map(map.map()->handle, uri); };
        const LV2_URID position = urid(LV2_TIME__Position), speed = urid(LV2_TIME__speed),
                       frame = urid(LV2_TIME__frame);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map.map());
        // The host's transport for one run: stopped, rolling, or rolling from a jump, told mid-run.
        const auto tell = [&](float rolling, std::int64_t at) {
            lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(transport.data()),
                                      transport.size() * sizeof(std::uint64_t));
            LV2_Atom_Forge_Frame sequence, object;
            lv2_atom_forge_sequence_head(&forge, &sequence, 0);
            lv2_atom_forge_frame_time(&forge, 100);
            lv2_atom_forge_object(&forge, &object, 0, position);
            lv2_atom_forge_key(&forge, speed);
            lv2_atom_forge_float(&forge, rolling);
            lv2_atom_forge_key(&forge, frame);
            lv2_atom_forge_long(&forge, at);
            lv2_atom_forge_pop(&forge, &object);
            lv2_atom_forge_pop(&forge, &sequence);
        };
        tell(0.0f, 0);
        plugin->activate();
        // The unit sizes its mix for the host's block length on the first call of that length.
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
        seq->atom.size = lv2::kNotifyMinimumBytes - sizeof(LV2_Atom);
        plugin->run(kFrames);

        bool sentBlocks = false;
        quillane::test::AllocationCounter::Scope scope;
        for (int r = 0; r < 200; ++r) {
            seq->atom.size = lv2::kNotifyMinimumBytes - sizeof(LV2_Atom);
            control[lv2::kTemperament] = float(r % 30);
            control[lv2::kTonic] = float(r % 12);
            control[lv2::kTransposition] = float(r % 23 - 11);
            control[lv2::kReference] = 400.0f + float(r % 50);
            // Every few runs the transport stops, starts again or jumps back.
            tell(r % 30 == 10 ? 0.0f : 1.0f, r % 7 == 0 ? 0 : std::int64_t(r) * kFrames);
            plugin->run(kFrames);
            sentBlocks = sentBlocks || seq->atom.size > sizeof(LV2_Atom_Sequence_Body);
        }
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_GT(control[lv2::kLevel], 0.0f) << "no block was analysed";
        EXPECT_TRUE(sentBlocks) << "no block reached the block port";
    }
}

} // namespace
