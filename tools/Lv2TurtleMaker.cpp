// SPDX-License-Identifier: MIT
// Build-time tool: writes the Turtle data of the LV2 bundle (manifest.ttl, quillane.ttl, presets.ttl) from
// the sources the unit and the view use, so that it can never drift from them: the parameter names, ranges
// and defaults come from the unit itself (TunerUnit's parameter information), the temperament scale points
// from the view's Temperaments.txt as the tuner core loads it (the same names in the same order as the view
// lists them). Usage: Lv2TurtleMaker TEMPERAMENTS_TXT OUTPUT_DIR MODULE_FILE_NAME. Single-threaded.
#include "core/Temperaments.h"
#include "lv2/plugin/QuillaneLv2Parameters.h"
#include "lv2/plugin/QuillaneLv2Ports.h"
#include "text/ReplaceError.h"
#include "text/ReplacingWriter.h"
#include "unit/TunerUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quillane::lv2;

// Generates the three Turtle files of the bundle as text in memory and then writes them out. The
// parameter descriptions are queried from a temporary unit and the temperament names from the
// loaded table; both feed the plug-in description, while the presets need the names alone. Names
// and parameters are matched by position throughout, so the order of these lists is part of the
// contract. Everything that can fail before writing is checked first, so a bad input leaves the
// output files untouched.
struct Parameter {
    std::string name;
    float minValue, maxValue, defaultValue;
};

// An empty file and one that cannot be opened both give an empty string, which main reports as
// unreadable.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string();
}

// The names the "Tuning" parameter counts through, in the view's order, as the core loads them from the
// resource the plug-in ships (the built-in table when it cannot be read, as for the view).
std::vector<std::string> temperamentNames(const std::string& resource) {
    const quillane::Temperaments t = resource.empty()
                                         ? quillane::Temperaments::load(std::nullopt)
                                         : quillane::Temperaments::load(std::string_view(resource));
    // The names are copied out, as the table itself goes away on return.
    std::vector<std::string> names;
    for (const quillane::Temperament& e : t.entries())
        names.push_back(e.name);
    return names;
}

// Fills `out` in the order of the ids below, and pluginData relies on it: 0 is the reference
// pitch, 1 the tuning, 2 the tonic, 3 the transposition. A new id in the middle would shift every
// later name and range onto the wrong port.
bool unitParameters(std::vector<Parameter>& out) {
    TunerUnit unit(nullptr);
    unit.PostConstructor();
    for (AudioUnitParameterID id : {kParam_ReferencePitch, kParam_Tuning, kParam_Tonic, kParam_Transpose}) {
        AudioUnitParameterInfo info{};
        if (unit.GetParameterInfo(kAudioUnitScope_Global, id, info) != noErr) return false;
        out.push_back({info.name, info.minValue, info.maxValue, info.defaultValue});
    }
    unit.PreDestructor();
    return true;
}

// Makes a Turtle string literal. Only the quote and the backslash are escaped; other bytes, UTF-8
// included, are copied as they stand.
std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + '"';
}

// Shortest decimal that reads back as the same float.
std::string number(float v) {
    // Precision grows until the text reads back equal, and nine significant digits suffice for
    // every finite float. 415 fails at one and two digits and passes at three; 440 passes at two,
    // as 4.4e+02.
    for (int digits = 1; digits <= 9; ++digits) {
        std::ostringstream s;
        s << std::setprecision(digits) << v;
        if (std::strtof(s.str().c_str(), nullptr) == v) {
            std::string t = s.str();
            // A bare "415" would be a Turtle integer, so it becomes "415.0". Text with a point or
            // an exponent, such as 5e+03, is already a decimal or a double.
            if (t.find_first_of(".e") == std::string::npos) t += ".0";
            return t;
        }
    }
    return std::to_string(v);
}

// The position is the value of the tonic port, from 0 for C to 11 for B, so the order must not
// change.
const char* const kTonicNames[12] = {"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                     "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};

// Written at the head of all three files, since Turtle prefixes hold only within the file that
// declares them. The blank line at the end separates them from the first subject.
constexpr const char* kPrefixes = R"(@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .
@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix foaf:  <http://xmlns.com/foaf/0.1/> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .
@prefix time:  <http://lv2plug.in/ns/ext/time#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .
@prefix opts:  <http://lv2plug.in/ns/ext/options#> .
@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .

)";

