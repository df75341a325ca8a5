// SPDX-License-Identifier: MIT
// quillane info: opens the unit as a host does, renders two seconds of a stereo 440 Hz tone through it in
// 512-frame calls with its input pulled from a render callback, and prints what a host sees: the component,
// the parameters, the global properties, tail time, latency and the blocks the unit delivered.
// [main-thread]; the block sink runs inside render on the same thread.
#include "AudioToolbox/AUNames.h"
#include "driver/UnitDriver.h"
#include "host/cli/CommandOptions.h"
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/engine/AudioBuffers.h"
#include "host/engine/HostEngine.h"
#include "host/errors/UsageError.h"
#include "text/NumberText.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Kept a whole number, since the frame total casts it to UInt32: 44100 for 2 seconds gives 88200
// frames.
constexpr Float64 kSampleRate = 44100.0;
// The render loop lists channels 0 and 1 by hand and copies one to the other, so another count
// needs those arrays changed too.
constexpr UInt32 kChannels = 2;
// Both the capacity of the buffers and the most frames a render call asks for; the two must stay
// equal or a call could run past the buffers.
constexpr UInt32 kFramesPerCall = 512;
constexpr UInt32 kSeconds = 2;
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.5; // -6 dBFS: well inside full scale

// What the command renders from and the unit's blocks are counted in; takeBlock runs inside render on the
// rendering thread.
struct RenderState : BlockSink {
    // The capacity is in frames per channel and must cover the largest render call.
    explicit RenderState(UInt32 capacity)
        : input(kChannels, capacity), output(kChannels, capacity),
          tone(kToneHz, kSampleRate, kToneAmplitude) {}
    ChannelBuffers input;  // what the host sent, kept to compare with what came out
    ChannelBuffers output; // the buffers the unit renders into
    SineSignal tone;
    // Plain tallies that publish no other data, so relaxed increments are enough; they are read
    // once rendering has ended.
    std::atomic<UInt32> blocks{0};
    std::atomic<UInt32> wrongBlockLengths{0};
    // Must be set before the sink is attached: at 0, every non-empty block would count as a wrong
    // length.
    UInt32 expectedBlockFrames = 0;

    // Only the length is looked at, and nothing here locks or allocates, which keeps it fit for a
    // render call.
    void takeBlock(const Float32*, UInt32 frames, std::int64_t, double) override {
        blocks.fetch_add(1, std::memory_order_relaxed);
        if (frames != expectedBlockFrames) wrongBlockLengths.fetch_add(1, std::memory_order_relaxed);
    }
};

// The shortest text that reads back as the same Float32: 499.9, not 499.899994.
std::string number(Float64 v) {
    return quillane::text::shortestNumberText(v);
}
// Float32 has its own overload so that parameter limits aren't widened to Float64 first, which
// would need many more digits to read back exactly.
std::string number(Float32 v) {
    return quillane::text::shortestNumberText(v);
}

struct InfoOptions {
    HostEngine::Options engine;
    bool help = false;
};

// Reads the arguments left to right, so a later --unit replaces an earlier one. --help only sets a
// flag: the rest is still checked, and an unknown option after it still throws.
InfoOptions parseOptions(const std::vector<std::string>& args) {
    InfoOptions o;
    o.engine.unitPath = defaultUnitBundle();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The shared option table decides what is known; the branches below only act on it.
        if (!findOptionSpec(kInfoOptionSpecs, a)) {
            throw UsageError("info: unknown option \"" + a +
                             "\" (usage: quillane info [--unit PATH] [--legacy])");
        } else if (a == "--legacy") {
            o.engine.legacy = true;
        } else if (a == "--unit" || a.starts_with("--unit=")) {
            // As the last argument, --unit has nothing after it to take, and reading args[i + 1]
            // would run past the end.
            if (a == "--unit" && i + 1 >= args.size()) throw UsageError("missing value for --unit");
            // The increment consumes the value so that the loop doesn't read it as an option. 7 is
            // the length of "--unit=", so "--unit=/a/b" gives "/a/b".
            o.engine.unitPath = a == "--unit" ? args[++i] : a.substr(7);
            checkFileName("--unit", o.engine.unitPath);
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else {
            // Reached only when the table lists an option that has no branch here.
            throw UsageError("info: unknown option \"" + a +
                             "\" (usage: quillane info [--unit PATH] [--legacy])");
        }
    }
    return o;
}

