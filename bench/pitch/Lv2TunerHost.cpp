// SPDX-License-Identifier: MIT
// quillane-lv2-tuner URI FILE [SYMBOL]: a minimal LV2 host (lilv) that runs any tuner plug-in over a sound
// file as a live host would, in calls of 256 frames, and prints the control output SYMBOL (default
// "freq_out", hertz) at the end of every block of 3/55 s as "END-SECONDS<tab>VALUE", then one line
// "# cpu SECONDS audio SECONDS" with the thread CPU time spent inside run(). Audio inputs get the file mixed
// to mono, control inputs their defaults, atom inputs an empty sequence. [main-thread]
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kBlockSeconds = 0.05454545454545454; // 3/55 s, the grid every estimator is scored on
constexpr std::uint32_t kCallFrames = 256;
constexpr std::size_t kAtomCapacity = 65536;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::map<std::string, LV2_URID>& uris() {
    static std::map<std::string, LV2_URID> ids;
    return ids;
}
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    return uris().try_emplace(uri, LV2_URID(uris().size() + 1)).first->second;
}
const char* unmapUri(LV2_URID_Unmap_Handle, LV2_URID urid) {
    for (const auto& [uri, id] : uris())
        if (id == urid) return uri.c_str();
    return nullptr;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "quillane-lv2-tuner: %s\n", why.c_str());
    return 1;
}

// One pass of the file through a fresh instance: the watched port's value at every block end, and the
// thread CPU time inside run().
bool runOnce(const LilvPlugin* plugin, const LV2_Feature* const* features, int rate,
             const std::vector<float>& mono, const std::string& symbol, LilvNode* audio, LilvNode* control,
             LilvNode* atom, LilvNode* input, std::vector<std::pair<double, float>>& readings, double& cpu,
             std::uint64_t& done) {
    cpu = 0.0;
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr) return false;

    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> values(ports, 0.0f), mins(ports), maxs(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    std::vector<std::vector<float>> audioBuffers;
    std::vector<std::vector<std::uint64_t>> atomBuffers;
    std::vector<std::pair<std::uint32_t, bool>> atomPorts; // index, is input
    std::uint32_t watched = ports;
    for (std::uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool in = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, audio)) {
            if (in)
                lilv_instance_connect_port(instance, p, nullptr); // connected per call below
            else {
                audioBuffers.emplace_back(kCallFrames);
                lilv_instance_connect_port(instance, p, audioBuffers.back().data());
            }
        } else if (lilv_port_is_a(plugin, port, control)) {
            values[p] = in && !std::isnan(defaults[p]) ? defaults[p] : 0.0f;
            lilv_instance_connect_port(instance, p, &values[p]);
            if (symbol == lilv_node_as_string(lilv_port_get_symbol(plugin, port))) watched = p;
        } else if (lilv_port_is_a(plugin, port, atom)) {
            atomBuffers.emplace_back(kAtomCapacity / 8, 0);
            atomPorts.emplace_back(p, in);
            lilv_instance_connect_port(instance, p, atomBuffers.back().data());
        } else {
            lilv_instance_connect_port(instance, p, nullptr);
        }
    }
    if (watched == ports) {
        lilv_instance_free(instance);
        return false;
    }
    const LV2_URID sequenceType = mapUri(nullptr, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri(nullptr, LV2_ATOM__Chunk);
    lilv_instance_activate(instance);

    const auto blockFrames = static_cast<std::uint64_t>(static_cast<double>(rate) * kBlockSeconds);
    std::vector<float> in(kCallFrames);
    std::uint64_t nextBlockEnd = blockFrames;
    done = 0;
    while (done + kCallFrames <= mono.size()) {
        // Each call's atom inputs are empty sequences and its outputs have their whole capacity.
        for (std::size_t a = 0; a < atomPorts.size(); ++a) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers[a].data());
            seq->atom.type = atomPorts[a].second ? sequenceType : chunkType;
            seq->atom.size = atomPorts[a].second ? sizeof(LV2_Atom_Sequence_Body)
                                                 : std::uint32_t(kAtomCapacity - sizeof(LV2_Atom));
            seq->body.unit = 0;
            seq->body.pad = 0;
        }
        std::copy(mono.begin() + long(done), mono.begin() + long(done + kCallFrames), in.begin());
        for (std::uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            if (lilv_port_is_a(plugin, port, audio) && lilv_port_is_a(plugin, port, input))
                lilv_instance_connect_port(instance, p, in.data());
        }
        const double start = threadSeconds();
        lilv_instance_run(instance, kCallFrames);
        cpu += threadSeconds() - start;
        done += kCallFrames;
        // The block ends inside this call read what the plug-in shows after it.
        while (nextBlockEnd <= done) {
            readings.emplace_back(double(nextBlockEnd) / rate, values[watched]);
            nextBlockEnd += blockFrames;
        }
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    return true;
}

int run(const std::string& uri, const std::string& path, const std::string& symbol) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return fail(path + ": " + sf_strerror(nullptr));
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * channels);
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float x = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            x += frames[i * channels + c];
        mono[i] = x / static_cast<float>(channels);
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    if (plugin == nullptr) return fail("no LV2 plug-in " + uri);
    LV2_URID_Map map{nullptr, mapUri};
    LV2_URID_Unmap unmap{nullptr, unmapUri};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    LV2_Feature idle{"http://lv2plug.in/ns/extensions/ui#idleInterface", nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &idle, nullptr};
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    // Three passes, each through an instance of its own: the readings of the first, the least CPU time of
    // the three, the one least disturbed by the rest of a shared machine.
    std::vector<std::pair<double, float>> readings;
    double cpu = 0.0;
    std::uint64_t done = 0;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::pair<double, float>> these;
        double spent = 0.0;
        if (!runOnce(plugin, features, info.samplerate, mono, symbol, audio, control, atom, input, these,
                     spent, done))
            return fail("could not instantiate " + uri + " or it has no control port " + symbol);
        cpu = pass == 0 ? spent : std::min(cpu, spent);
        if (pass == 0) readings = std::move(these);
    }
    lilv_node_free(uriNode);
    for (LilvNode* n : {audio, control, atom, input})
        lilv_node_free(n);
    lilv_world_free(world);
    for (const auto& [t, v] : readings)
        std::printf("%.6f\t%.6f\n", t, double(v));
    std::printf("# cpu %.9f audio %.6f\n", cpu, double(done) / info.samplerate);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: quillane-lv2-tuner URI FILE [SYMBOL]\n");
        return 2;
    }
    return run(argv[1], argv[2], argc == 4 ? argv[3] : "freq_out");
}