// One plug-in of the bundle. Each gets its own full description and its own copy of every preset,
// and `channels` decides how many audio ports it has in each direction.
struct Variant {
    const char* uri;
    const char* name;
    int channels;
};
const Variant kVariants[] = {{kMonoUri, "Quillane Tuner (mono)", 1},
                             {kStereoUri, "Quillane Tuner (stereo)", 2}};

// Writes the inputs first and then the outputs, leaving `index` at the first free port number: 2
// for mono, 4 for stereo, where in_l, in_r, out_l and out_r take 0 to 3.
void audioPorts(std::ostream& o, const Variant& v, int& index) {
    static const char *const monoIn[] = {"in"}, *const monoOut[] = {"out"};
    static const char *const stereoIn[] = {"in_l", "in_r"}, *const stereoOut[] = {"out_l", "out_r"};
    for (int dir = 0; dir < 2; ++dir)
        for (int c = 0; c < v.channels; ++c) {
            const char* symbol =
                v.channels == 1 ? (dir ? monoOut : monoIn)[c] : (dir ? stereoOut : stereoIn)[c];
            std::string name = dir ? "Output" : "Input";
            if (v.channels == 2) name += c ? " Right" : " Left";
            o << "    lv2:port [\n        a lv2:AudioPort , lv2:" << (dir ? "OutputPort" : "InputPort")
              << " ;\n        lv2:index " << index++ << " ;\n        lv2:symbol \"" << symbol
              << "\" ;\n        lv2:name \"" << name << "\" ;\n    ] ;\n";
        }
}

// `last`: the plug-in's description ends with this port.
void controlPort(std::ostream& o, int index, bool output, const char* symbol, const std::string& name,
                 float minValue, float maxValue, float defaultValue, const std::string& extra,
                 bool last = false) {
    // `extra` goes in verbatim ahead of the closing bracket, so it must be empty or made of whole
    // lines that each end in a semicolon. The final full stop ends the Turtle subject; a port
    // written after `last` would belong to nothing.
    o << "    lv2:port [\n        a lv2:ControlPort , lv2:" << (output ? "OutputPort" : "InputPort")
      << " ;\n        lv2:index " << index << " ;\n        lv2:symbol \"" << symbol
      << "\" ;\n        lv2:name " << quoted(name) << " ;\n        lv2:default " << number(defaultValue)
      << " ;\n        lv2:minimum " << number(minValue) << " ;\n        lv2:maximum " << number(maxValue)
      << " ;\n"
      << extra << (last ? "    ] .\n\n" : "    ] ;\n");
}

// Label i stands for the value first + i, written with ".0" to look like the decimals of the
// port's range.
std::string scalePoints(const std::vector<std::string>& labels, int first) {
    std::string s;
    for (std::size_t i = 0; i < labels.size(); ++i)
        s += "        lv2:scalePoint [ rdfs:label " + quoted(labels[i]) + " ; rdf:value " +
             std::to_string(first + int(i)) + ".0 ] ;\n";
    return s;
}

