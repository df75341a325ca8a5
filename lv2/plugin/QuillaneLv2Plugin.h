// SPDX-License-Identifier: MIT
// QuillaneLv2Plugin: one instance of the tuner's LV2 plug-in. It hosts the tuner unit itself (TunerUnit,
// opened directly as our tests and tools do) and renders every run() through the unit's own render path, so
// that the pass-through, the mono mix and the block capture are the unit's code. Each block the unit
// delivers is analysed by the tuner core with the media time as its clock, and its readings go to the
// output ports; the block itself goes to the atom port when a host connects it, each behind the sample rate
// it came at (the editor renders it at that rate), while a user interface says it is open
// (QuillaneLv2Ports.h: kUiOpenUri). When the host's transport starts rolling or relocates (a time:Position on
// the control port), the analysis starts over there, as at activation, so that one stretch of a session reads
// the same however long the plug-in ran before it. instantiate, activate, deactivate and the destructor on a
// host thread; run() on the audio thread, without allocation, lock or system call.
#pragma once

#include "driver/BlockSink.h"
#include "driver/UnitDriver.h"
#include "lv2/plugin/QuillaneLv2Outputs.h"
#include "lv2/plugin/QuillaneLv2Ports.h"
#include "lv2/plugin/QuillaneLv2Unit.h"
#include "unit/TunerUnit.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

class QuillaneLv2Plugin : private BlockSink {
  public:
    // Null with a reason in error when the unit cannot be set up for this rate and channel count. The
    // temperaments come from the bundle's Temperaments.txt (the built-in table when it cannot be read).
    static std::unique_ptr<QuillaneLv2Plugin> create(std::uint32_t channels, double sampleRate,
                                                     std::uint32_t maxBlockFrames, const LV2_URID_Map* map,
                                                     const std::string& bundlePath, std::string& error);
    ~QuillaneLv2Plugin() override;
    QuillaneLv2Plugin(const QuillaneLv2Plugin&) = delete;
    QuillaneLv2Plugin& operator=(const QuillaneLv2Plugin&) = delete;

    void connectPort(std::uint32_t port, void* data);
    // Drops any partly assembled block and restarts the media clock at 0.
    void activate();
    void run(std::uint32_t frames);

    std::uint32_t channels() const { return channels_; }
    const QuillaneLv2Outputs& outputs() const { return outputs_; }

  private:
    QuillaneLv2Plugin(std::uint32_t channels, double sampleRate, std::uint32_t maxFrames);

    // Each block the unit delivers, inside its render call [audio-thread].
    void takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame, double sampleRate) override;
    // True when a parameter port holds another value than at the last run() (always at the first); then
    // applyParameters() tells the unit and the readings of the ports that changed.
    bool parameterPortsChanged() noexcept;
    // Out of line, so that the common run() keeps its own prologue short: most runs change nothing.
    [[gnu::noinline]] void applyParameters();
    // Follows a time:Position at this frame of run(); true when the transport starts rolling or relocates.
    bool followTransport(const LV2_Atom_Object& position, std::uint32_t at);
    // The analysis from scratch at this frame of the run() about to render, as after activation: the block
    // under assembly and the readings go, and the blocks that end before that frame are not analysed.
    void restartAnalysis(std::uint32_t at);
    void writeOutputs();

    const std::uint32_t channels_;
    const double sampleRate_;
    const std::uint32_t maxFrames_; // the longest render call the unit was prepared for
    TunerUnit unit_;
    QuillaneLv2Unit drivenUnit_{unit_};
    UnitDriver driver_{drivenUnit_}; // the sample time, from 0 at activation: the media clock
    QuillaneLv2Outputs outputs_;

    // Port connections.
    std::array<const float*, 2> in_{};
    std::array<float*, 2> out_{};
    std::array<float*, quillane::lv2::kControlPortCount> control_{};
    // The four parameter ports, each read through a pointer that is never null: a port the host has not
    // connected reads as not-a-number, which takes the parameter's default, as an unconnected port does.
    static constexpr float kUnconnectedParameter = NAN;
    std::array<const float*, 4> parameterPorts_{};
    // Where the outputs of ports the host has not connected go, so that run() writes each without a test.
    float outputSink_[quillane::lv2::kLatency - quillane::lv2::kFrequency + 1] = {};
    LV2_Atom_Sequence* notify_ = nullptr;
    const LV2_Atom_Sequence* transport_ = nullptr;
    const float* estimator_ = nullptr; // the estimator port; unconnected reads as faithful

    std::int64_t runStartFrames_ = 0; // the sample time when this run() began
    std::int64_t ignoreUntil_ = 0;    // blocks that end here or before came before a restart of the analysis
    std::array<TunerParameterRange, 4> portRanges_{};   // of the reference, temperament, tonic, transposition
    float appliedParameters_[4] = {NAN, NAN, NAN, NAN}; // what the unit was last told; none at first
    // The ports' values as the host wrote them when they were last applied, bit for bit (a port not
    // connected counts as not-a-number): the same values give the same parameters, so most runs stop here.
    std::uint32_t portBits_[4] = {~0u, ~0u, ~0u, ~0u};
    bool portsSeen_ = false;

    // The host's transport as its positions told it: the speed, and the frame it was at at frame
    // transportAt_ of this run(). Stopped and unknown until the first position.
    struct TransportUrids {
        LV2_URID object = 0, blank = 0, position = 0, speed = 0, frame = 0;
        LV2_URID intType = 0, longType = 0, floatType = 0, doubleType = 0;
    } time_;
    double transportSpeed_ = 0.0;
    double transportFrame_ = 0.0;
    std::uint32_t transportAt_ = 0;

    // The atom port, forged during run() only, and only while a user interface is open: the frames of audio
    // its last opening message still covers, out of leaseFrames_.
    LV2_Atom_Forge forge_{};
    LV2_URID floatUrid_ = 0, doubleUrid_ = 0, sequenceUrid_ = 0, uiOpenUrid_ = 0, uiClosedUrid_ = 0;
    std::uint64_t leaseFrames_ = 0;
    std::uint64_t uiLeft_ = 0;
    bool notifyOpen_ = false;
    LV2_Atom_Forge_Frame sequenceFrame_{};
};