void printComponent(const HostEngine& engine) {
    const AudioComponentDescription d = engine.componentDescription();
    const UInt32 version = engine.componentVersion();
    StandardOutput::print("%s\n", engine.componentName().c_str());
    StandardOutput::print("  component %s %s %s, version %s (0x%08X), opened through its %s\n",
                          fourCharText(d.componentType).c_str(), fourCharText(d.componentSubType).c_str(),
                          fourCharText(d.componentManufacturer).c_str(), versionText(version).c_str(),
                          version, engine.legacy() ? "older component entry point" : "factory function");
    // The unit's own answer is optional and stands beside the component's version; without one the
    // line is left out.
    if (auto unitVersion = engine.unitVersion())
        StandardOutput::print("  the unit answers version %s (0x%08X)\n", versionText(*unitVersion).c_str(),
                              *unitVersion);
}

// Runs after the render loop, so the values shown are those the unit holds after rendering.
void printParameters(const HostEngine& engine) {
    StandardOutput::print("Parameters (global scope):\n");
    for (AudioUnitParameterID id : engine.parameterList(kAudioUnitScope_Global)) {
        AudioUnitParameterInfo info = engine.parameterInfo(kAudioUnitScope_Global, id);
        StandardOutput::print("  %u \"%s\": %s, %s to %s, default %s, value %s, flags 0x%08X %s\n", id,
                              parameterName(info).c_str(), AUNames::parameterUnit(info.unit).c_str(),
                              number(info.minValue).c_str(), number(info.maxValue).c_str(),
                              number(info.defaultValue).c_str(),
                              number(engine.parameter(kAudioUnitScope_Global, id)).c_str(), info.flags,
                              AUNames::parameterFlags(info.flags).c_str());
    }
}

void printProperties(const HostEngine& engine) {
    StandardOutput::print("Properties (global scope):\n");
    // Apple's ids 0 ... 63 and the unit's two own ones.
    std::vector<AudioUnitPropertyID> ids;
    // Asks for each id in turn; an id the unit gives no information for is skipped when printing.
    for (AudioUnitPropertyID id = 0; id < 64; ++id)
        ids.push_back(id);
    ids.push_back(kTunerProperty_BlockCallback);
    ids.push_back(kTunerProperty_BlockCallbackContext);
    // The unit's own two ids are named here, and the others go to the general name table.
    auto name = [](AudioUnitPropertyID id) {
        if (id == kTunerProperty_BlockCallback) return std::string("kTunerProperty_BlockCallback");
        if (id == kTunerProperty_BlockCallbackContext)
            return std::string("kTunerProperty_BlockCallbackContext");
        return AUNames::property(id);
    };
    for (AudioUnitPropertyID id : ids)
        if (auto info = engine.propertyInfo(id, kAudioUnitScope_Global))
            StandardOutput::print("  %s (%u): %u bytes, %s\n", name(id).c_str(), id, info->size,
                                  info->writable ? "writable" : "read-only");
}

} // namespace

