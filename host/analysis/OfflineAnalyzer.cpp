// SPDX-License-Identifier: MIT
// The unit rendered on the calling thread in processing calls of --frames-per-call frames, fed from large
// reads of the file; each delivered block is analysed at once, inside the render call, by the tuner core
// with the media time of the block's last sample as its clock. That is the time a view's clock shows when
// the host renders as fast as it can, one block per call, and the view handles each block before the next
// call; unlike the end of a call it does not depend on the call size, so neither does the log. The unit
// renders in place on the read buffer: the input it pulls is already where it renders. What every file
// shares (the bundle's registration, the view's temperaments) is set up by the first file of a process;
// the rest of a file's set-up takes no lock of the host's. [any-thread], one analyzer per thread.
#include "host/analysis/OfflineAnalyzer.h"

#include "host/analysis/OfflineView.h"
#include "host/engine/TuningMenuTitles.h"
#include "host/engine/UnitSettings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// What every analyzer of one unit bundle shares for the process's life: its component, registered once
// (registration reads the bundle's files and takes standard error while it runs), and the view's
// temperaments, read from the view bundle the unit names and parsed once (a parsed table is never changed).
struct SharedUnit {
    AudioComponent component = nullptr;
    std::shared_ptr<const quillane::Temperaments> temperaments;
};

// The first analyzer of a bundle sets it up while the others wait for it; a failure is kept by nobody, so
// each file that meets it says so, as each did when every file set itself up.
const SharedUnit& sharedUnit(const HostEngine::Options& options) {
    static std::mutex lock;
    static std::map<std::pair<std::string, bool>, SharedUnit> units; // nodes never move: references stay
    std::lock_guard guard(lock);
    auto key = std::make_pair(options.unitPath, options.legacy);
    if (const auto found = units.find(key); found != units.end()) return found->second;
    SharedUnit unit;
    unit.component = HostEngine::registerBundle(options);
    {
        HostEngine engine(options, unit.component); // the view bundle is the one this unit names
        unit.temperaments = OfflineView::parseTemperaments(OfflineView::temperamentsResource(engine));
    }
    return units.emplace(std::move(key), std::move(unit)).first->second;
}

// The frames of one read: kReadSamples of all channels together, within one call and kReadFrames, and no
// more than a file of known length holds (a short file's buffers, which are zeroed, stay as small as it).
UInt32 readFramesFor(const AudioSource& source, UInt32 framesPerCall) {
    std::size_t frames = OfflineAnalyzer::kReadSamples / std::max(source.channels(), 1u);
    if (source.frames() >= 0) frames = std::min(frames, std::size_t(source.frames()));
    return static_cast<UInt32>(std::clamp<std::size_t>(frames, framesPerCall, OfflineAnalyzer::kReadFrames));
}

} // namespace

OfflineAnalyzer::OfflineAnalyzer(const HostOptions& options, AudioSource& source)
    : options_(options), source_(source),
      // The log does not depend on the call size; the largest costs the least per frame.
      framesPerCall_(options.framesPerCallGiven ? options.framesPerCall : kMaxFramesPerCall),
      sampleRate_(source.sampleRate()), readFrames_(readFramesFor(source, framesPerCall_)),
      input_(source.channels(), readFrames_) {
    for (UInt32 c = 0; c < source.channels(); ++c)
        inputChannels_.push_back(input_.channel(c));
    readAt_ = inputChannels_;
    UnitSettings::checkPresetPlace(options_);
    const SharedUnit& shared = sharedUnit(options_.engine);
    engine_ = std::make_unique<HostEngine>(options_.engine, shared.component);
    HostEngine& engine = *engine_;
    state_ = std::make_unique<OfflineView>(
        shared.temperaments, sampleRate_,
        options_.settings.estimator.value_or(quillane::EstimatorChoice::Kind::Faithful));
    UnitSettings settings(engine, options_);
    const std::vector<std::string> titles = state_->menuTitles();
    const UnitSettings::TuningNames names{
        [&](const std::string& name) { return tuningForTitle(titles, name); }, [&] { return titles; }};
    if (!options_.settings.presetIn.empty()) settings.restorePreset(options_.settings.presetIn, names);
    settings.apply(names);
    driver_ = std::make_unique<UnitDriver>(engine);
    driver_->prepare(sampleRate_, source.channels(), framesPerCall_);
    // The settings as the unit stores them, after the preset and the single settings.
    state_->setParameters(engine.parameter(kAudioUnitScope_Global, kParam_ReferencePitch),
                          engine.parameter(kAudioUnitScope_Global, kParam_Tuning),
                          engine.parameter(kAudioUnitScope_Global, kParam_Tonic),
                          engine.parameter(kAudioUnitScope_Global, kParam_Transpose));
    driver_->setSink(this);
}

OfflineAnalyzer::~OfflineAnalyzer() {
    driver_.reset(); // clears the unit's block callback
    engine_.reset();
}

void OfflineAnalyzer::savePresetIfAsked() const {
    UnitSettings(*engine_, options_).savePresetIfAsked(state_->menuTitles());
}

void OfflineAnalyzer::takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame, double) {
    if (failure_) return; // the run ends after this call
    try {
        frames_ = std::uint64_t(endFrame);
        const double now = driver_->secondsAt(double(endFrame));
        state_->analyse(samples, frames, now, record_);
        record_.block = blocks_++;
        record_.time = now;
        (*onRecord_)(record_);
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void OfflineAnalyzer::run(const std::function<void(const AnalysisRecord&)>& onRecord,
                          const Progress& progress) {
    onRecord_ = &onRecord;
    callInput_.assign(inputChannels_.size(), nullptr);
    driver_->restartClock();
    std::uint64_t done = 0;
    // input_ holds the frames read and not yet rendered from `start` to `end`. A short read is not yet the
    // end: its frames are rendered first, then the next read answers 0 there, or throws a read fault.
    UInt32 start = 0, end = 0;
    bool shortRead = false;
    const auto readInto = [&](UInt32 at) {
        for (UInt32 c = 0; c < input_.channels(); ++c)
            readAt_[c] = inputChannels_[c] + at;
        const UInt32 want = readFrames_ - at;
        const UInt32 got = source_.read(readAt_.data(), want);
        shortRead = got < want;
        return got;
    };
    for (;;) {
        // The call that reads of kReadFrames would make here.
        const auto call =
            static_cast<UInt32>(std::min<std::uint64_t>(framesPerCall_, kReadFrames - done % kReadFrames));
        if (end - start < call && !shortRead) {
            // What is left moves to the front (less than one call), the rest fills from the source.
            for (UInt32 c = 0; start > 0 && c < input_.channels(); ++c)
                std::memmove(inputChannels_[c], inputChannels_[c] + start, (end - start) * sizeof(Float32));
            end -= start;
            start = 0;
            end += readInto(end);
            if (progress) progress(done);
            continue;
        }
        if (end == start) {
            start = end = 0;
            end = readInto(0);
            if (end == 0) break;
            continue;
        }
        const UInt32 frames = std::min(call, end - start);
        for (std::size_t c = 0; c < callInput_.size(); ++c)
            callInput_[c] = inputChannels_[c] + start;
        // In place: the unit's output (its input, passed through) goes over frames already analysed.
        const OSStatus status = driver_->render(callInput_.data(), callInput_.data(), frames);
        if (status != noErr) checkStatus(status, "AudioUnitRender(" + std::to_string(frames) + " frames)");
        if (failure_) std::rethrow_exception(failure_);
        done += frames;
        framesRead_ = done;
        start += frames;
    }
    if (progress) progress(done);
}
