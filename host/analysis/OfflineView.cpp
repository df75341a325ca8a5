// SPDX-License-Identifier: MIT
// The view's analysis cycle for quillane analyze, on the tuner core: per block the analysis step (level,
// estimate, acceptance, pitch deadline), then the readout when the held frequency differs from the shown
// one, then the centre LED switched off when the deadline passed, in the order the view takes them.
// [any-thread], one thread at a time.
#include "host/analysis/OfflineView.h"

#include "core/LevelMeter.h"
#include "host/engine/EditorLocation.h"
#include "unit/TunerUnitProperties.h"

#include "AudioUnit/AudioUnitProperties.h"
#include "CoreFoundation/CFRef.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

namespace {

// The bytes of a resource file, or nothing when it is missing, a folder or unreadable.
std::optional<std::string> readResource(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The path of a file URL in the file system's own bytes (which need not be UTF-8).
std::string pathOf(CFURLRef url) {
    if (url == nullptr) return {};
    char path[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return {};
    return path;
}

} // namespace

// The view bundle's Temperaments.txt, as the view finds it in its own bundle's resources.
std::optional<std::string> OfflineView::temperamentsResource(HostEngine& engine) {
    const EditorLocation view = EditorLocation::of(engine);
    const CFRef<CFURLRef>& location = view.bundle;
    const std::string bundlePath = pathOf(location.get());
    const CFRef<CFBundleRef> bundle(location ? CFBundleCreate(nullptr, location.get()) : nullptr);
    if (!bundle) throw HostError("the editor view bundle is missing: " + bundlePath);
    const CFRef<CFURLRef> resource(
        CFBundleCopyResourceURL(bundle.get(), CFSTR("Temperaments"), CFSTR("txt"), nullptr));
    const std::string resourcePath = pathOf(resource.get());
    return readResource(resourcePath);
}

std::shared_ptr<const quillane::Temperaments>
OfflineView::parseTemperaments(const std::optional<std::string>& resource) {
    return std::make_shared<const quillane::Temperaments>(quillane::Temperaments::load(
        resource ? std::optional<std::string_view>(*resource) : std::optional<std::string_view>()));
}

OfflineView::OfflineView(const std::optional<std::string>& resource, double sampleRate,
                         quillane::EstimatorChoice::Kind estimator)
    : OfflineView(parseTemperaments(resource), sampleRate, estimator) {}

OfflineView::OfflineView(std::shared_ptr<const quillane::Temperaments> temperaments, double sampleRate,
                         quillane::EstimatorChoice::Kind estimator)
    : sampleRate_(static_cast<float>(sampleRate)), temperaments_(std::move(temperaments)) {
    cycle_.reset(parameters_, table());
    // Blocks are the unit's: rate x 3/55 s, truncated. A file's estimator never changes while it runs.
    estimator_.prepareFixed(estimator, sampleRate,
                            static_cast<std::uint32_t>(sampleRate * kTunerBlockSeconds) + 1);
}

std::vector<std::string> OfflineView::menuTitles() const {
    std::vector<std::string> titles = {kEqualTemperamentTitle, kNoTemperamentTitle};
    for (const quillane::Temperament& t : temperaments_->entries())
        titles.push_back(t.name);
    return titles;
}

void OfflineView::setParameters(Float32 referencePitch, Float32 tuning, Float32 tonic, Float32 transpose) {
    // As the view's copies take them: the whole parts of the three whole-number parameters.
    parameters_ = quillane::TunerParameters::fromUnitValues(referencePitch, tuning, tonic, transpose);
    // Bound and told the parameters, the view shows the readout of the frequency it holds.
    cycle_.reset(parameters_, table());
}

void OfflineView::analyse(const Float32* samples, UInt32 frames, double now, AnalysisRecord& record) {
    quillane::DisplayCycle::Step step;
    if (estimator_.kind() == quillane::EstimatorChoice::Kind::Faithful) {
        step = cycle_.analyse(samples, frames, sampleRate_, now, parameters_, table());
    } else {
        // The same step with the precise estimate: the level as the analysis step measures it, then the
        // cycle from the estimate on.
        cycle_.analysis.level =
            quillane::LevelMeter::levelForPeak(quillane::LevelMeter::peakOf(samples, frames));
        step = cycle_.advance(estimator_.estimate(samples, frames), now, parameters_, table());
    }
    record.level = step.analysis.level;
    record.pitch = step.analysis.estimate;
    record.accepted = cycle_.analysis.frequency;
    record.refreshed = step.refreshed;
    const quillane::TuningReadout* shown = cycle_.showing ? &cycle_.shown : nullptr;
    if (record.refreshed) {
        record.note = shown->noteText();
        record.accidental = shown->accidentalText();
        record.octave = shown->octaveText();
        record.actual = shown->measuredText();
        record.ideal = shown->idealText();
        record.diff = shown->differenceText();
        record.cents = shown->centsText();
    }
    record.deviation = shown ? shown->centsFromIdeal : std::numeric_limits<double>::quiet_NaN();
    record.midi = shown ? std::optional<int>(static_cast<int>(shown->midiNote)) : std::nullopt;
    record.locked = cycle_.locked();
}