// Expects the four parameters in the order unitParameters gives them, and the same temperament
// list that presetData numbers its tunings by.
std::string pluginData(const std::vector<Parameter>& params, const std::vector<std::string>& temperaments) {
    std::ostringstream o;
    // Declared here and not with the common prefixes because only this file uses it, for the
    // rdf:value of the scale points.
    o << kPrefixes << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n";
    // The interface finds the analysis port by symbol, so the literal "notify" has to stay the
    // same as kSymbolNotify, which names that port further down.
    o << "<" << kUiUri << ">\n    a ui:X11UI ;\n    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature ui:parent , ui:resize , opts:options ;\n"
      << "    lv2:extensionData ui:idleInterface , ui:showInterface ;\n"
      << "    ui:portNotification [ ui:plugin <" << kMonoUri << "> ; lv2:symbol \"notify\" ; "
      << "ui:protocol atom:eventTransfer ] ,\n"
      << "        [ ui:plugin <" << kStereoUri << "> ; lv2:symbol \"notify\" ; "
      << "ui:protocol atom:eventTransfer ] .\n\n";

    // The "Tuning" parameter counts through equal temperament and then the named temperaments. The unit
    // takes up to 31 (a host's own table may be longer than the bundle's); the port reaches as far as the
    // bundle's table does, so that every value it offers has a name and tunes as that name says.
    std::vector<Parameter> ports = params;
    // Changes the copy only; the caller's parameters keep the unit's own range.
    ports[1].maxValue = quillane::lv2::portRange(kParam_Tuning, temperaments.size()).maxValue;
    std::vector<std::string> tuningLabels{"Equal Temperament"};
    // Value 0 is equal temperament, so value i + 1 takes temperaments[i]: a maximum of 3 gives
    // four labels, the last being temperaments[2]. The maximum must not exceed the number of
    // names, or this would read past the list.
    for (std::size_t i = 0; int(i) + 1 <= int(ports[1].maxValue); ++i)
        tuningLabels.push_back(temperaments[i]);
    const std::vector<std::string> tonics(std::begin(kTonicNames), std::end(kTonicNames));

    for (const Variant& v : kVariants) {
        // Opens one Turtle subject that stays open until the last port, so each statement in
        // between ends in a semicolon. The version numbers come from single bytes: 0x00010203
        // would give minor 1 and micro 2, and its lowest byte is not written.
        o << "<" << v.uri << ">\n    a lv2:Plugin , lv2:AnalyserPlugin ;\n"
          << "    doap:name " << quoted(v.name) << " ;\n"
          << "    doap:license <http://opensource.org/licenses/MIT> ;\n"
          << "    lv2:project [ doap:name \"Quillane\" ] ;\n"
          << "    lv2:microVersion " << ((kTunerUnitVersion >> 8) & 0xFF) << " ;\n"
          << "    lv2:minorVersion " << ((kTunerUnitVersion >> 16) & 0xFF) << " ;\n"
          << "    rdfs:comment \"A chromatic tuner: passes the audio through untouched and reports the held "
             "pitch, the note, its deviation in the chosen temperament and the level.\" ;\n"
          << "    lv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength , urid:map "
             ";\n"
          << "    ui:ui <" << kUiUri << "> ;\n";
        // Hosts connect ports by these numbers, so the order of the statements below is an
        // interface and must agree with the plug-in's own numbering. Mono has audio at 0 and 1,
        // parameters at 2 to 5, readings at 6 to 12, then the notify, control and estimator ports
        // at 13, 14 and 15; stereo is two higher from the parameters on.
        int index = 0;
        audioPorts(o, v, index);
        // Parallel to `ports`: symbols[p] and ports[p] must describe the same parameter.
        const char* symbols[] = {kSymbolReference, kSymbolTemperament, kSymbolTonic, kSymbolTransposition};
        // The tuning and the tonic are enumerations, so a host can offer names instead of numbers.
        // The transposition is a plain integer, and the reference pitch alone stays continuous.
        for (int p = 0; p < 4; ++p) {
            std::string extra;
            if (p == 0) extra = "        units:unit units:hz ;\n";
            if (p == 1)
                extra = "        lv2:portProperty lv2:integer , lv2:enumeration ;\n" +
                        scalePoints(tuningLabels, 0);
            if (p == 2)
                extra = "        lv2:portProperty lv2:integer , lv2:enumeration ;\n" + scalePoints(tonics, 0);
            if (p == 3)
                extra = "        lv2:portProperty lv2:integer ;\n        units:unit units:semitone12TET ;\n";
            controlPort(o, index++, false, symbols[p], ports[p].name, ports[p].minValue, ports[p].maxValue,
                        ports[p].defaultValue, extra);
        }
        // From here to the latency port the plug-in reports values to the host. Their ranges are
        // set here, as the unit's parameter information is not asked about them.
        controlPort(o, index++, true, kSymbolFrequency, "Frequency", 0, 5000, 0,
                    "        units:unit units:hz ;\n");
        controlPort(o, index++, true, kSymbolNote, "Note", 0, 127, 0,
                    "        lv2:portProperty lv2:integer ;\n        units:unit units:midiNote ;\n");
        // Fifty cents either way is half a semitone, the furthest a pitch can lie from the nearest
        // equal-tempered note.
        controlPort(o, index++, true, kSymbolDeviation, "Deviation", -50, 50, 0,
                    "        units:unit units:cent ;\n");
        controlPort(o, index++, true, kSymbolIdeal, "Ideal Frequency", 0, 5000, 0,
                    "        units:unit units:hz ;\n");
        controlPort(o, index++, true, kSymbolLevel, "Level", 0, kTunerFullScaleLevel, 0, "");
        controlPort(o, index++, true, kSymbolLocked, "Locked", 0, 1, 0,
                    "        lv2:portProperty lv2:toggled ;\n");
        // Minimum, maximum and default are all 0, so the port declares that no delay is added; the
        // designation lets hosts recognise it as the latency report.
        controlPort(o, index++, true, kSymbolLatency, "Latency", 0, 0, 0,
                    "        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency , "
                    "lv2:integer , pprops:notOnGUI ;\n        units:unit units:frame ;\n");
        // Written by hand because controlPort describes only single-valued ports with a range, and
        // this one carries a sequence of events. The minimum size tells the host how large a
        // buffer to provide, and the connection is optional for hosts that do not read it.
        o << "    lv2:port [\n        a atom:AtomPort , lv2:OutputPort ;\n        atom:bufferType "
             "atom:Sequence ;\n        atom:supports atom:Vector , atom:Double ;\n        lv2:index "
          << index++ << " ;\n        lv2:symbol \"" << kSymbolNotify
          << "\" ;\n        lv2:name \"Analysis Blocks\" ;\n        lv2:portProperty lv2:connectionOptional "
             ";\n"
          << "        rsz:minimumSize " << kNotifyMinimumBytes << " ;\n    ] ;\n";
        // The host's transport: where it starts rolling or lands, the analysis starts over; and the plug-in's
        // own interface saying it is open or closing (objects of the plug-in's own types). Last, after the
        // ports hosts already know by index.
        o << "    lv2:port [\n        a atom:AtomPort , lv2:InputPort ;\n        atom:bufferType "
             "atom:Sequence ;\n"
          << "        atom:supports time:Position , atom:Object ;\n        lv2:designation lv2:control ;\n   "
             "     "
             "lv2:index "
          << index++ << " ;\n        lv2:symbol \"" << kSymbolControl
          << "\" ;\n        lv2:name \"Transport\" ;\n        lv2:portProperty lv2:connectionOptional ;\n"
          << "    ] ;\n";
        // Which estimator the outputs follow; the editor view always shows the faithful one. After every
        // port before it, so that saved sessions and presets load unchanged.
        controlPort(o, index++, false, kSymbolEstimator, "Estimator", 0, 1, 0,
                    "        lv2:portProperty lv2:integer , lv2:enumeration ;\n" +
                        scalePoints({"Faithful", "Precise"}, 0),
                    true);
    }
    return o.str();
}

