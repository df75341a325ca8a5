// SPDX-License-Identifier: MIT
// Capture from an input device of the sound server through libpulse, on an audio thread of its own: the
// stream takes the device's own rate, channel count and channel positions, so that input n is the n-th
// channel the server lists (up to its 32); the server hands every packet over as 32-bit float, which is
// reduced to the channel the tuner hears (one of them, or the mix of all) and handed to an InPlaceRenderer
// in calls of a fixed size. start() and stop() [main-thread]; the rest [any-thread].
#pragma once

#include "AudioUnit/CoreAudioTypes.h"
#include "host/engine/InPlaceRenderer.h"
#include "host/listen/InputDevices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class CaptureStream;

class AudioCapture {
  public:
    // How long the server has to start a stream it took: a server without its session manager takes
    // streams and never runs them.
    static constexpr int kStartSeconds = 3;
    // 20 ms of buffering between the server and us: with the analysis block, the sound still reaches the
    // display within a block and 20 ms, and the server wakes up for us half as often as for 10 ms (a source
    // with one low-latency reader runs at that reader's pace), which costs it less than a plain recorder
    // asking for 10 ms. ListenCpuBench records beside a recorder asking for the same.
    static constexpr std::uint64_t kFragmentUsec = 20000;

    // The renderer outlives the capture.
    AudioCapture(InPlaceRenderer& renderer, UInt32 framesPerCall);
    ~AudioCapture(); // stops
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // The format the device delivers natively: its rate and channel count, for preparing the renderer before
    // start(). Answers false with a one-line reason when the server lists no such device any more.
    static bool nativeFormat(const InputDevice& device, double* sampleRate, int* channels,
                             std::string* error);
    // Opens the device and waits (kStartSeconds at most, and no longer than Ctrl-C) for its first packet;
    // answers false with a one-line reason, or an empty one on Ctrl-C, leaving nothing open.
    bool start(const InputDevice& device, std::string* error);
    // Stops the stream and the audio thread; the renderer is not called any more when it returns.
    void stop();

    // 0: the mix of all channels; 1 ... channels(): that channel alone. Takes effect with the next packet.
    void setChannel(int channel) { channel_.store(channel, std::memory_order_relaxed); }
    int channel() const { return channel_.load(std::memory_order_relaxed); }

    // Set once when the stream reports an error (the device went, the server went); empty while none has.
    std::string failure() const;
    // Frames captured since start(), and the seconds since the last packet came (a stalled device).
    std::uint64_t frames() const { return frames_.load(std::memory_order_acquire); }
    double secondsSinceLastPacket() const;

  private:
    friend class CaptureStream;
    void fail(const std::string& message); // [audio-thread]

    InPlaceRenderer& renderer_;
    UInt32 framesPerCall_;
    std::unique_ptr<CaptureStream> stream_; // runs on thread_
    std::thread thread_;
    std::atomic<int> channel_{0};
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<std::int64_t> lastPacketNs_{0}; // steady clock
    std::atomic<bool> failed_{false};
    std::string failure_; // written once before failed_ is set
};
