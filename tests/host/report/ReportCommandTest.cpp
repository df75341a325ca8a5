// SPDX-License-Identifier: MIT
// quillane report through the program: synthesised notes of known deviation read back within 0.2 cent,
// the recordings of tests/data give the medians a separate reading of analyze's log gives, each output form
// is what its extension says, and bad command lines and failing files leave an old report as it was.
#include "host/QuillaneProgram.h"
#include "support/Recordings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sndfile.h>

namespace {

using quillane::test::ProgramRun;
using quillane::test::readText;
using quillane::test::runProgram;
using quillane::test::runQuillane;
using quillane::test::TempFolder;
using quillane::test::writeText;

constexpr int kRate = 44100;

struct SynthNote {
    int midi;
    double cents;
};

// Notes of 1.2 s after silences of 0.3 to 0.4 s, each a tone of three partials that starts with 60 ms of
// strike: noise and a partial 6 % sharp, both dying away, as a plucked or struck string begins.
void writeNotes(const std::string& path, const std::vector<SynthNote>& notes) {
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<float> samples(static_cast<std::size_t>(0.3 * kRate), 0.0f);
    for (const SynthNote& n : notes) {
        const double f = 440.0 * std::exp2((n.midi - 69) / 12.0 + n.cents / 1200.0);
        const int frames = static_cast<int>(1.2 * kRate);
        for (int i = 0; i < frames; ++i) {
            const double t = double(i) / kRate;
            double x = 0.5 * std::sin(2 * M_PI * f * t) + 0.25 * std::sin(2 * M_PI * 2 * f * t) +
                       0.12 * std::sin(2 * M_PI * 3 * f * t);
            if (t < 0.06)
                x += (0.8 * noise(random) + 0.4 * std::sin(2 * M_PI * 1.06 * f * t)) * (1 - t / 0.06);
            const double envelope = std::min({1.0, t / 0.005, (1.2 - t) / 0.02});
            samples.push_back(static_cast<float>(0.6 * x * envelope));
        }
        samples.resize(samples.size() + static_cast<std::size_t>(0.4 * kRate), 0.0f);
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

QJsonObject reportJson(const std::string& path, std::size_t file = 0) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(readText(path)));
    return doc.object()["files"].toArray()[static_cast<qsizetype>(file)].toObject();
}

TEST(ReportCommand, SynthesisedNotesGiveTheirDeviations) {
    TempFolder dir;
    const std::string wav = dir.file("three-notes.wav"), json = dir.file("three.json");
    writeNotes(wav, {{57, 7.0}, {60, -12.0}, {64, 0.0}});
    const ProgramRun run = runQuillane({"report", wav, "-o", json});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const QJsonObject file = reportJson(json);
    const QJsonArray notes = file["notes"].toArray();
    ASSERT_EQ(notes.size(), 3) << readText(json);
    const struct {
        const char* name;
        double cents, start;
    } expected[] = {{"A3", 7.0, 0.3}, {"C4", -12.0, 1.9}, {"E4", 0.0, 3.5}};
    for (qsizetype k = 0; k < 3; ++k) {
        const QJsonObject n = notes[k].toObject();
        const auto& e = expected[k];
        EXPECT_EQ(n["note"].toString().toStdString(), e.name);
        EXPECT_NEAR(n["median"].toDouble(), e.cents, 0.2) << e.name;
        // The tuner locks within a block or two of the onset and holds the note to its end.
        EXPECT_NEAR(n["start"].toDouble(), e.start, 0.12) << e.name;
        EXPECT_NEAR(n["duration"].toDouble(), 1.2, 0.15) << e.name;
        EXPECT_GE(n["blocks"].toInt(), 10) << e.name;
        EXPECT_LE(n["min"].toDouble(), n["q1"].toDouble());
        EXPECT_LE(n["q3"].toDouble(), n["max"].toDouble());
    }
    EXPECT_EQ(file["pitchClasses"].toArray().size(), 3);
    // About 3.6 s of the 5.1 s hold a note.
    EXPECT_NEAR(file["held"].toDouble(), 3.6 / 5.1, 0.06);

    // The same figures as a table on standard output.
    const ProgramRun table = runQuillane({"report", wav});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    for (const char* name : {"A3", "C4", "E4"})
        EXPECT_NE(table.out.find(name), std::string::npos) << table.out;
}

TEST(ReportCommand, RecordingsGiveTheMediansOfTheLog) {
    TempFolder dir;
    const std::vector<std::string> files = quillane::test::recordings();
    std::vector<std::string> args = {"report", "-o", dir.file("all.json"), "-j", "4"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun report = runQuillane(args);
    ASSERT_EQ(report.exitCode, 0) << report.err;
    std::size_t notesSeen = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f]);
        const std::string log = dir.file("log.json");
        quillane::test::ChildSetup toLog;
        toLog.stdoutPath = log;
        const ProgramRun analyze = runQuillane({"analyze", files[f]}, {}, 120, toLog);
        ASSERT_EQ(analyze.exitCode, 0) << analyze.err;
        const ProgramRun reading =
            runProgram("/usr/bin/python3",
                       {std::string(QUILLANE_SOURCE_DIR) + "/tests/host/report/note_medians.py", log});
        ASSERT_EQ(reading.exitCode, 0) << reading.err;
        const std::vector<std::string> lines = reading.outLines();
        const QJsonObject file = reportJson(dir.file("all.json"), f);
        EXPECT_EQ(file["file"].toString().toStdString(), files[f]);
        const QJsonArray notes = file["notes"].toArray();
        ASSERT_EQ(static_cast<std::size_t>(notes.size()), lines.size()) << reading.out;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            std::istringstream words(lines[k]);
            int midi = 0, blocks = 0;
            std::string median;
            words >> midi >> blocks >> median;
            const QJsonObject n = notes[static_cast<qsizetype>(k)].toObject();
            EXPECT_EQ(n["midi"].toInt(), midi);
            EXPECT_EQ(n["blocks"].toInt(), blocks);
            EXPECT_GT(blocks, 0);
            EXPECT_NEAR(n["median"].toDouble(), std::stod(median), 1e-5);
            ++notesSeen;
        }
    }
    // Every recording is one note held for two seconds; the bass's A1 is measured only at each onset,
    // inside the attack, so it gives no note with figures.
    EXPECT_GE(notesSeen, files.size() - 1);
}

