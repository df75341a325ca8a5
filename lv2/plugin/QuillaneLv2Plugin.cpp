// SPDX-License-Identifier: MIT
// QuillaneLv2Plugin: the unit set up for the host's rate and channels, rendered in place or out of place on
// the host's port buffers, its blocks analysed by the core on the audio thread.
#include "lv2/plugin/QuillaneLv2Plugin.h"

#include "lv2/plugin/QuillaneLv2Parameters.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace quillane::lv2;

namespace {

// The view's own resource, shipped in the bundle: the same tables in the same order as the editor lists them.
quillane::Temperaments loadTemperaments(const std::string& bundlePath) {
    std::ifstream in(bundlePath + "/Temperaments.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return quillane::Temperaments::load(std::nullopt);
    const std::string text = bytes.str();
    return quillane::Temperaments::load(std::string_view(text));
}

// A position further than this from where the transport's last position and speed put it is a relocation:
// a host may round a varispeed transport's frame to a whole one.
constexpr double kRelocationFrames = 1.0;

constexpr AudioUnitParameterID kParameterIds[] = {kParam_ReferencePitch, kParam_Tuning, kParam_Tonic,
                                                  kParam_Transpose};
constexpr ControlPort kParameterPorts[] = {kReference, kTemperament, kTonic, kTransposition};

} // namespace

QuillaneLv2Plugin::QuillaneLv2Plugin(std::uint32_t channels, double sampleRate, std::uint32_t maxFrames)
    : channels_(channels), sampleRate_(sampleRate), maxFrames_(maxFrames), unit_(nullptr) {
    for (std::uint32_t p = kFrequency; p <= kLatency; ++p)
        control_[p] = &outputSink_[p - kFrequency];
    for (int i = 0; i < 4; ++i)
        parameterPorts_[i] = &kUnconnectedParameter;
}

QuillaneLv2Plugin::~QuillaneLv2Plugin() {
    driver_.setSink(nullptr);
    unit_.PreDestructor();
}

std::unique_ptr<QuillaneLv2Plugin>
QuillaneLv2Plugin::create(std::uint32_t channels, double sampleRate, std::uint32_t maxBlockFrames,
                          const LV2_URID_Map* map, const std::string& bundlePath, std::string& error) {
    if (channels < 1 || channels > 2) {
        error = "the tuner has a mono and a stereo plug-in only";
        return nullptr;
    }
    if (!(sampleRate >= 1.0 && sampleRate <= kTunerHighestSampleRate)) {
        error = "sample rate outside 1 Hz to " + std::to_string(int(kTunerHighestSampleRate / 1000)) + " kHz";
        return nullptr;
    }
    // The unit is prepared for the longest run() the host announces, so that every run() is one render call
    // of the host's length, whose buffers (its mix among them) were all made here: run() allocates nothing at
    // any length. Longer runs, from hosts that announce nothing (8192 frames then) or break what they
    // announced, are rendered in slices of this many frames.
    const std::uint32_t maxFrames =
        std::clamp<std::uint32_t>(maxBlockFrames ? maxBlockFrames : 8192, 64, 65536);
    std::unique_ptr<QuillaneLv2Plugin> p(new QuillaneLv2Plugin(channels, sampleRate, maxFrames));
    TunerUnit& u = p->unit_;
    u.PostConstructor();
    u.SetProcessesInPlace(true);
    try {
        p->driver_.prepare(sampleRate, channels, maxFrames);
        p->driver_.setSink(p.get());
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    if (!u.captureEnabled()) {
        error = "no analysis blocks at this sample rate";
        return nullptr;
    }
    // Without a URID map (offline hosts offer none) the block port stays silent; everything else works.
    if (map) {
        lv2_atom_forge_init(&p->forge_, const_cast<LV2_URID_Map*>(map));
        p->floatUrid_ = map->map(map->handle, LV2_ATOM__Float);
        p->doubleUrid_ = map->map(map->handle, LV2_ATOM__Double);
        p->sequenceUrid_ = map->map(map->handle, LV2_ATOM__Sequence);
        p->uiOpenUrid_ = map->map(map->handle, kUiOpenUri);
        p->uiClosedUrid_ = map->map(map->handle, kUiClosedUri);
        TransportUrids& t = p->time_;
        t.object = map->map(map->handle, LV2_ATOM__Object);
        t.blank = map->map(map->handle, LV2_ATOM__Blank);
        t.position = map->map(map->handle, LV2_TIME__Position);
        t.speed = map->map(map->handle, LV2_TIME__speed);
        t.frame = map->map(map->handle, LV2_TIME__frame);
        t.intType = map->map(map->handle, LV2_ATOM__Int);
        t.longType = map->map(map->handle, LV2_ATOM__Long);
        t.floatType = map->map(map->handle, LV2_ATOM__Float);
        t.doubleType = map->map(map->handle, LV2_ATOM__Double);
    }
    p->leaseFrames_ = std::uint64_t(std::ceil(kUiLeaseSeconds * sampleRate));
    p->outputs_.prepare(sampleRate, loadTemperaments(bundlePath));
    // The temperament port reaches as far as the bundle's table, as its Turtle data says (the unit's own
    // range is the longest table a host may give its view): a value beyond it is taken as the last named
    // temperament, as any port's value beyond its range is taken as the range's end.
    for (int i = 0; i < 4; ++i)
        p->portRanges_[i] = portRange(kParameterIds[i], p->outputs_.temperaments().size());
    p->activate();
    return p;
}

void QuillaneLv2Plugin::connectPort(std::uint32_t port, void* data) {
    if (port < channels_) {
        in_[port] = static_cast<const float*>(data);
    } else if (port < 2 * channels_) {
        out_[port - channels_] = static_cast<float*>(data);
    } else if (port - 2 * channels_ < kControlPortCount) {
        const std::uint32_t p = port - 2 * channels_;
        if (p == kNotify)
            notify_ = static_cast<LV2_Atom_Sequence*>(data);
        else if (p == kEstimator)
            estimator_ = static_cast<const float*>(data);
        else if (p == kControl)
            transport_ = static_cast<const LV2_Atom_Sequence*>(data);
        else if (p >= kFrequency && !data)
            control_[p] = &outputSink_[p - kFrequency];
        else
            control_[p] = static_cast<float*>(data);
        for (int i = 0; i < 4; ++i)
            if (p == kParameterPorts[i]) parameterPorts_[i] = data ? control_[p] : &kUnconnectedParameter;
    }
}

void QuillaneLv2Plugin::activate() {
    unit_.DoReset(kAudioUnitScope_Global, 0);
    driver_.restartClock();
    ignoreUntil_ = 0;
    outputs_.reset();
    transportSpeed_ = 0.0;
    transportFrame_ = 0.0;
    transportAt_ = 0;
}

void QuillaneLv2Plugin::restartAnalysis(std::uint32_t at) {
    // The unit's reset without its buffers (which would free and allocate on this thread), and without
    // cutting run() in two at the frame (two render calls where one does): the unit places the block
    // boundary there instead. The media clock runs on.
    unit_.restartCapture(at);
    const std::int64_t start = std::int64_t(driver_.sampleTime());
    driver_.setBlockEnd(start - std::int64_t(unit_.blockWritePos()));
    ignoreUntil_ = start + at;
    outputs_.reset();
}

namespace {

// A time:Position's number, in whichever of the atom number types the host wrote it.
bool atomNumber(const LV2_Atom* a, LV2_URID intType, LV2_URID longType, LV2_URID floatType,
                LV2_URID doubleType, double& out) {
    if (!a) return false;
    if (a->type == intType && a->size >= sizeof(std::int32_t))
        out = double(reinterpret_cast<const LV2_Atom_Int*>(a)->body);
    else if (a->type == longType && a->size >= sizeof(std::int64_t))
        out = double(reinterpret_cast<const LV2_Atom_Long*>(a)->body);
    else if (a->type == floatType && a->size >= sizeof(float))
        out = double(reinterpret_cast<const LV2_Atom_Float*>(a)->body);
    else if (a->type == doubleType && a->size >= sizeof(double))
        out = reinterpret_cast<const LV2_Atom_Double*>(a)->body;
    else
        return false;
    return std::isfinite(out);
}

} // namespace

bool QuillaneLv2Plugin::followTransport(const LV2_Atom_Object& position, std::uint32_t at) {
    const LV2_Atom *speedAtom = nullptr, *frameAtom = nullptr;
    lv2_atom_object_get(&position, time_.speed, &speedAtom, time_.frame, &frameAtom, 0);
    const TransportUrids& t = time_;
    // Where the transport is now by what it said last; a position may leave out what did not change.
    const double expected = transportFrame_ + double(at - transportAt_) * transportSpeed_;
    double speed = transportSpeed_, frame = expected;
    atomNumber(speedAtom, t.intType, t.longType, t.floatType, t.doubleType, speed);
    atomNumber(frameAtom, t.intType, t.longType, t.floatType, t.doubleType, frame);
    // A transport that starts rolling, or jumps while it rolls. One that moves while stopped restarts
    // nothing yet: its roll will.
    const bool starts = speed != 0.0 && transportSpeed_ == 0.0;
    const bool relocates = speed != 0.0 && std::abs(frame - expected) > kRelocationFrames;
    transportSpeed_ = speed;
    transportFrame_ = frame;
    transportAt_ = at;
    return starts || relocates;
}

bool QuillaneLv2Plugin::parameterPortsChanged() noexcept {
    // The ports as the host wrote them, bit for bit: unchanged since the last run, they give the parameters
    // in force. All four are read and kept, without a branch per port.
    std::uint32_t differ = portsSeen_ ? 0u : 1u;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, parameterPorts_[i], sizeof bits);
        differ |= bits ^ portBits_[i];
        portBits_[i] = bits;
    }
    portsSeen_ = true;
    return differ != 0;
}

