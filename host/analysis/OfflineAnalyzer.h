// SPDX-License-Identifier: MIT
// quillane analyze's engine: the unit opened on the file's rate and channel count and rendered on the
// calling thread (in calls of --frames-per-call frames, else of the most a call may hold), its blocks
// analysed as they are delivered by the tuner core the view runs, with the media time of each block's end as
// the clock. No view, no run loop, no thread hand-off, no Qt. One analyzer per file; several may run at once
// on threads of their own. Everything on the thread that made it.
#pragma once

#include "driver/BlockSink.h"
#include "driver/UnitDriver.h"
#include "host/analysis/AnalysisRecord.h"
#include "host/engine/AudioBuffers.h"
#include "host/engine/AudioSource.h"
#include "host/engine/HostEngine.h"
#include "host/engine/HostOptions.h"

#include <exception>
#include <functional>
#include <memory>

class OfflineView; // the tuner core's state for one file

class OfflineAnalyzer : private BlockSink {
  public:
    // Frames decoded per read: the decoder's cost per call vanishes beside the work. The processing calls
    // fall as reads of this size make them (never across a multiple of it), whatever size the reads are.
    static constexpr UInt32 kReadFrames = 65536;
    // Samples of all channels held between the decoder and the unit: a file of many channels is read in
    // fewer frames at a time (one processing call's at least), so that memory follows the call size and
    // not channels x kReadFrames.
    static constexpr std::size_t kReadSamples = 2 * std::size_t(kReadFrames);

    // Opens the unit, restores the preset and applies the settings as a host makes them, loads the view's
    // temperaments from the view bundle the unit names, and initializes the unit. Throws HostError.
    OfflineAnalyzer(const HostOptions& options, AudioSource& source);
    ~OfflineAnalyzer() override;
    OfflineAnalyzer(const OfflineAnalyzer&) = delete;
    OfflineAnalyzer& operator=(const OfflineAnalyzer&) = delete;

    // Frames of the source rendered so far.
    using Progress = std::function<void(std::uint64_t frames)>;
    // Renders the source to its end; onRecord gets each block's record as the unit delivers it. A read fault
    // or a failing onRecord ends the run after the records before it, with that failure thrown.
    void run(const std::function<void(const AnalysisRecord&)>& onRecord, const Progress& progress = {});

    std::uint64_t blocks() const { return blocks_; }
    std::uint64_t frames() const { return frames_; } // in delivered blocks
    std::uint64_t framesRead() const { return framesRead_; }
    // Writes the unit's class info to --save-preset's file, if one was named.
    void savePresetIfAsked() const;

  private:
    // Each block as the unit delivers it, inside the render call.
    void takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame, double sampleRate) override;

    HostOptions options_;
    AudioSource& source_;
    UInt32 framesPerCall_;
    double sampleRate_;
    std::unique_ptr<HostEngine> engine_;
    std::unique_ptr<UnitDriver> driver_;
    std::unique_ptr<OfflineView> state_;
    UInt32 readFrames_; // the capacity of input_
    ChannelBuffers input_;
    std::vector<Float32*> inputChannels_;
    std::vector<Float32*> readAt_;    // where the next read goes in each channel
    std::vector<Float32*> callInput_; // where the current call's input starts in each channel
    std::uint64_t blocks_ = 0, frames_ = 0, framesRead_ = 0;
    const std::function<void(const AnalysisRecord&)>* onRecord_ = nullptr;
    AnalysisRecord record_;
    std::exception_ptr failure_; // what a delivery threw, raised once the render call has returned
};
