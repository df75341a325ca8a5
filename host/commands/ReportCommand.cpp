// SPDX-License-Identifier: MIT
// quillane report FILE... [-o OUT]: each file analysed as analyze does (an OfflineAnalyzer per file, -j at
// once), its log cut into notes and summed up as intonation figures, written as the extension of OUT asks:
// a table on standard output by default, .html, .svg, .png, .json or .csv. The output is written only when
// every file was analysed, and replaces an old one whole. The program runs it itself; only the pictures and
// the page come from a module of their own (ReportPictures.h). [main-thread] and the worker threads it
// starts.
#include "host/analysis/OfflineAnalyzer.h"
#include "host/cli/Commands.h"
#include "host/cli/FilePool.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/commands/ReportPictures.h"
#include "host/engine/ProgramLayout.h"
#include "host/engine/RunStart.h"
#include "host/errors/UsageError.h"
#include "host/report/IntonationReport.h"
#include "host/report/ReportText.h"
#include "text/ReplacingWriter.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

namespace {

const char* const kUsage =
    "usage: quillane report FILE... [-o OUT] [-j N] [--estimator E] [settings]\n"
    "  FILE                 any sound file libsndfile reads; - reads standard input\n"
    "  -o, --output OUT     where the report goes; its extension picks the form:\n"
    "                       .html a page with the tables and both plots, .svg or .png the\n"
    "                       plot of the deviation over time, .json every figure, .csv the\n"
    "                       notes; without -o a table goes to standard output\n"
    "  -j, --jobs N         files analysed at once (default: the number of cores)\n"
    "  --estimator E        faithful (default, the view's) or precise: whose estimates the\n"
    "                       blocks' figures come from\n"
    "A note is a run of blocks that name the same note as written; gaps under 0.2 s join,\n"
    "notes under 0.15 s are dropped. Its figures (cents from the ideal pitch: median,\n"
    "spread between the quartiles, minimum, maximum) come from the blocks after its first\n"
    "100 ms whose own estimate the tuner took, with the exact deviation; a note without\n"
    "such a block is dropped too. Per pitch class: all its notes' blocks together. Per\n"
    "file: how much of the time a pitch was held.\n";

enum class ReportForm { Table, Html, Svg, Png, Json, Csv };

ReportForm formOf(const std::string& output) {
    if (output.empty()) return ReportForm::Table;
    const std::size_t slash = output.find_last_of('/');
    const std::size_t dot = output.find_last_of('.');
    std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                ? std::string()
                                : output.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "html" || extension == "htm") return ReportForm::Html;
    if (extension == "svg") return ReportForm::Svg;
    if (extension == "png") return ReportForm::Png;
    if (extension == "json") return ReportForm::Json;
    if (extension == "csv") return ReportForm::Csv;
    throw UsageError("-o " + output +
                     ": the extension picks the report's form: .html, .svg, .png, .json or .csv");
}

ReportBlock blockOf(const AnalysisRecord& r) {
    ReportBlock b;
    b.time = r.time;
    b.pitch = r.pitch;
    b.accepted = r.accepted;
    b.deviation = r.deviation;
    b.midi = r.midi;
    b.locked = r.locked;
    return b;
}

struct Job {
    std::string path;
    IntonationReport report;
    std::string error; // the line for standard error, empty when it went well
};

void analyseFile(const HostOptions& options, Job& job, bool savePreset) {
    std::unique_ptr<AudioSource> source = openSoundFile(job.path, OfflineAnalyzer::kReadFrames);
    if (source->frames() == 0) throw HostError(source->name() + ": the file holds no audio");
    OfflineAnalyzer analyzer(options, *source);
    std::vector<ReportBlock> blocks;
    analyzer.run([&](const AnalysisRecord& record) { blocks.push_back(blockOf(record)); });
    if (analyzer.framesRead() == 0) throw HostError(source->name() + ": the file holds no audio");
    if (blocks.empty()) throw HostError(source->name() + ": too short for one analysis block");
    // Every block is the same number of frames long.
    const double blockSeconds = double(analyzer.frames()) / double(analyzer.blocks()) / source->sampleRate();
    job.report = IntonationReport::build(job.path, std::move(blocks), blockSeconds);
    if (savePreset) analyzer.savePresetIfAsked();
}