void QuillaneLv2Plugin::applyParameters() {
    // The unit stores the parameters as a host sets them; the output ports read the same values.
    float values[4];
    for (int i = 0; i < 4; ++i) {
        const float* port = control_[kParameterPorts[i]];
        values[i] = port ? parameterFromPort(*port, portRanges_[i]) : portRanges_[i].defaultValue;
    }
    // Most runs change nothing: the unit and the outputs are told only of a port whose value changed, one
    // port after another, as the editor's view hears of each set (and shows the readout anew at each, even
    // when the value reads as the same whole number).
    for (int i = 0; i < 4; ++i) {
        if (std::memcmp(&values[i], &appliedParameters_[i], sizeof values[i]) == 0) continue;
        appliedParameters_[i] = values[i];
        unit_.SetParameter(kParameterIds[i], kAudioUnitScope_Global, 0, values[i], 0);
        // Read as the editor's view reads the unit's values: a fraction by its whole part.
        const float* v = appliedParameters_;
        outputs_.setParameters(quillane::TunerParameters::fromUnitValues(v[0], v[1], v[2], v[3]));
    }
}

void QuillaneLv2Plugin::takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame,
                                  double sampleRate) {
    if (endFrame <= ignoreUntil_) return; // from before the analysis started over
    outputs_.analyse(samples, frames);
    if (!notifyOpen_) return;
    // One vector of floats per block, behind a double holding the rate it came at: a user interface renders
    // the block at the plug-in's rate without being told it by the host. A block the buffer has no room for
    // is left out of the port only.
    LV2_Atom_Forge& forge = forge_;
    const std::uint32_t bytes =
        lv2_atom_pad_size(sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Double)) +
        lv2_atom_pad_size(sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Vector) + frames * sizeof(float));
    if (forge.offset + bytes > forge.size) return;
    // Stamped with the frame of run() that holds the block's last sample.
    const std::int64_t last = endFrame - 1 - runStartFrames_;
    if (!lv2_atom_forge_frame_time(&forge, last) || !lv2_atom_forge_double(&forge, sampleRate)) return;
    if (!lv2_atom_forge_frame_time(&forge, last)) return;
    lv2_atom_forge_vector(&forge, sizeof(float), floatUrid_, frames, samples);
}

