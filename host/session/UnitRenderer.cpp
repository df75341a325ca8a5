// SPDX-License-Identifier: MIT
// UnitRenderer: the unit's formats and life on the non-real-time threads, its render call on the audio
// thread. The front end keeps the two apart (the live session's gate, the capture stopped while listen
// prepares).
#include "host/session/UnitRenderer.h"

UnitRenderer::UnitRenderer(HostEngine& engine, std::function<void()> handed, bool wokenAfterCalls)
    : engine_(engine), driver_(engine) {
    const auto callback =
        engine_.property<TunerBlockCallback>(kTunerProperty_BlockCallback, kAudioUnitScope_Global);
    void* const context =
        engine_.property<void*>(kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global);
    if (callback == nullptr || context == nullptr) return;
    viewCallback_ = callback;
    viewContext_ = context;
    relay_.start(callback, context, std::move(handed), wokenAfterCalls);
    driver_.setSink(&relay_);
}

UnitRenderer::~UnitRenderer() {
    if (viewCallback_ == nullptr) return;
    try {
        driver_.setSink(nullptr);
        relay_.stop();
        engine_.setBlockCallback(viewCallback_, viewContext_);
    } catch (...) {
        // The unit refused the registration back: the view hears no more blocks, which it would not anyway.
    }
}

bool UnitRenderer::prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) {
    try {
        driver_.prepare(sampleRate, channels, maxFrames);
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

bool UnitRenderer::sampleRateChanged(double sampleRate, std::string* error) {
    return prepare(sampleRate, driver_.maxFrames(), driver_.channels(), error);
}

void UnitRenderer::render(float* const* buffers, uint32_t frames) {
    // A failure is kept by the driver and reported by the main thread; the buffers keep the input.
    driver_.render(buffers, buffers, frames);
}

void UnitRenderer::callsDone() {
    if (viewCallback_ != nullptr) relay_.wake();
}
