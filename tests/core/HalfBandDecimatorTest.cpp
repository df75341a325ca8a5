// SPDX-License-Identifier: MIT
// The half-band decimator against the filter written out one output at a time: the same bits for the sharp
// and the wide filter, whatever the lengths of the calls. One thread.
#include "core/HalfBandDecimator.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quillane::HalfBandDecimator;

struct Case {
    const char* label;
    bool sharp;
    std::vector<std::uint32_t> calls; // the lengths of the calls, repeated over the stream
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.label;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.label;
}

class HalfBandDecimatorStream : public ::testing::TestWithParam<Case> {};

// The stream through `calls`, outputs concatenated.
std::vector<float> decimate(bool sharp, const std::vector<std::uint32_t>& calls,
                            const std::vector<float>& in) {
    HalfBandDecimator stage;
    stage.prepare(4096, sharp);
    std::vector<float> out, part(4096 / 2 + 1);
    for (std::size_t at = 0, k = 0; at < in.size(); ++k) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(calls[k % calls.size()], in.size() - at));
        const std::uint32_t got = stage.process(in.data() + at, n, part.data());
        out.insert(out.end(), part.begin(), part.begin() + got);
        at += n;
    }
    return out;
}

// Output m is centred on input 2m - (2h - 1) and adds the centre first, then the tap pairs outwards; the taps
// are read off the response to an impulse (products with 1 and sums with 0 are exact).
TEST_P(HalfBandDecimatorStream, GivesTheBitsOfTheFilterWrittenOutOneOutputAtATime) {
    const Case& c = GetParam();
    const std::uint32_t h = c.sharp ? HalfBandDecimator::kSharpHalfTaps : HalfBandDecimator::kWideHalfTaps;
    std::vector<float> impulse(256, 0.0f);
    impulse[41] = 1.0f;
    const float centre = decimate(c.sharp, {256}, impulse)[20 + h];
    impulse[41] = 0.0f;
    impulse[40] = 1.0f;
    const std::vector<float> odd = decimate(c.sharp, {256}, impulse);
    ASSERT_GT(centre, 0.4f);
    ASSERT_LT(centre, 0.6f);

    std::vector<float> in(9001);
    quillane::test::Noise(777, 0.8f).fill(in.data(), in.size());
    const std::vector<float> out = decimate(c.sharp, c.calls, in);
    ASSERT_EQ(out.size(), (in.size() + 1) / 2);
    const auto at = [&](std::int64_t i) { return i >= 0 && i < std::int64_t(in.size()) ? in[i] : 0.0f; };
    for (std::size_t m = 0; m < out.size(); ++m) {
        const std::int64_t middle = 2 * std::int64_t(m) - (2 * h - 1);
        float expected = centre * at(middle);
        for (std::uint32_t k = 0; k < h; ++k)
            expected += odd[20 + h + k] * (at(middle - 1 - 2 * k) + at(middle + 1 + 2 * k));
        ASSERT_EQ(out[m], expected) << "output " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, HalfBandDecimatorStream,
                         ::testing::Values(Case{"Sharp_Whole", true, {4096}}, Case{"Sharp_One", true, {1}},
                                           Case{"Sharp_Odd", true, {7, 3, 1001, 1, 64}},
                                           Case{"Wide_Whole", false, {4096}}, Case{"Wide_One", false, {1}},
                                           Case{"Wide_Odd", false, {5, 2405, 9, 2}}),
                         caseName);

} // namespace
