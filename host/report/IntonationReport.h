// SPDX-License-Identifier: MIT
// The intonation figures of one file: its notes, each with its name as the tuner spells it, ideal pitch and
// the order statistics of its deviation; the same per pitch class over the file (all its E's together); and
// how much of the file's time a pitch was held. Built from the analysis log. [any-thread]
#pragma once

#include "host/report/DeviationSummary.h"
#include "host/report/NoteSegmenter.h"
#include "host/report/ReportBlock.h"

#include <string>
#include <vector>

struct NoteFigures {
    NoteSpan span;
    std::string name;       // as the tuner's readout spells it: letter, U+266F or U+266D, octave ("C♯4")
    double idealHz = 0;     // of the note under this run's reference pitch and temperament
    DeviationSummary cents; // over the blocks that give figures; count 0 when none does
};

struct PitchClassFigures {
    int pitchClass = 0;     // of the written note, 0 = C ... 11 = B
    std::string name;       // letter and accidental as the readout spells them
    std::size_t notes = 0;  // notes of this class with figures
    DeviationSummary cents; // over all their figure blocks together
};

struct IntonationReport {
    std::string file;
    double seconds = 0; // media time of the last block
    std::size_t blocks = 0;
    double blockSeconds = 0;     // the length of one analysis block
    double heldFraction = 0;     // of the blocks: those that name a note
    double estimateFraction = 0; // of the blocks: those with an estimate of their own
    std::vector<NoteFigures> notes;
    std::vector<PitchClassFigures> pitchClasses; // only the classes played, C first
    std::vector<ReportBlock> log;                // what the figures came from, for the plots

    static IntonationReport build(std::string file, std::vector<ReportBlock> blocks, double blockSeconds);
    // The name the readout gives a note as written, from its MIDI number ("A4", "B♭3", "E-" below octave 0).
    static std::string noteName(int midi);
    static std::string pitchClassName(int pitchClass);
};