// `id` ends up in the preset's URI, so it must be unique in the table and free of characters a URI
// cannot hold; changing one makes a different preset to hosts. The temperament is kept by name
// because its number depends on its place in the table.
struct Preset {
    const char* id;
    const char* label;
    float reference;
    const char* temperament; // null: equal temperament
    int tonic, transposition;
};
// Temperament names must match the loaded table exactly, letter case included; a mismatch stops
// the tool before it writes anything.
const Preset kPresets[] = {
    {"a440", "Concert A440, equal temperament", 440.0f, nullptr, 0, 0},
    {"a442", "Orchestra A442, equal temperament", 442.0f, nullptr, 0, 0},
    {"a415-werckmeister3", "Baroque A415, Werckmeister III", 415.0f, "Werckmeister III", 0, 0},
    {"a430-vallotti", "Classical A430, Vallotti", 430.0f, "Vallotti", 0, 0},
    {"bflat", "B-flat instrument (transposition -2)", 440.0f, nullptr, 0, -2},
};

// Builds two texts in step: short entries for the manifest, by which a host discovers the presets,
// and the full values for presets.ttl. On failure only `error` is set.
bool presetData(const std::vector<std::string>& temperaments, std::string& manifest, std::string& data,
                std::string& error) {
    std::ostringstream m, d;
    d << kPrefixes;
    for (const Variant& v : kVariants)
        for (const Preset& p : kPresets) {
            // 0 means equal temperament and also serves as "not found" below, which works because
            // named temperaments start at 1.
            int tuning = 0;
            if (p.temperament) {
                // A name in the fifth place gives tuning 5, the number pluginData labels with it.
                // There is no early exit, so of two equal names the later one counts.
                for (std::size_t i = 0; i < temperaments.size(); ++i)
                    if (temperaments[i] == p.temperament) tuning = int(i) + 1;
                if (tuning == 0) {
                    error = std::string("the preset temperament ") + p.temperament +
                            " is not in Temperaments.txt";
                    return false;
                }
            }
            // The variant's URI is part of the preset's, so mono and stereo never share one: five
            // presets give ten entries. Both texts must use this same string, or the manifest
            // would point at a preset that presets.ttl does not describe.
            const std::string uri = std::string(v.uri) + "#preset-" + p.id;
            m << "<" << uri << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << v.uri
              << "> ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
            // Ports are named by symbol, not by index, so presets do not depend on the port order.
            // The estimator is not among them, so a preset leaves it unmentioned.
            d << "<" << uri << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << v.uri
              << "> ;\n    rdfs:label " << quoted(p.label) << " ;\n"
              << "    lv2:port [ lv2:symbol \"" << kSymbolReference << "\" ; pset:value "
              << number(p.reference) << " ] ,\n        [ lv2:symbol \"" << kSymbolTemperament
              << "\" ; pset:value " << tuning << ".0 ] ,\n        [ lv2:symbol \"" << kSymbolTonic
              << "\" ; pset:value " << p.tonic << ".0 ] ,\n        [ lv2:symbol \"" << kSymbolTransposition
              << "\" ; pset:value " << p.transposition << ".0 ] .\n\n";
        }
    manifest = m.str();
    data = d.str();
    return true;
}

