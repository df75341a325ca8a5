// SPDX-License-Identifier: MIT
// A single-producer single-consumer ring of analysis blocks, its slots allocated once: the audio thread
// pushes (copying the samples into the next free slot), one non-real-time thread pops. A full ring, or a
// block longer than a slot, is dropped and counted: the producer never waits.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class BlockRing {
  public:
    // [any-thread, before use] slots blocks of up to slotFrames samples each.
    BlockRing(std::size_t slots, UInt32 slotFrames)
        : slots_(slots), slotFrames_(slotFrames),
          samples_(new Float32[slots * std::size_t(slotFrames)]()) /* zeroed: its pages are touched here */,
          headers_(new Header[slots]) {}

    // [producer] Copies the block into the ring; false, and counted, when it is full or the block too long.
    bool push(const Float32* samples, UInt32 frames, std::int64_t endFrame, double sampleRate) noexcept {
        const std::uint64_t write = write_.load(std::memory_order_relaxed);
        if (frames > slotFrames_ || write - read_.load(std::memory_order_acquire) >= slots_) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        const std::size_t slot = std::size_t(write % slots_);
        std::memcpy(samples_.get() + slot * slotFrames_, samples, frames * sizeof(Float32));
        headers_[slot] = Header{frames, endFrame, sampleRate};
        write_.store(write + 1, std::memory_order_release);
        return true;
    }

    // [consumer] Hands the oldest block to take(samples, frames, endFrame, sampleRate), then frees its slot;
    // false when the ring is empty.
    template <class Take> bool pop(Take&& take) {
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire)) return false;
        const std::size_t slot = std::size_t(read % slots_);
        const Header& h = headers_[slot];
        take(static_cast<const Float32*>(samples_.get() + slot * slotFrames_), h.frames, h.endFrame,
             h.sampleRate);
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

    // [any-thread] Blocks the producer could not place.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    std::size_t slots() const { return slots_; }
    UInt32 slotFrames() const { return slotFrames_; }

  private:
    struct Header {
        UInt32 frames = 0;
        std::int64_t endFrame = 0;
        double sampleRate = 0;
    };
    const std::size_t slots_;
    const UInt32 slotFrames_;
    std::unique_ptr<Float32[]> samples_;
    std::unique_ptr<Header[]> headers_;
    // Blocks pushed and popped so far; each written by one side only.
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> dropped_{0};
};
