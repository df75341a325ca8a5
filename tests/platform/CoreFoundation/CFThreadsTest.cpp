// SPDX-License-Identifier: MIT
// CoreFoundation under several threads at once: reference counts, the constant-string table and the bundle
// registry must each give one consistent answer. [test-thread] plus workers; run again under ThreadSanitizer.
#include "CFTestSupport.h"
#include "platform/CoreFoundation/BundleMaker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Runs the same work on several threads at once and checks afterwards that they agree. onThreads
// starts the threads and joins them before it returns, so the work may refer to the caller's
// locals and the checks after it need no locks.
constexpr int kThreads = 8;

template <class Work> void onThreads(Work work) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (auto& t : threads)
        t.join();
}

TEST(CFThreads, RetainAndReleaseKeepAnExactCount) {
    CFRef<CFStringRef> s = cfString("shared");
    onThreads([&](int) {
        // Eight threads make 160000 balanced pairs. A single lost update would leave a count other
        // than 1, or free the string early.
        for (int i = 0; i < 20000; ++i) {
            CFRetain(s.get());
            CFRelease(s.get());
        }
    });
    EXPECT_EQ(CFGetRetainCount(s.get()), 1);
}

TEST(CFThreads, OneBundleObjectPerFolderAndOneStringPerLiteral) {
    BundleMaker maker("Raced.component");
    maker.info(plistKey("CFBundleIdentifier", "com.quillane.test.raced"));
    const std::string path = maker.path().string();
    std::vector<CFBundleRef> bundles(kThreads);
    std::vector<CFStringRef> strings(kThreads);
    // Each thread writes only its own slot of the two vectors, which were sized beforehand, so
    // they need no lock.
    onThreads([&](int t) {
        CFRef<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()), true));
        bundles[t] = CFBundleCreate(nullptr, url.get());
        strings[t] = __CFStringMakeConstantString("raced literal");
        EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.quillane.test.raced")), bundles[t]);
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(bundles[t], bundles[0]);
        EXPECT_EQ(strings[t], strings[0]);
        // Every create handed out one reference, even where the pointers are the same, so each
        // slot is released once.
        CFRelease(bundles[t]);
    }
}

} // namespace
