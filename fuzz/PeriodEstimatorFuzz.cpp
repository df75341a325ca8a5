// SPDX-License-Identifier: MIT
// Fuzz target: the tuner core's period estimator on any block of samples at any rate, checked against the
// scan written one sample at a time (the estimator takes four at a time where that changes nothing), and the
// whole analysis step on the same block. The core alone. libFuzzer's one thread.
#include "FuzzSupport.h"

#include "core/BlockAnalysis.h"
#include "core/PeriodEstimator.h"
#include "support/PeriodScanOneByOne.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using quillane::PeriodEstimator;
using quillane::test::scanOneByOne;

bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const float rate = input.ConsumeBool() ? input.ConsumeFloatingPointInRange<float>(8000.0f, 192000.0f)
                                           : input.ConsumeFloatingPoint<float>();
    const std::size_t offset = input.ConsumeIntegralInRange<std::size_t>(0, 3);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    std::vector<float> block(bytes.size() / 4);
    if (!block.empty()) std::memcpy(block.data(), bytes.data(), block.size() * 4);

    const float f =
        PeriodEstimator::detectPitch(block.data(), static_cast<std::uint32_t>(block.size()), rate);
    const float reference = scanOneByOne(block, rate);
    FUZZ_CHECK(same(f, reference), "estimate %a, one sample at a time %a", static_cast<double>(f),
               static_cast<double>(reference));
    // Unaligned samples read the same.
    std::vector<unsigned char> shifted(block.size() * 4 + offset);
    if (!block.empty()) std::memcpy(shifted.data() + offset, block.data(), block.size() * 4);
    float unaligned;
    {
        const auto* samples = reinterpret_cast<const float*>(shifted.data() + offset);
        unaligned = PeriodEstimator::detectPitch(samples, static_cast<std::uint32_t>(block.size()), rate);
    }
    FUZZ_CHECK(same(f, unaligned), "estimate %a, unaligned %a", static_cast<double>(f),
               static_cast<double>(unaligned));

    quillane::BlockAnalysis analysis;
    const auto step = analysis.analyse(block.data(), static_cast<std::uint32_t>(block.size()), rate, 1.0);
    FUZZ_CHECK(same(step.estimate, f), "the step estimates %a", static_cast<double>(step.estimate));
    FUZZ_CHECK(step.accepted == quillane::BlockAnalysis::accepts(f), "acceptance of %a",
               static_cast<double>(f));
    FUZZ_CHECK(step.level >= 0 && step.level <= 186, "level %d", step.level);
    return 0;
}