void QuillaneLv2Plugin::run(std::uint32_t frames) {
    if (parameterPortsChanged()) applyParameters();
    // The estimator port, as an enumeration: 1 (or more) precise, anything else (unconnected too) faithful.
    outputs_.choose(estimator_ && *estimator_ >= 0.5f ? quillane::EstimatorChoice::Kind::Precise
                                                      : quillane::EstimatorChoice::Kind::Faithful);
    runStartFrames_ = std::int64_t(driver_.sampleTime());
    // The control port first: the user interface's messages, and the host's positions, of which the analysis
    // starts over at the frame of the last one where the transport starts or lands (what came before it in
    // this run() goes with the earlier ones). A user interface's message counts for the whole run().
    if (transport_ && time_.position) {
        std::uint32_t previous = 0;
        std::int64_t restartAt = -1;
        LV2_ATOM_SEQUENCE_FOREACH(transport_, ev) {
            if (ev->body.type != time_.object && ev->body.type != time_.blank) continue;
            const auto& object = *reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
            if (object.body.otype == uiOpenUrid_) uiLeft_ = leaseFrames_;
            if (object.body.otype == uiClosedUrid_) uiLeft_ = 0;
            if (object.body.otype != time_.position) continue;
            const auto at =
                std::uint32_t(std::clamp<std::int64_t>(ev->time.frames, std::int64_t(previous), frames));
            previous = at;
            if (followTransport(object, at)) restartAt = at;
        }
        if (restartAt >= 0) restartAnalysis(std::uint32_t(restartAt));
    }
    transportFrame_ += double(frames - transportAt_) * transportSpeed_;
    transportAt_ = 0;

    notifyOpen_ = false;
    if (notify_ && floatUrid_) {
        // The host tells the room it gives in the atom's size; everything we write goes in its body. Without
        // a user interface the port holds an empty sequence, as the forge would leave it, written directly.
        const std::uint32_t capacity = notify_->atom.size;
        if (uiLeft_ > 0) {
            lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notify_), capacity);
            notifyOpen_ = lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0) != 0;
        } else if (capacity >= sizeof(LV2_Atom_Sequence)) {
            notify_->atom.size = sizeof(LV2_Atom_Sequence_Body);
            notify_->atom.type = sequenceUrid_;
            notify_->body.unit = 0;
            notify_->body.pad = 0;
        }
    }

    // The unit reads straight from the host's input ports and renders into its output ports; a run() no
    // longer than the unit was prepared for, as every run() of a host that keeps its word, in one call.
    const bool connected = in_[0] && out_[0] && (channels_ == 1 || (in_[1] && out_[1]));
    if (connected && frames > 0 && frames <= maxFrames_) {
        driver_.render(in_.data(), out_.data(), frames);
    } else {
        for (std::uint32_t offset = 0; connected && offset < frames;) {
            const std::uint32_t n = std::min(frames - offset, maxFrames_);
            const Float32* const input[] = {in_[0] + offset, channels_ > 1 ? in_[1] + offset : nullptr};
            Float32* const output[] = {out_[0] + offset, channels_ > 1 ? out_[1] + offset : nullptr};
            driver_.render(input, output, n);
            offset += n;
        }
    }
    if (notifyOpen_) lv2_atom_forge_pop(&forge_, &sequenceFrame_);
    uiLeft_ -= std::min<std::uint64_t>(uiLeft_, frames);
    writeOutputs();
}

void QuillaneLv2Plugin::writeOutputs() {
    // Every output has a place to go (a port the host left unconnected writes into outputSink_).
    const QuillaneLv2Outputs::Values& v = outputs_.values();
    *control_[kFrequency] = v.frequency;
    *control_[kNote] = v.note;
    *control_[kDeviation] = v.deviation;
    *control_[kIdeal] = v.ideal;
    *control_[kLevel] = v.level;
    *control_[kLocked] = v.locked ? 1.0f : 0.0f;
    *control_[kLatency] = 0.0f;
}
