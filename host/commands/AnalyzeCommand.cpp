// SPDX-License-Identifier: MIT
// quillane analyze FILE...: each file processed as fast as it can by an OfflineAnalyzer (the unit rendered
// on the analysing thread, its blocks analysed by the tuner core the view runs, the media time as the
// clock) and logged one line per block, as JSON or CSV. One file streams to standard output, with a progress
// bar on a terminal for long files; several are analysed on -j threads at once, each log spooled to a
// temporary file and written out in the order given, so memory stays flat whatever the length. Every write
// is checked: a failure is one line and exit 1; a closed pipe ends the program quietly, as SIGPIPE does for
// any command-line tool. [main-thread] and the worker threads it starts.
#include "host/analysis/AnalysisLog.h"
#include "host/analysis/OfflineAnalyzer.h"
#include "host/cli/Commands.h"
#include "host/cli/FilePool.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/engine/RunStart.h"
#include "host/errors/UsageError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: quillane analyze FILE... [-j N] [--format json|csv] [--estimator E] [settings]\n"
    "  FILE                 any sound file libsndfile reads; - reads standard input\n"
    "  -j, --jobs N         files analysed at once (default: the number of cores); the logs\n"
    "                       follow one another in the order the files are given\n"
    "  --format F           json (default): one object per block; csv: a header line, then\n"
    "                       one row per block\n"
    "  --estimator E        faithful (default): the view's estimator, every field as the view\n"
    "                       shows it; precise: pitch is the precise estimator's, the rest\n"
    "                       follows from it by the view's rules\n"
    "One record per block: block, time (s), level, pitch (the estimate), accepted (the\n"
    "frequency the tuner holds), deviation (exact cents from the ideal pitch), midi (the\n"
    "note as written), locked (the centre LED lit) and, when the readout changed, note,\n"
    "accidental, octave, actual, ideal, diff and cents as the view shows them. With\n"
    "several files each record starts with the file's name. The unit renders in calls of\n"
    "8192 frames unless --frames-per-call says otherwise; the log is the same either way.\n";

// Files shorter than this get no progress bar: they are done before one would be worth reading.
constexpr double kProgressFromSeconds = 30.0;
// Log text is handed to the system in pieces of this size.
constexpr std::size_t kWriteChunk = 1 << 16;
// Allocations up to this size come from the heap and stay with the process once freed (see analyseMany).
constexpr int kKeptAllocation = 64 << 20;
// The lowest sample rate at which the unit delivers blocks: a block is 3/55 s and at least one frame long.
constexpr double kLowestBlockRate = 1.0 / kTunerBlockSeconds;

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

// Writes all of text to a descriptor, or throws HostError naming `what` and the system's reason; on standard
// output the failure is StandardOutput's (a closed pipe ends the program quietly).
void writeAll(int fd, const char* text, std::size_t size, const std::string& what) {
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 && fd == STDOUT_FILENO) {
            StandardOutput::failed(n < 0 ? errno : EIO);
            return; // the reader has gone: nothing more for it
        }
        if (n <= 0)
            throw HostError(what + ": cannot be written (" + std::strerror(n < 0 ? errno : EIO) + ")");
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A log on its way to a descriptor, handed over in large pieces. A spooled log makes its temporary file
// only once it outgrows one piece: a short file's log waits for its turn in memory, and the workers of a
// batch of short files do not queue for the file system's inodes.
class LogOutput {
  public:
    LogOutput(int fd, std::string what) : fd_(fd), what_(std::move(what)) { text_.reserve(2 * kWriteChunk); }
    // Spooled: spool() makes the temporary file and answers its descriptor, or throws HostError.
    LogOutput(std::function<int()> spool, std::string what)
        : spool_(std::move(spool)), what_(std::move(what)) {
        text_.reserve(2 * kWriteChunk);
    }
    std::string& text() { return text_; }
    void maybeFlush() {
        if (text_.size() >= kWriteChunk) flush();
    }
    void flush() {
        if (fd_ < 0) fd_ = spool_();
        writeAll(fd_, text_.data(), text_.size(), what_);
        text_.clear();
    }
    // The end of the log, or of what came before a fault: written out, except a spooled log that never
    // outgrew one piece, which stays in text().
    void finish() {
        if (fd_ >= 0 || !spool_) flush();
    }

  private:
    int fd_ = -1;
    std::function<int()> spool_;
    std::string what_;
    std::string text_;
};

// Checks what only the file's header tells before any work: a rate without blocks, a file without audio.
void checkAnalysable(const AudioSource& source) {
    if (source.sampleRate() < kLowestBlockRate) {
        char text[128];
        std::snprintf(text, sizeof text, ": no analysis blocks at %g Hz: the tuner needs at least %.1f Hz",
                      source.sampleRate(), std::ceil(kLowestBlockRate * 10) / 10);
        throw HostError(source.name() + text);
    }
    if (source.frames() == 0) throw HostError(source.name() + ": the file holds no audio");
}

