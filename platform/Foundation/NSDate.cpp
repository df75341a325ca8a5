// SPDX-License-Identifier: MIT
// The wall clock with a replaceable source. [any-thread] to read; set the source before others read.
#include "Foundation/NSDate.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

QL_CLASS(NSDate, NSObject)

namespace {

// 2001-01-01 00:00:00 UTC in Unix time.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

using Source = std::function<NSTimeInterval()>;

// A replaced source is published through an atomic pointer and kept until the process ends: a reader on
// another thread may still be calling the old one. Sources are replaced a handful of times per process.
std::atomic<const Source*> gSource{nullptr};

const Source* keep(Source source) {
    static std::mutex lock;
    static auto* all = new std::vector<std::unique_ptr<Source>>;
    std::lock_guard guard(lock);
    all->push_back(std::make_unique<Source>(std::move(source)));
    return all->back().get();
}

} // namespace

NSTimeInterval NSDate::timeIntervalSinceReferenceDate() {
    if (const auto* source = gSource.load(std::memory_order_acquire)) return (*source)();
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(sinceEpoch) * 1e-9 - kReferenceDateUnixSeconds;
}

void NSDate::setClockSource(std::function<NSTimeInterval()> source) {
    gSource.store(source ? keep(std::move(source)) : nullptr, std::memory_order_release);
}
