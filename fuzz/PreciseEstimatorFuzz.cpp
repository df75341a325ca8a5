// SPDX-License-Identifier: MIT
// Fuzz target: the tuner core's precise estimator prepared for any rate and longest block, fed any
// sequence of blocks of any samples: every answer is 0 or a finite pitch the rate can hold, the clarity a
// number, and a second estimator fed the same blocks, or the first after reset() fed them again, answers bit
// for bit the same. The core alone. libFuzzer's one thread.
#include "FuzzSupport.h"

#include "core/PreciseEstimator.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using quillane::PreciseEstimator;

bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const double rate = input.ConsumeBool() ? input.ConsumeFloatingPointInRange<double>(4000.0, 768000.0)
                                            : input.ConsumeFloatingPoint<double>();
    const auto longest = input.ConsumeIntegralInRange<std::uint32_t>(0, 8192);
    std::vector<std::uint32_t> lengths(input.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::uint32_t& n : lengths)
        n = input.ConsumeIntegralInRange<std::uint32_t>(0, 2 * std::max<std::uint32_t>(longest, 1));
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    std::vector<float> samples(bytes.size() / 4);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);

    // An estimator this large would make every run slow without covering anything new.
    if (std::isfinite(rate) && rate > 200000.0 && longest > 4096) return 0;
    PreciseEstimator first, second;
    first.prepare(rate, longest);
    second.prepare(rate, longest);
    std::vector<float> block;
    std::vector<float> answers;
    std::size_t at = 0;
    for (std::uint32_t n : lengths) {
        block.assign(n, 0.0f);
        for (std::uint32_t i = 0; i < n && !samples.empty(); ++i)
            block[i] = samples[(at + i) % samples.size()];
        at += n;
        const float f = first.estimate(n ? block.data() : nullptr, n);
        FUZZ_CHECK(f == 0.0f || (std::isfinite(f) && f > 0.0f && double(f) <= rate / 2.0),
                   "estimate %a at rate %a", double(f), rate);
        FUZZ_CHECK(std::isfinite(first.clarity()) && first.clarity() >= 0.0f, "clarity %a",
                   double(first.clarity()));
        const float g = second.estimate(n ? block.data() : nullptr, n);
        FUZZ_CHECK(same(f, g), "two estimators: %a and %a", double(f), double(g));
        answers.push_back(f);
    }
    first.reset();
    at = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const std::uint32_t n = lengths[k];
        block.assign(n, 0.0f);
        for (std::uint32_t i = 0; i < n && !samples.empty(); ++i)
            block[i] = samples[(at + i) % samples.size()];
        at += n;
        const float f = first.estimate(n ? block.data() : nullptr, n);
        FUZZ_CHECK(same(f, answers[k]), "after reset: %a, before %a", double(f), double(answers[k]));
    }
    return 0;
}