// Analyses one file into out; file names each record when given. unitFailed tells a failure to open or set
// up the unit (the same for every file) from one of the file's own.
void analyseFile(const HostOptions& options, const std::string& path, AnalysisLogFormat format,
                 LogOutput& out, const std::string* file, bool savePreset, bool showProgress,
                 bool& unitFailed) {
    std::unique_ptr<AudioSource> source = openSoundFile(path, OfflineAnalyzer::kReadFrames);
    checkAnalysable(*source);
    unitFailed = true;
    OfflineAnalyzer analyzer(options, *source);
    unitFailed = false;
    ProgressBar progress(showProgress ? source->frames() : -1, source->sampleRate());
    const std::string prefix = analysisRecordPrefix(format, file);
    const std::function<void(const AnalysisRecord&)> onRecord = [&](const AnalysisRecord& record) {
        appendAnalysisRecord(out.text(), format, record, prefix);
        out.maybeFlush();
    };
    try {
        analyzer.run(onRecord, [&](std::uint64_t frames) { progress.update(frames); });
    } catch (...) {
        progress.finish();
        out.finish(); // what was analysed before the fault
        throw;
    }
    progress.finish();
    out.finish();
    // A stream tells its length only at its end.
    if (analyzer.framesRead() == 0) throw HostError(source->name() + ": the file holds no audio");
    if (savePreset) analyzer.savePresetIfAsked();
}

// What the pool balances the files by: their bytes, which a file system tells without a read, standing in
// for their lengths; standard input and whatever cannot be asked count as nothing.
std::vector<std::uint64_t> fileSizes(const std::vector<std::string>& paths) {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(paths.size());
    for (const std::string& path : paths) {
        std::error_code ec;
        const std::uintmax_t bytes = path == "-" ? 0 : std::filesystem::file_size(path, ec);
        sizes.push_back(ec ? 0 : std::uint64_t(bytes));
    }
    return sizes;
}

// One file of several: its log kept until its turn comes, in memory or, once it outgrows one piece, in an
// unlinked temporary file.
struct Job {
    std::string path;
    std::FILE* spool = nullptr;
    std::string log;       // the log, when it stayed in memory
    std::string error;     // the line for standard error, empty when it went well
    bool settings = false; // the error is the unit's or the settings', the same for every file: the run stops
    std::exception_ptr failure; // that error, raised again for the program to report as it reports any
};

int analyseMany(const HostOptions& options, AnalysisLogFormat format, unsigned jobs) {
    // Each file's analyzer and unit allocate their buffers anew and free them at its end. The allocator
    // would hand such memory back to the system at each free (a worker thread's arena with madvise) and have
    // every page of the next file's buffers faulted in again; kept, the next file takes them as they are.
    // (A single file keeps the allocator's own bounds: its memory stays flat at what it needs.)
    // The heaps grow in large steps too: each step changes the address space's mappings, which stops every
    // other worker's page faults (its reads into fresh pages) until it is done. Pages not touched cost none.
    mallopt(M_MMAP_THRESHOLD, kKeptAllocation);
    mallopt(M_TRIM_THRESHOLD, 2 * kKeptAllocation);
    mallopt(M_TOP_PAD, kKeptAllocation);
    std::vector<Job> work(options.files.size());
    for (std::size_t i = 0; i < work.size(); ++i)
        work[i].path = options.files[i];
    // The spools of files the run did not get to when it stopped early.
    auto closeSpools = [&] {
        for (Job& job : work)
            if (job.spool) std::fclose(job.spool), job.spool = nullptr;
    };
    auto analyse = [&](std::size_t i) {
        Job& job = work[i];
        const auto spool = [&job] {
            job.spool = std::tmpfile();
            if (job.spool == nullptr)
                throw HostError(job.path + ": no temporary file for its log (" + std::strerror(errno) + ")");
            return fileno(job.spool);
        };
        LogOutput out(spool, job.path + ": the temporary file of its log");
        try {
            analyseFile(options, job.path, format, out, &job.path, i == 0, false, job.settings);
        } catch (const std::exception& e) {
            job.error = e.what();
            job.failure = std::current_exception();
        }
        if (job.spool == nullptr) job.log = std::move(out.text());
    };
    int status = 0;
    std::vector<char> chunk(kWriteChunk);
    // Each log is written out and its spool closed as soon as its turn comes.
    auto writeOut = [&](std::size_t i) {
        Job& job = work[i];
        if (job.spool) {
            std::rewind(job.spool);
            for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), job.spool)) > 0;)
                writeAll(STDOUT_FILENO, chunk.data(), n, "standard output");
            std::fclose(job.spool);
            job.spool = nullptr;
        } else if (!job.log.empty()) {
            writeAll(STDOUT_FILENO, job.log.data(), job.log.size(), "standard output");
            std::string().swap(job.log);
        }
        if (job.settings) std::rethrow_exception(job.failure); // no file can be analysed
        if (!job.error.empty()) {
            std::fprintf(stderr, "quillane: %s\n", job.error.c_str());
            status = 1;
        }
    };
    try {
        std::string header = analysisLogHeader(format, true);
        writeAll(STDOUT_FILENO, header.data(), header.size(), "standard output");
        FilePool(jobs).run(work.size(), analyse, writeOut, fileSizes(options.files));
    } catch (...) {
        closeSpools();
        throw;
    }
    return status;
}

} // namespace

int runAnalyze(const std::vector<std::string>& args) {
    HostOptions options = parseHostOptions("analyze", args, kAnalyzeOptionSet);
    if (options.help) {
        std::printf("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    startRun(options);
    if (std::count(options.files.begin(), options.files.end(), "-") > 1)
        throw UsageError("analyze: standard input (-) can be read only once");
    const AnalysisLogFormat format = options.csv ? AnalysisLogFormat::Csv : AnalysisLogFormat::Json;
    const unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (options.files.size() > 1) return analyseMany(options, format, jobs);

    LogOutput out(STDOUT_FILENO, "standard output");
    out.text() = analysisLogHeader(format, false);
    bool unitFailed = false;
    analyseFile(options, options.file, format, out, nullptr, true, true, unitFailed);
    return 0;
}
