// SPDX-License-Identifier: MIT
// quillane analyze FILE: processes the file as fast as it can and writes one JSON object per block, each
// value read from the view once it has handled the block, so that the log is what the view computed. The
// same file and settings give the same log: the view's clock follows the media time. A progress bar goes to
// standard error when it is a terminal and the file is long. [main-thread]
#include "host/Commands.h"
#include "host/TunerHost.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: quillane analyze FILE [settings]\n"
    "  FILE                 any sound file libsndfile reads\n"
    "One JSON object per block on standard output: block, time (s), level, pitch (the\n"
    "estimate), accepted (the frequency the tuner holds) and, when the readout changed,\n"
    "note, accidental, octave, actual, ideal, diff and cents as the view shows them.\n";

// Files shorter than this get no progress bar: they are done before one would be worth reading.
constexpr double kProgressFromSeconds = 30.0;

void appendJsonString(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// 9 significant digits: every 32-bit float reads back as itself.
void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    out += text;
}

class ProgressBar {
  public:
    ProgressBar(std::int64_t totalFrames, double rate)
        : total_(totalFrames), rate_(rate), shown_(::isatty(STDERR_FILENO) == 1 && totalFrames > 0 &&
                                                   totalFrames / rate >= kProgressFromSeconds) {}

    void update(std::uint64_t frames) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        constexpr int kWidth = 30;
        const double done = std::min(1.0, double(frames) / double(total_));
        const int filled = static_cast<int>(done * kWidth);
        std::string bar(filled, '#');
        bar.append(kWidth - filled, '-');
        std::fprintf(stderr, "\ranalyze [%s] %3d%%  %s / %s", bar.c_str(), static_cast<int>(done * 100),
                     clock(double(frames) / rate_).c_str(), clock(double(total_) / rate_).c_str());
        std::fflush(stderr);
    }
    void finish() {
        if (shown_) std::fprintf(stderr, "\r\033[2K");
    }

  private:
    static std::string clock(double seconds) {
        char text[32];
        const auto s = static_cast<long>(seconds);
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
        return text;
    }
    std::int64_t total_;
    double rate_;
    bool shown_;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace

int runAnalyze(const std::vector<std::string>& args) {
    HostOptions options = parseHostOptions("analyze", args, kOptionFileRequired);
    if (options.help) {
        std::printf("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    options.fast = true;
    NSAutoreleasePool pool;
    TunerHost host(options, openSource(options));
    Editor& editor = host.editor();
    const double rate = host.source().sampleRate();
    ProgressBar progress(host.source().frames(), rate);
    Float32 shown = static_cast<Float32>(editor.number("mDisplayFrequency"));
    std::string line;
    host.session().tapBlocks([&](const DeliveredBlock& block) {
        const auto level = static_cast<long>(editor.number("mPeak"));
        const auto accepted = static_cast<Float32>(editor.number("mFrequency"));
        const auto display = static_cast<Float32>(editor.number("mDisplayFrequency"));
        const Float32 pitch =
            editor.detectPitch(block.samples.data(), static_cast<UInt32>(block.samples.size()));
        line.clear();
        line += "{\"block\":" + std::to_string(block.index) + ",\"time\":";
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", double(block.endFrame) / rate);
        line += time;
        line += ",\"level\":" + std::to_string(level) + ",\"pitch\":";
        appendNumber(line, pitch);
        line += ",\"accepted\":";
        appendNumber(line, accepted);
        // The readout was refreshed when the frequency it shows changed (not-a-number never equals itself).
        if (!(display == shown)) {
            shown = display;
            static constexpr std::pair<const char*, const char*> kFields[] = {
                {"note", "uiNoteText"},        {"accidental", "uiAccidentalText"},
                {"octave", "uiOctaveText"},    {"actual", "uiActualPitchText"},
                {"ideal", "uiIdealPitchText"}, {"diff", "uiDiffPitchText"},
                {"cents", "uiCentText"}};
            for (const auto& [name, outlet] : kFields) {
                line += ",\"";
                line += name;
                line += "\":";
                appendJsonString(line, editor.text(outlet));
            }
        }
        line += "}\n";
        std::fputs(line.c_str(), stdout);
        progress.update(block.endFrame);
    });
    host.session().start();
    host.session().runUntilFinished();
    progress.finish();
    std::fflush(stdout);
    if (!host.session().failure().empty()) throw HostError(host.session().failure());
    host.savePresetIfAsked();
    return 0;
}
