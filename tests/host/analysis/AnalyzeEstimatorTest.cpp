// SPDX-License-Identifier: MIT
// quillane analyze --estimator: with the precise estimator each record's pitch is the precise estimator's
// answer for the block the unit delivered (the recording cut into blocks of 3/55 s, run through a
// PreciseEstimator of the test's own), and the held frequency and the readout follow from it; with the
// faithful one, or without the option, the faithful estimator's answer; and the option is refused where it
// means nothing or its value is not an estimator. [test-thread]
#include "core/PeriodEstimator.h"
#include "core/PreciseEstimator.h"
#include "host/analysis/OfflineAnalyzer.h"
#include "host/cli/HostOptionTable.h"
#include "host/engine/RunStart.h"
#include "host/errors/UsageError.h"
#include "support/Recordings.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<AnalysisRecord> analyze(const std::string& file, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {file};
    args.insert(args.end(), extra.begin(), extra.end());
    HostOptions options = parseHostOptions("analyze", args, kAnalyzeOptionSet);
    startRun(options);
    std::unique_ptr<AudioSource> source = openSoundFile(file, OfflineAnalyzer::kReadFrames);
    OfflineAnalyzer analyzer(options, *source);
    std::vector<AnalysisRecord> records;
    analyzer.run([&](const AnalysisRecord& r) { records.push_back(r); });
    return records;
}

// The recording's blocks as the unit delivers them (mono recordings: the samples themselves).
std::vector<std::vector<float>> blocksOf(const std::string& file) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << file;
    EXPECT_EQ(info.channels, 1) << file;
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    const auto n = static_cast<std::size_t>(info.samplerate * 0.05454545454545454);
    std::vector<std::vector<float>> blocks;
    for (std::size_t at = 0; at + n <= samples.size(); at += n)
        blocks.emplace_back(samples.begin() + long(at), samples.begin() + long(at + n));
    return blocks;
}

bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Case {
    const char* label;
    std::vector<std::string> options;
    bool precise;
};

TEST(AnalyzeEstimator, PitchIsTheChosenEstimatorsAnswer) {
    for (const char* stem : {"ebass-pick-E1", "eguitar-clean-A2-flat20c", "oboe-A4"}) {
        const std::string file = quillane::test::recording(stem);
        const std::vector<std::vector<float>> blocks = blocksOf(file);
        for (const Case& c :
             {Case{"default", {}, false}, Case{"faithful", {"--estimator", "faithful"}, false},
              Case{"precise", {"--estimator=precise"}, true},
              Case{"precise_tuned", {"--estimator", "precise", "--ref", "442", "--transpose", "2"}, true}}) {
            const std::vector<AnalysisRecord> records = analyze(file, c.options);
            ASSERT_EQ(records.size(), blocks.size()) << stem << " " << c.label;
            quillane::PreciseEstimator precise;
            precise.prepare(44100, 2405);
            int pitched = 0;
            for (std::size_t b = 0; b < blocks.size(); ++b) {
                const float expected =
                    c.precise ? precise.estimate(blocks[b].data(), 2405)
                              : quillane::PeriodEstimator::detectPitch(blocks[b].data(), 2405, 44100.0f);
                ASSERT_TRUE(same(records[b].pitch, expected))
                    << stem << " " << c.label << " block " << b << ": " << records[b].pitch
                    << " != " << expected;
                // An estimate in the accepted range is the held frequency at once.
                if (expected > 27.0f && expected < 4300.0f) {
                    EXPECT_TRUE(same(records[b].accepted, expected))
                        << stem << " " << c.label << " block " << b;
                    ++pitched;
                }
            }
            EXPECT_GT(pitched, 5) << stem << " " << c.label; // the faithful estimator reads E1 in 9 blocks
        }
    }
}

TEST(AnalyzeEstimator, RefusedWhereItMeansNothingOrIsNoEstimator) {
    struct Refused {
        const char* command;
        std::vector<std::string> args;
        unsigned set;
        const char* message;
    };
    for (const Refused& r :
         {Refused{"analyze",
                  {"a.wav", "--estimator", "fast"},
                  kAnalyzeOptionSet,
                  "not an estimator (faithful or precise)"},
          Refused{"analyze", {"a.wav", "--estimator", "Precise"}, kAnalyzeOptionSet, "not an estimator"},
          Refused{"report", {"a.wav", "--estimator"}, kReportOptionSet, "missing value"},
          Refused{"snapshot",
                  {"a.wav", "--at", "1", "-o", "v.png", "--estimator", "precise"},
                  kSnapshotOptionSet,
                  "--estimator"}}) {
        try {
            parseHostOptions(r.command, r.args, r.set);
            ADD_FAILURE() << r.command << ": no error";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos)
                << r.command << ": " << e.what();
        }
    }
}

} // namespace
