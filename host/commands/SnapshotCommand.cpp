// SPDX-License-Identifier: MIT
// quillane snapshot FILE --at SECONDS -o view.png: processes the file up to that moment as fast as it can,
// with the view's clock on the media time, then draws the editor view off screen into a PNG file and prints
// what it shows: the readout and each LED with its frame in the picture and its image. With --view stage it
// draws the stage view instead, at 960 x 600, and prints its texts. [main-thread]
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/commands/StageViews.h"
#include "host/engine/RunStart.h"
#include "host/session/TunerHost.h"
#include "text/ReplacingWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage = "usage: quillane snapshot FILE --at SECONDS -o VIEW.png [--view editor|stage] "
                           "[settings]\n"
                           "  FILE                 any sound file libsndfile reads\n"
                           "  --at SECONDS         how much of the file the view has heard\n"
                           "  -o, --output FILE    the PNG file to write\n"
                           "  --view V             the editor view (the default) or the stage view\n"
                           "Prints one JSON object: the picture, the readout and every LED (frame, image).\n";

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string describeLed(const Editor& editor, const char* outlet) {
    auto* led = dynamic_cast<NSView*>(editor.object(outlet));
    if (led == nullptr) return "";
    const NSRect r = editor.frameInView(led);
    char frame[128];
    std::snprintf(frame, sizeof frame, ",\"x\":%g,\"y\":%g,\"width\":%g,\"height\":%g}", r.origin.x,
                  r.origin.y, r.size.width, r.size.height);
    return "{\"name\":" + quoted(outlet) + ",\"colour\":" + quoted(ledColourName(editor.ledColour(outlet))) +
           ",\"image\":" + quoted(editor.ledImageName(outlet)) + frame;
}

} // namespace

int runSnapshot(const std::vector<std::string>& args) {
    HostOptions options = parseHostOptions("snapshot", args, kSnapshotOptionSet);
    if (options.help) {
        StandardOutput::print("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    startRun(options);
    options.fast = true;
    // Where the picture goes is known before any of the file is processed.
    quillane::text::ReplacingWriter::checkPlace("-o", options.output, options.file, "the audio file");
    std::unique_ptr<AudioSource> source = openSource(options);
    const double rate = source->sampleRate();
    auto pastTheEnd = [&](double seconds) {
        char at[32], length[32];
        std::snprintf(at, sizeof at, "%g", *options.at);
        std::snprintf(length, sizeof length, "%.3f", seconds);
        return HostError(std::string("--at ") + at + ": past the end of " + options.file + " (" + length +
                         " s long)");
    };
    // In seconds first: a frame position converted from a huge time would overflow before any comparison.
    const double wanted = *options.at * rate;
    if (source->frames() >= 0 && wanted > double(source->frames())) throw pastTheEnd(source->frames() / rate);
    if (!(wanted < 0x1p62))
        throw pastTheEnd(double(INT64_MAX) / rate); // no file of unknown length is so long
    const auto stopFrame = static_cast<std::int64_t>(std::llround(wanted));

    NSAutoreleasePool pool;
    TunerHost host(options, std::move(source), stopFrame);
    // The stage model follows the blocks on their media time, as the stage window would have.
    double blockSeconds = 0;
    StageViews stage(host, options, [&blockSeconds] { return blockSeconds; });
    const auto feed = stage.feeder();
    const auto blockRate = static_cast<float>(host.session().sampleRate());
    // Rendering waits for each block to be handled.
    host.session().tapBlocks([&blockSeconds, feed, blockRate](const DeliveredBlock& block) {
        blockSeconds = block.seconds;
        feed(block.samples.data(), static_cast<std::uint32_t>(block.samples.size()), blockRate);
    });
    host.session().start();
    host.session().runUntilFinished();
    if (!host.session().failure().empty()) throw HostError(host.session().failure());
    const auto rendered = static_cast<std::int64_t>(host.session().framesRendered());
    if (rendered < stopFrame) throw pastTheEnd(double(rendered) / rate);
    if (options.view && StageViews::parse(*options.view) == StageViews::View::Stage) {
        stage.look();
        const StageContent c = stage.picture(options.output);
        const auto text = [](const QString& s) { return quoted(s.toStdString()); };
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, ",\"time\":%.6f,\"width\":%d,\"height\":%d",
                      double(rendered) / rate, StageViews::kPictureWidth, StageViews::kPictureHeight);
        StandardOutput::write("{\"png\":" + quoted(options.output) + numbers + ",\"note\":" +
                              text(c.letter + c.accidental + c.octave) + ",\"cents\":" + text(c.cents) +
                              ",\"status\":" + text(c.status) + ",\"settings\":" + text(c.settings) + "}\n");
        host.savePresetIfAsked();
        return 0;
    }

    Editor& editor = host.editor();
    NSView* view = editor.view();
    {
        quillane::text::ReplacingWriter picture("-o", options.output);
        errno = 0;
        if (!view->writePNGToFile(NSString::stringWithStdString(picture.temporaryPath())))
            picture.fail(errno != 0 ? std::strerror(errno) : "the picture could not be encoded");
        picture.commit();
    }

    const ViewState s = editor.state();
    std::string out = "{\"png\":" + quoted(options.output);
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, ",\"time\":%.6f,\"width\":%g,\"height\":%g,\"level\":%d",
                  double(rendered) / rate, view->frame().size.width, view->frame().size.height, s.level);
    out += numbers;
    const std::pair<const char*, const std::string*> fields[] = {
        {"note", &s.note},     {"accidental", &s.accidental}, {"octave", &s.octave},
        {"actual", &s.actual}, {"ideal", &s.ideal},           {"diff", &s.diff},
        {"cents", &s.cents}};
    for (const auto& [name, value] : fields)
        out += std::string(",\"") + name + "\":" + quoted(*value);
    out += ",\"leds\":[";
    bool first = true;
    for (const auto& names : {std::vector<const char*>(kLevelLedNames.begin(), kLevelLedNames.end()),
                              std::vector<const char*>(kTuningLedNames.begin(), kTuningLedNames.end())})
        for (const char* name : names) {
            const std::string led = describeLed(editor, name);
            if (led.empty()) continue;
            out += (first ? "" : ",") + led;
            first = false;
        }
    out += "]}\n";
    StandardOutput::write(out);
    host.savePresetIfAsked();
    return 0;
}
