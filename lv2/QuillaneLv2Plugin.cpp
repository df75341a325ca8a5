// SPDX-License-Identifier: MIT
// QuillaneLv2Plugin: the unit set up for the host's rate and channels, rendered in place or out of place on
// the host's port buffers, its blocks analysed by the core on the audio thread.
#include "lv2/QuillaneLv2Plugin.h"

#include <lv2/atom/util.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace quillane::lv2;

namespace {

AudioStreamBasicDescription floatFormat(double sampleRate, std::uint32_t channels) {
    return CanonicalStreamFormat(sampleRate, channels, false);
}

// The unit's range for a parameter; a host may write anything into a control port.
float clampedParameter(const float* port, float lo, float hi, float fallback) {
    if (!port) return fallback;
    const float v = *port;
    if (!(v == v)) return fallback; // NaN
    return std::clamp(v, lo, hi);
}

// The view's own resource, shipped in the bundle: the same tables in the same order as the editor lists them.
quillane::Temperaments loadTemperaments(const std::string& bundlePath) {
    std::ifstream in(bundlePath + "/Temperaments.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return quillane::Temperaments::load(std::nullopt);
    const std::string text = bytes.str();
    return quillane::Temperaments::load(std::string_view(text));
}

constexpr AudioUnitParameterID kParameterIds[] = {kParam_ReferencePitch, kParam_Tuning, kParam_Tonic,
                                                  kParam_Transpose};
constexpr ControlPort kParameterPorts[] = {kReference, kTemperament, kTonic, kTransposition};

} // namespace

QuillaneLv2Plugin::QuillaneLv2Plugin(std::uint32_t channels, double sampleRate, std::uint32_t maxFrames)
    : channels_(channels), sampleRate_(sampleRate), maxFrames_(maxFrames), unit_(nullptr) {}

QuillaneLv2Plugin::~QuillaneLv2Plugin() {
    unit_.PreDestructor();
}

std::unique_ptr<QuillaneLv2Plugin>
QuillaneLv2Plugin::create(std::uint32_t channels, double sampleRate, std::uint32_t maxBlockFrames,
                          const LV2_URID_Map* map, const std::string& bundlePath, std::string& error) {
    if (channels < 1 || channels > 2) {
        error = "the tuner has a mono and a stereo plug-in only";
        return nullptr;
    }
    if (!(sampleRate >= 1.0 && sampleRate <= 768000.0)) {
        error = "sample rate outside 1 Hz to 768 kHz";
        return nullptr;
    }
    // The unit is prepared for the longest run() the host announces, so that every run() is one render call
    // of the host's length (the unit sizes its mix for a call's length and keeps it while the length stays);
    // longer ones, from hosts that announce nothing, are rendered in slices of this many frames.
    const std::uint32_t maxFrames =
        std::clamp<std::uint32_t>(maxBlockFrames ? maxBlockFrames : 8192, 64, 65536);
    std::unique_ptr<QuillaneLv2Plugin> p(new QuillaneLv2Plugin(channels, sampleRate, maxFrames));
    TunerUnit& u = p->unit_;
    u.PostConstructor();
    u.SetProcessesInPlace(true);
    const AudioStreamBasicDescription f = floatFormat(sampleRate, channels);
    const UInt32 slice = maxFrames;
    AURenderCallbackStruct input{&QuillaneLv2Plugin::supplyInput, p.get()};
    const TunerBlockCallback callback = &QuillaneLv2Plugin::deliverBlock;
    void* const context = p.get();
    OSStatus s = u.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f, sizeof f);
    if (s == noErr)
        s = u.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, sizeof f);
    if (s == noErr)
        s = u.clientSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice,
                                sizeof slice);
    if (s == noErr)
        s = u.clientSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                                sizeof input);
    if (s == noErr)
        s = u.clientSetProperty(kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, &callback,
                                sizeof callback);
    if (s == noErr)
        s = u.clientSetProperty(kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, &context,
                                sizeof context);
    for (int i = 0; s == noErr && i < 4; ++i)
        s = u.GetParameterInfo(kAudioUnitScope_Global, kParameterIds[i], p->parameterInfo_[i]);
    if (s == noErr) s = u.DoInitialize();
    if (s != noErr) {
        error = "the tuner unit refused the format (status " + std::to_string(s) + ")";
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
    }
    p->readings_.prepare(sampleRate, loadTemperaments(bundlePath));
    // The temperament port reaches as far as the bundle's table, as its Turtle data says (the unit's own
    // range is the longest table a host may give its view): a value beyond it is taken as the last named
    // temperament, as any port's value beyond its range is taken as the range's end.
    AudioUnitParameterInfo& tuning = p->parameterInfo_[1];
    tuning.maxValue = std::min(tuning.maxValue, float(p->readings_.temperaments().size()));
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
        else
            control_[p] = static_cast<float*>(data);
    }
}