void analyseAll(const HostOptions& options, std::vector<Job>& work, unsigned jobs) {
    // Every report is kept until all are in: nothing to hand on in order.
    FilePool(jobs).run(
        work.size(),
        [&](std::size_t i) {
            try {
                analyseFile(options, work[i], i == 0);
            } catch (const std::exception& e) {
                work[i].error = e.what();
            }
        },
        [](std::size_t) {});
}

// Pictures need Qt's painting, which the module brings; opened on first use and kept for the process.
std::string drawPicture(ReportPicture picture, const std::vector<IntonationReport>& reports) {
    static const DrawReportPicture draw = [] {
        const std::string& path = programLayout().reportPictures;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            throw HostError(std::string("the report's picture module cannot be loaded: ") + ::dlerror());
        auto entry = reinterpret_cast<DrawReportPicture>(::dlsym(module, kDrawReportPictureEntry));
        if (entry == nullptr) throw HostError("the report's picture module has no entry: " + path);
        return entry;
    }();
    std::string bytes;
    draw(picture, reports, bytes);
    return bytes;
}

} // namespace

int runReport(const std::vector<std::string>& args) {
    // analyze's log format does not apply: the extension of -o picks the report's form.
    for (const std::string& a : args)
        if (a == "--format" || a.starts_with("--format="))
            throw UsageError(
                "report: no --format; the extension of -o picks the form (.html, .svg, .png, .json, .csv)");
    HostOptions options = parseHostOptions("report", args, kReportOptionSet);
    if (options.help) {
        StandardOutput::print("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    startRun(options);
    if (std::count(options.files.begin(), options.files.end(), "-") > 1)
        throw UsageError("report: standard input (-) can be read only once");
    const ReportForm form = formOf(options.output);
    // Where the report goes is known before any file is processed.
    if (!options.output.empty())
        for (const std::string& file : options.files)
            quillane::text::ReplacingWriter::checkPlace("-o", options.output,
                                                        file == "-" ? std::string() : file, "the audio file");

    std::vector<Job> work(options.files.size());
    for (std::size_t i = 0; i < work.size(); ++i)
        work[i].path = options.files[i];
    analyseAll(options, work,
               options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency()));
    // A failure of the unit or the settings is the same for every file: it is said once.
    std::vector<std::string> said;
    for (const Job& job : work)
        if (!job.error.empty() && std::find(said.begin(), said.end(), job.error) == said.end()) {
            std::fprintf(stderr, "quillane: %s\n", job.error.c_str());
            said.push_back(job.error);
        }
    const bool failed = !said.empty();
    // A report that leaves out a file would pass for the whole: nothing is written then.
    if (failed) return 1;

    std::vector<IntonationReport> reports;
    for (Job& job : work)
        reports.push_back(std::move(job.report));
    std::string bytes;
    switch (form) {
    case ReportForm::Table:
        StandardOutput::write(ReportText::table(reports));
        return 0;
    case ReportForm::Json:
        bytes = ReportText::json(reports);
        break;
    case ReportForm::Csv:
        bytes = ReportText::csv(reports);
        break;
    case ReportForm::Html:
        bytes = drawPicture(ReportPicture::Html, reports);
        break;
    case ReportForm::Svg:
        bytes = drawPicture(ReportPicture::Svg, reports);
        break;
    case ReportForm::Png:
        bytes = drawPicture(ReportPicture::Png, reports);
        break;
    }
    if (bytes.empty()) throw HostError("-o " + options.output + ": the report could not be drawn");
    quillane::text::ReplacingWriter out("-o", options.output);
    out.write(bytes.data(), bytes.size());
    out.commit();
    return 0;
}
