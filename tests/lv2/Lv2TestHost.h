// SPDX-License-Identifier: MIT
// A small LV2 host on lilv, the library real hosts load plug-ins with: it finds the tuner's plug-ins in the
// build tree only (LV2_PATH), instantiates one with a URID map, connects its ports by symbol and runs it
// block by block. Also reads and writes the sound files the LV2 tests feed. [test-thread]
#pragma once

#include "lv2/plugin/QuillaneLv2Ports.h"
#include "support/Recordings.h"
#include "support/UridMap.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillane::test {

inline std::string lv2Path() {
    return std::string(QUILLANE_BINARY_DIR) + "/lv2";
}

// Interleaved samples of a sound file as floats.
struct Sound {
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
    std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
    std::vector<float> channel(int c) const {
        std::vector<float> v(frames());
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = samples[i * std::size_t(channels) + std::size_t(c)];
        return v;
    }
};

inline Sound readSound(const std::string& path) {
    SF_INFO info{};
    Sound s;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return s;
    s.channels = info.channels;
    s.rate = info.samplerate;
    s.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    s.samples.resize(std::size_t(sf_readf_float(f, s.samples.data(), info.frames)) *
                     std::size_t(info.channels));
    sf_close(f);
    return s;
}

// 32-bit float WAV: what goes in comes back bit for bit.
inline bool writeFloatWav(const std::string& path, const Sound& s) {
    SF_INFO info{};
    info.channels = s.channels;
    info.samplerate = s.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const sf_count_t n = sf_writef_float(f, s.samples.data(), sf_count_t(s.frames()));
    sf_close(f);
    return n == sf_count_t(s.frames());
}

// One plug-in instance with every port it has connected to storage of its own (audio ports to
// caller-chosen buffers through connectAudio).
class Lv2TestHost {
  public:
    Lv2TestHost(const char* uri, double rate, bool withUridMap = true) {
        setenv("LV2_PATH", lv2Path().c_str(), 1);
        world_ = lilv_world_new();
        lilv_world_load_all(world_);
        LilvNode* u = lilv_new_uri(world_, uri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), u);
        lilv_node_free(u);
        if (!plugin_) return;
        mapFeature_ = {LV2_URID__map, uridMap_.map()};
        features_ = {withUridMap ? &mapFeature_ : nullptr, nullptr};
        instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
        if (!instance_) return;
        control_.resize(lilv_plugin_get_num_ports(plugin_), 0.0f);
        for (std::uint32_t i = 0; i < control_.size(); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            symbols_[lilv_node_as_string(lilv_port_get_symbol(plugin_, port))] = i;
            LilvNode* def = nullptr;
            lilv_port_get_range(plugin_, port, &def, nullptr, nullptr);
            if (def) control_[i] = lilv_node_as_float(def);
            lilv_node_free(def);
            if (isA(port, LV2_CORE__ControlPort)) lilv_instance_connect_port(instance_, i, &control_[i]);
        }
        notify_.resize(quillane::lv2::kNotifyMinimumBytes / sizeof(std::uint64_t));
    }
    ~Lv2TestHost() {
        if (instance_) {
            if (active_) lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
        lilv_world_free(world_);
    }
    Lv2TestHost(const Lv2TestHost&) = delete;
    Lv2TestHost& operator=(const Lv2TestHost&) = delete;

    bool ready() const { return instance_ != nullptr; }
    std::uint32_t port(const std::string& symbol) const {
        const auto it = symbols_.find(symbol);
        return it == symbols_.end() ? ~0u : it->second;
    }
    float& control(const std::string& symbol) { return control_.at(port(symbol)); }
    void connect(const std::string& symbol, void* data) {
        lilv_instance_connect_port(instance_, port(symbol), data);
    }
    // The atom port, with the room the plug-in declares.
    void connectNotify() { connect(lv2::kSymbolNotify, notify_.data()); }
    // The control port, as a host that sends its transport connects it. A position says, at a frame of the
    // next run(), how fast the transport moves (0 stopped) and at which frame it is; each run() carries the
    // positions set for it only, as a host writes the port afresh every cycle.
    struct Position {
        std::uint32_t at;
        float speed;
        std::int64_t frame;
    };
    void connectTransport() {
        setPositions({});
        connect(lv2::kSymbolControl, transport_.data());
    }
    // As the plug-in's user interface does while it is open: every run() carries its renewal (or, once
    // closed, one closing message), on the control port, before the positions.
    enum class Ui { None, Open, Closing };
    void setUi(Ui ui) {
        ui_ = ui;
        connectTransport();
    }
    void setPositions(const std::vector<Position>& positions) {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, uridMap_.map());
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(transport_.data()),
                                  transport_.size() * sizeof(std::uint64_t));
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (ui_ != Ui::None) {
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0,
                                  urid(ui_ == Ui::Open ? lv2::kUiOpenUri : lv2::kUiClosedUri));
            lv2_atom_forge_pop(&forge, &object);
            if (ui_ == Ui::Closing) ui_ = Ui::None;
        }
        for (const Position& p : positions) {
            lv2_atom_forge_frame_time(&forge, p.at);
            lv2_atom_forge_object(&forge, &object, 0, urid(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, urid(LV2_TIME__speed));
            lv2_atom_forge_float(&forge, p.speed);
            lv2_atom_forge_key(&forge, urid(LV2_TIME__frame));
            lv2_atom_forge_long(&forge, p.frame);
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
    }
    void activate() {
        lilv_instance_activate(instance_);
        active_ = true;
    }
    void run(std::uint32_t frames) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
        seq->atom.size = std::uint32_t(notify_.size() * sizeof(std::uint64_t)) - sizeof(LV2_Atom);
        lilv_instance_run(instance_, frames);
        setPositions({});
    }
    const LV2_Atom_Sequence& notify() const {
        return *reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
    }
    LV2_URID urid(const char* uri) { return uridMap_.map()->map(uridMap_.map()->handle, uri); }

  private:
    bool isA(const LilvPort* port, const char* classUri) {
        LilvNode* n = lilv_new_uri(world_, classUri);
        const bool is = lilv_port_is_a(plugin_, port, n);
        lilv_node_free(n);
        return is;
    }

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    UridMap uridMap_;
    LV2_Feature mapFeature_{};
    std::vector<const LV2_Feature*> features_;
    std::vector<float> control_;
    std::vector<std::uint64_t> notify_;
    std::vector<std::uint64_t> transport_ = std::vector<std::uint64_t>(512);
    std::map<std::string, std::uint32_t> symbols_;
    bool active_ = false;
    Ui ui_ = Ui::None;
};

} // namespace quillane::test
