// SPDX-License-Identifier: MIT
// The host's unit as the live front ends render it (`live` on JACK's process thread, `listen` on the
// capture's audio thread): in place on the audio thread's buffers, through the unit driver. The view's block
// callback is taken over: its blocks leave the audio thread through a BlockRelay. Construction, prepare(),
// sampleRateChanged() and the destructor on non-real-time threads; render() on the audio thread.
#pragma once

#include "driver/UnitDriver.h"
#include "host/engine/HostEngine.h"
#include "host/engine/InPlaceRenderer.h"
#include "host/session/BlockRelay.h"

#include <cstdint>
#include <functional>
#include <string>

class UnitRenderer : public InPlaceRenderer {
  public:
    // The engine's unit is uninitialized; the first prepare() initializes it. When a view has registered
    // for the unit's blocks, the renderer takes the registration and relays the blocks to it; handed, when
    // given, is called on the relay's thread after it handed blocks on (BlockRelay::start). wokenAfterCalls:
    // the relay sleeps until callsDone() instead of looking every BlockRelay::kPollMs (an audio thread that
    // calls callsDone(), listen's capture).
    explicit UnitRenderer(HostEngine& engine, std::function<void()> handed = {},
                          bool wokenAfterCalls = false);
    ~UnitRenderer() override; // gives the view its registration back
    UnitRenderer(const UnitRenderer&) = delete;
    UnitRenderer& operator=(const UnitRenderer&) = delete;

    // Sets both stream formats (the rate, the channels, 32-bit float non-interleaved), the largest call and
    // the input, then initializes and resets the unit. The media clock runs on.
    bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) override;
    // One render call on the buffers themselves. No allocation, lock, wait or system call.
    void render(float* const* inPlaceBuffers, uint32_t frames) override;
    // Wakes the relay when the calls made a block.
    void callsDone() override;
    // Prepares again at the new rate with the same channels and largest call.
    bool sampleRateChanged(double sampleRate, std::string* error) override;
    // [non-real-time, never while rendering] The media clock starts again at 0.
    void restartClock() { driver_.restartClock(); }

    // [any-thread] The frames rendered so far over the current rate: the media time for the display.
    double seconds() const { return driver_.seconds(); }
    // [any-thread] The status of the first render call the unit failed, noErr while none has.
    OSStatus renderFailure() const { return driver_.firstFailure(); }
    // [any-thread] Whether the view's blocks are relayed, and how many were dropped on a full ring.
    bool relaysBlocks() const { return viewCallback_ != nullptr; }
    // [main-thread] Every relayed block also to `tap`, on the relay's thread (BlockRelay::setTap).
    void tapBlocks(BlockRelay::Tap tap) { relay_.setTap(std::move(tap)); }
    std::uint64_t droppedBlocks() const { return relay_.dropped(); }
    std::uint64_t relayedBlocks() const { return relay_.relayed(); }

  private:
    HostEngine& engine_;
    UnitDriver driver_;
    BlockRelay relay_;
    TunerBlockCallback viewCallback_ = nullptr;
    void* viewContext_ = nullptr;
};