// Help returns before the engine is opened. The report is printed in full before the two checks at
// the end, so a failing unit still shows its figures.
int runInfo(const std::vector<std::string>& args) {
    const InfoOptions options = parseOptions(args);
    if (options.help) {
        StandardOutput::print("usage: quillane info [--unit PATH] [--legacy]\n");
        return 0;
    }
    HostEngine engine(options.engine);
    printComponent(engine);

    // Declared before the driver, which gets a pointer to it as its sink, and so destroyed after
    // it.
    RenderState state(kFramesPerCall);
    UnitDriver driver(engine);
    driver.prepare(kSampleRate, kChannels, kFramesPerCall);
    // 3/55 s of mono per block: what the unit must hand to its callback at this rate.
    state.expectedBlockFrames = static_cast<UInt32>(static_cast<SInt64>(kSampleRate * kTunerBlockSeconds));
    // Attached before the first render call so that no block goes uncounted.
    driver.setSink(&state);

    const auto actual =
        engine.property<AudioStreamBasicDescription>(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output);
    StandardOutput::print(
        "Stream format (output): %s Hz, %u channels, %u-bit%s%s\n", number(actual.mSampleRate).c_str(),
        actual.mChannelsPerFrame, actual.mBitsPerChannel,
        (actual.mFormatFlags & kAudioFormatFlagIsFloat) ? " float" : " integer",
        (actual.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? ", non-interleaved" : ", interleaved");

    const UInt32 totalFrames = static_cast<UInt32>(kSampleRate) * kSeconds;
    Float32* const input[] = {state.input.channel(0), state.input.channel(1)};
    Float32* const output[] = {state.output.channel(0), state.output.channel(1)};
    UInt32 calls = 0;
    // Counts channel buffers, not samples: a call that alters both channels adds 2. The comparison
    // is by bytes, so even -0.0 in place of 0.0 counts.
    UInt64 differing = 0;
    // 88200 frames take 173 calls: 172 full ones reach 88064, and the last renders 136. The step
    // stays 512 even then, which carries done past the total and ends the loop.
    for (UInt32 done = 0; done < totalFrames; done += kFramesPerCall, ++calls) {
        const UInt32 frames = std::min(kFramesPerCall, totalFrames - done);
        // The same tone on both channels.
        state.tone.fill(input[0], frames);
        // Copied rather than generated again, so both channels hold the same bits.
        std::memcpy(input[1], input[0], frames * sizeof(Float32));
        // The text carries the frame count, which tells the short last call from the full ones.
        checkStatus(driver.render(input, output, frames),
                    "AudioUnitRender(" + std::to_string(frames) + " frames)");
        // The unit passes audio through unchanged: compare what came out with what went in.
        for (UInt32 c = 0; c < kChannels; ++c)
            if (std::memcmp(output[c], input[c], frames * sizeof(Float32)) != 0) ++differing;
    }
    // Detached before the counters are read, so the figures below are final.
    driver.setSink(nullptr);

    printParameters(engine);
    printProperties(engine);
    StandardOutput::print(
        "Tail time: %s s\n",
        number(engine.property<Float64>(kAudioUnitProperty_TailTime, kAudioUnitScope_Global)).c_str());
    StandardOutput::print(
        "Latency: %s s\n",
        number(engine.property<Float64>(kAudioUnitProperty_Latency, kAudioUnitScope_Global)).c_str());
    StandardOutput::print("Rendered %u frames (%u s at %s Hz) in %u calls of up to %u frames; output %s\n",
                          totalFrames, kSeconds, number(kSampleRate).c_str(), calls, kFramesPerCall,
                          differing == 0 ? "identical to input" : "DIFFERS from input");
    StandardOutput::print("Delivered blocks: %u of %u frames\n", state.blocks.load(),
                          state.expectedBlockFrames);
    // Checked before the audio comparison: when both fail, the block lengths are the error
    // reported.
    if (state.wrongBlockLengths.load() != 0)
        throw HostError("the unit delivered " + std::to_string(state.wrongBlockLengths.load()) +
                        " blocks of a length other than " + std::to_string(state.expectedBlockFrames));
    if (differing != 0)
        throw HostError("the unit changed the audio in " + std::to_string(differing) + " channel buffers");
    return 0;
}
