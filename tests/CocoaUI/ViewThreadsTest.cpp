// SPDX-License-Identifier: MIT
// The view against a render thread that renders a real unit as fast as it can: every block reaches the view,
// in order; and views made, bound, rebound and destroyed meanwhile never receive a block after their end.
// Run under ThreadSanitizer as well. The test's main thread is the main thread; one render thread.
#include "TunerUnitHost.h"
#include "ViewFixture.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace quillane::test;

// Records the first sample and the length of every block the run loop hands it, by the selector the
// dispatcher's messages are sent by, then lets the view handle the block as usual. [main-thread]
class RecordingView : public QuillaneCocoaUIView {
    QL_DECLARE_CLASS(RecordingView)

  public:
    void record(NSData* block) {
        if (destroyedViews().count(this)) ++blocksToDestroyedViews();
        const float* s = static_cast<const float*>(block->bytes());
        firsts.push_back(block->length() >= 4 ? s[0] : -1.0f);
        lengths.push_back(static_cast<UInt32>(block->length() / 4));
        QLNACallback(block);
    }
    static std::set<const void*>& destroyedViews() {
        static std::set<const void*> views;
        return views;
    }
    static int& blocksToDestroyedViews() {
        static int count = 0;
        return count;
    }
    static std::size_t& destroyedCount() {
        static std::size_t count = 0;
        return count;
    }
    std::vector<float> firsts;
    std::vector<UInt32> lengths;

  protected:
    void dealloc() override {
        destroyedViews().insert(this);
        ++destroyedCount();
        QuillaneCocoaUIView::dealloc();
    }
};

} // namespace

QL_CLASS(RecordingView, QuillaneCocoaUIView, ql::method("QLNACallback:", &RecordingView::record))

namespace {

NSRef<RecordingView> makeRecordingView() {
    auto v = NSRef<RecordingView>::adopt(static_cast<RecordingView*>(RecordingView::class_()->alloc()));
    v->initWithFrame(NSMakeRect(0, 0, 400, 300));
    // Storage a destroyed view gave back after its grace may serve a new view: that address is live again.
    RecordingView::destroyedViews().erase(v.get());
    return v;
}

class ViewThreads : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        quillane::test::qtOffscreenApplication();
        NSApplication::sharedApplication();
    }
    void SetUp() override {
        useMainBundle(builtViewBundle());
        NSLogSetSink([](const std::string&) {}); // the temperaments' complaints are not the subject here
    }
    void TearDown() override { NSLogSetSink(nullptr); }

    NSAutoreleasePool pool_;
};

constexpr UInt32 kBlockFrames = 2405; // at 44100 Hz
constexpr UInt32 kFramesPerCall = 512;

TEST_F(ViewThreads, EveryBlockArrivesInOrderWhileTheRenderThreadRunsFlatOut) {
    TunerInstance unit;
    // The input counts frames, so a block's first sample is its first frame number (exact up to 2^24).
    ASSERT_EQ(unit.prepare(44100.0, 1, [](UInt64 n) { return static_cast<Float32>(n); }), noErr);
    NSRef<RecordingView> view = makeRecordingView();
    view->setAU(unit.get());

    constexpr std::size_t kBlocks = 400;
    std::atomic<bool> failed{false};
    std::thread render([&] {
        while (unit.framesRendered() < UInt64(kBlocks) * kBlockFrames)
            if (unit.render(kFramesPerCall) != noErr) failed = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (view->firsts.size() < kBlocks && std::chrono::steady_clock::now() < deadline)
        runMainLoop();
    render.join();
    runMainLoop();
    EXPECT_FALSE(failed);
    ASSERT_EQ(view->firsts.size(), kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(view->firsts[i], static_cast<float>(i * kBlockFrames)) << "block " << i;
        ASSERT_EQ(view->lengths[i], kBlockFrames) << "block " << i;
    }
    EXPECT_GT(view->mPeak, 96); // the frame numbers are far above full scale
}

TEST_F(ViewThreads, ViewsComeAndGoWhileBlocksPourIn) {
    TunerInstance units[2];
    for (TunerInstance& u : units)
        ASSERT_EQ(
            u.prepare(44100.0, 2, [](UInt64 n) { return 0.5f * static_cast<Float32>((n / 50) % 2) - 0.25f; }),
            noErr);
    // The render thread renders both units without pause, but keeps no more than a few dozen blocks ahead of
    // the main thread's turns, so that the queue stays bounded.
    std::atomic<bool> stop{false}, failed{false};
    std::atomic<UInt64> turns{0};
    std::thread render([&] {
        while (!stop.load()) {
            const UInt64 blocks = units[0].framesRendered() / kBlockFrames;
            if (blocks > 32 * (turns.load() + 1)) {
                std::this_thread::yield();
                continue;
            }
            for (TunerInstance& u : units)
                if (u.render(kFramesPerCall) != noErr) failed = true;
        }
    });
    auto turn = [&] {
        runMainLoop();
        turns.fetch_add(1);
    };

    std::size_t delivered = 0;
    const int kViews = 300;
    const std::size_t destroyedBefore = RecordingView::destroyedCount();
    for (int i = 0; i < kViews; ++i) {
        NSAutoreleasePool inner;
        NSRef<RecordingView> view = makeRecordingView();
        view->setAU(units[i % 2].get());
        // Until the first block has come (however slow this build renders), then a few turns more.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (view->firsts.empty() && std::chrono::steady_clock::now() < giveUp)
            turn();
        for (int t = 0; t < 3; ++t)
            turn();
        if (i % 3 == 0) { // rebound to the other unit for a while
            view->setAU(units[(i + 1) % 2].get());
            for (int t = 0; t < 3; ++t)
                turn();
        }
        delivered += view->firsts.size();
        view = {}; // destroyed while blocks for it may be on their way
        turn();
    }
    stop = true;
    render.join();
    for (int t = 0; t < 3; ++t)
        runMainLoop(); // whatever was still queued for the destroyed views
    EXPECT_FALSE(failed);
    EXPECT_EQ(RecordingView::blocksToDestroyedViews(), 0);
    EXPECT_EQ(RecordingView::destroyedCount() - destroyedBefore, std::size_t(kViews));
    EXPECT_GE(delivered, std::size_t(kViews)); // every view received blocks while it lived
    for (TunerInstance& u : units)
        EXPECT_EQ(u.registration(kTunerProperty_BlockCallbackContext), nullptr);
}

} // namespace