TEST(ReportCommand, EachExtensionGivesItsForm) {
    TempFolder dir;
    const std::string wav = dir.file("two.wav");
    writeNotes(wav, {{69, 3.0}, {70, -4.0}});
    const struct {
        const char* name;
        std::string begins;
        const char* holds;
    } forms[] = {{"r.html", "<!DOCTYPE html>", "B\u266D4"},
                 {"r.svg", "<?xml", "<svg"},
                 {"R.PNG", "\x89PNG\r\n", "IEND"},
                 {"r.csv", "file,start,duration,note,midi,", "B\u266D4"},
                 {"r.json", "{\"files\":[", "\"A4\""}};
    for (const auto& form : forms) {
        const std::string out = dir.file(form.name);
        const ProgramRun run = runQuillane({"report", wav, "-o", out});
        ASSERT_EQ(run.exitCode, 0) << form.name << ": " << run.err;
        const std::string text = readText(out);
        EXPECT_EQ(text.substr(0, form.begins.size()), form.begins) << form.name;
        EXPECT_NE(text.find(form.holds), std::string::npos) << form.name;
    }
}

TEST(ReportCommand, FailuresLeaveTheOldReport) {
    TempFolder dir;
    const std::string wav = dir.file("one.wav"), old = dir.file("old.json");
    writeNotes(wav, {{69, 0.0}});
    writeText(old, "old report");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"report", wav, "-o", dir.file("r.txt")}, 2, "the extension picks"},
        {{"report", wav, "--format", "csv"}, 2, "--format"},
        {{"report", "-", "-", "-o", old}, 2, "only once"},
        {{"report", "-o", old}, 2, ""},
        {{"report", wav, "-o", wav + ".json", "--ref", "600"}, 2, "--ref"},
        {{"report", wav, dir.file("missing.wav"), "-o", old}, 1, "missing.wav"},
        {{"report", wav, "-o", dir.file("no-folder/r.json")}, 1, "no-folder"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runQuillane(c.args);
        EXPECT_EQ(run.exitCode, c.status) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readText(old), "old report");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.txt")));
    // A unit that cannot be opened fails every file alike: one line.
    const ProgramRun noUnit = runQuillane({"report", wav, wav, "-o", old, "--unit", dir.file("none")});
    EXPECT_EQ(noUnit.exitCode, 1);
    EXPECT_EQ(noUnit.errLines().size(), 1u) << noUnit.err;
    EXPECT_EQ(readText(old), "old report");
}

} // namespace