// Written next to the target and renamed over it: a reader never sees half a file. The one-line error on
// standard error when that fails.
bool writeFile(const std::string& path, const std::string& text) {
    // The commit comes last, once the whole text has been written. Only ReplaceError is turned
    // into a false return; other exceptions pass through to the caller.
    try {
        quillane::text::ReplacingWriter out("Lv2TurtleMaker:", path);
        out.write(text.data(), text.size());
        out.commit();
        return true;
    } catch (const quillane::text::ReplaceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

} // namespace

// Exits with 2 for wrong usage, 1 when reading, describing or writing fails, and 0 once all three
// files are written.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TEMPERAMENTS_TXT_IN OUTPUT_DIR MODULE_FILE_NAME\n", argv[0]);
        return 2;
    }
    const std::string resource = readFile(argv[1]);
    if (resource.empty()) {
        std::fprintf(stderr, "Lv2TurtleMaker: cannot read %s\n", argv[1]);
        return 1;
    }
    // This one list numbers both the tuning labels and the presets, which keeps the two files in
    // agreement.
    const std::vector<std::string> temperaments = temperamentNames(resource);
    std::string error;
    std::vector<Parameter> params;
    if (!unitParameters(params)) {
        std::fprintf(stderr, "Lv2TurtleMaker: the unit did not describe its parameters\n");
        return 1;
    }
    std::string presetManifest, presets;
    if (!presetData(temperaments, presetManifest, presets, error)) {
        std::fprintf(stderr, "Lv2TurtleMaker: %s\n", error.c_str());
        return 1;
    }

    // Hosts read the manifest of every bundle while scanning, so it holds only what identifies
    // each item and names its binary, and points to the larger files for the rest.
    std::ostringstream manifest;
    manifest << kPrefixes;
    // The module name goes between the angle brackets unescaped, as a URI relative to the bundle,
    // so it must not contain spaces or brackets.
    for (const Variant& v : kVariants)
        manifest << "<" << v.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << argv[3]
                 << "> ;\n    rdfs:seeAlso <quillane.ttl> .\n\n";
    // The interface is a binary of its own, apart from the module that both plug-in variants
    // share.
    manifest << "<" << kUiUri << ">\n    a ui:X11UI ;\n    ui:binary <" << kUiModuleFileName
             << "> ;\n    rdfs:seeAlso <quillane.ttl> .\n\n";
    manifest << presetManifest;

    const std::string dir = argv[2];
    // The first pair spells out its type because the element type of the list cannot be deduced
    // from the bare braces after it. All three texts are complete before the first write, and the
    // first failed write ends the run.
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"manifest.ttl", manifest.str()},
                                     {"quillane.ttl", pluginData(params, temperaments)},
                                     {"presets.ttl", presets}})
        if (!writeFile(dir + "/" + name, text)) return 1;
    return 0;
}