void QuillaneLv2Plugin::activate() {
    unit_.DoReset(kAudioUnitScope_Global, 0);
    mediaFrames_ = 0;
    blockEndFrames_ = 0;
    readings_.reset();
}

void QuillaneLv2Plugin::applyParameters() {
    // The unit stores the parameters as a host sets them; the readings read the same values.
    float values[4];
    for (int i = 0; i < 4; ++i) {
        const AudioUnitParameterInfo& info = parameterInfo_[i];
        values[i] =
            clampedParameter(control_[kParameterPorts[i]], info.minValue, info.maxValue, info.defaultValue);
        // Integer parameters take whole values, as the host's scale points give them.
        if (i > 0) values[i] = std::nearbyint(values[i]);
    }
    // Most runs change nothing: the unit and the readings are told only of a change.
    if (std::memcmp(values, appliedParameters_, sizeof values) == 0) return;
    std::memcpy(appliedParameters_, values, sizeof values);
    for (int i = 0; i < 4; ++i)
        unit_.SetParameter(kParameterIds[i], kAudioUnitScope_Global, 0, values[i], 0);
    quillane::TunerParameters parameters;
    parameters.referencePitch = values[0];
    parameters.tuning = std::int32_t(values[1]);
    parameters.tonic = std::int32_t(values[2]);
    parameters.transpose = std::int32_t(values[3]);
    readings_.setParameters(parameters);
}

OSStatus QuillaneLv2Plugin::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                        UInt32, UInt32 frames, AudioBufferList* ioData) {
    // The unit reads straight from the host's input ports: its list is pointed at them, no copy.
    auto& self = *static_cast<QuillaneLv2Plugin*>(refCon);
    if (ioData->mNumberBuffers != self.channels_) return kAudio_ParamError;
    for (std::uint32_t c = 0; c < self.channels_; ++c) {
        ioData->mBuffers[c].mNumberChannels = 1;
        ioData->mBuffers[c].mDataByteSize = frames * UInt32(sizeof(Float32));
        ioData->mBuffers[c].mData = const_cast<float*>(self.in_[c] + self.sliceOffset_);
    }
    return noErr;
}

void QuillaneLv2Plugin::deliverBlock(void* context, const Float32* samples, UInt32 frames) {
    auto& self = *static_cast<QuillaneLv2Plugin*>(context);
    self.readings_.analyse(samples, frames);
    self.blockEndFrames_ += frames;
    if (!self.notifyOpen_) return;
    // One vector of floats per block; a block the buffer has no room for is left out of the port only.
    LV2_Atom_Forge& forge = self.forge_;
    const std::uint32_t bytes = sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Vector) + frames * sizeof(float);
    if (forge.offset + lv2_atom_pad_size(bytes) > forge.size) return;
    // Stamped with the frame of run() that holds the block's last sample.
    const std::uint64_t last = self.blockEndFrames_ - 1 - self.runStartFrames_;
    if (!lv2_atom_forge_frame_time(&forge, std::int64_t(last))) return;
    lv2_atom_forge_vector(&forge, sizeof(float), self.floatUrid_, frames, samples);
}

void QuillaneLv2Plugin::run(std::uint32_t frames) {
    applyParameters();
    notifyOpen_ = false;
    if (notify_ && floatUrid_) {
        // The host tells the room it gives in the atom's size; everything we write goes in its body.
        const std::uint32_t capacity = notify_->atom.size;
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notify_), capacity);
        notifyOpen_ = lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0) != 0;
    }

    runStartFrames_ = mediaFrames_;
    auto& list = *reinterpret_cast<AudioBufferList*>(list_.data());
    const bool connected = in_[0] && out_[0] && (channels_ == 1 || (in_[1] && out_[1]));
    for (sliceOffset_ = 0; connected && sliceOffset_ < frames;) {
        const std::uint32_t n = std::min(frames - sliceOffset_, maxFrames_);
        list.mNumberBuffers = channels_;
        for (std::uint32_t c = 0; c < channels_; ++c)
            list.mBuffers[c] = {1, n * UInt32(sizeof(Float32)), out_[c] + sliceOffset_};
        AudioTimeStamp ts{};
        ts.mSampleTime = Float64(mediaFrames_);
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        unit_.DoRender(&flags, &ts, 0, n, &list);
        mediaFrames_ += n;
        sliceOffset_ += n;
    }
    if (notifyOpen_) lv2_atom_forge_pop(&forge_, &sequenceFrame_);
    writeOutputs();
}

void QuillaneLv2Plugin::writeOutputs() {
    const QuillaneLv2Readings::Values& v = readings_.values();
    const float values[] = {v.frequency, v.note, v.deviation, v.ideal, v.level, v.locked ? 1.0f : 0.0f, 0.0f};
    for (std::uint32_t p = kFrequency; p <= kLatency; ++p)
        if (float* port = control_[p]) *port = values[p - kFrequency];
}
