// SPDX-License-Identifier: MIT
// Building the intonation figures from the analysis log. [any-thread]
#include "host/report/IntonationReport.h"

#include "core/PitchClass.h"
#include "core/TuningReadout.h"

#include <cmath>

namespace {

// Only the written-note fields are set here, counted from kMidiNoteOfNoteZero; the readout's other
// fields keep their defaults. Both name functions go through it, so the spelling comes from the
// readout's own text methods.
quillane::TuningReadout writtenReadout(int midi) {
    quillane::TuningReadout r;
    r.writtenNote = midi - quillane::TuningReadout::kMidiNoteOfNoteZero;
    r.writtenPitchClass = quillane::PitchClass::of(r.writtenNote);
    r.writtenOctave = quillane::PitchClass::octaveOf(r.writtenNote);
    return r;
}

} // namespace

std::string IntonationReport::noteName(int midi) {
    const quillane::TuningReadout r = writtenReadout(midi);
    return r.noteText() + r.accidentalText() + r.octaveText();
}

std::string IntonationReport::pitchClassName(int pitchClass) {
    // Adding the offset cancels the subtraction in writtenReadout, so writtenNote equals
    // pitchClass itself. The octave is then meaningless and is left out of the name.
    const quillane::TuningReadout r =
        writtenReadout(pitchClass + quillane::TuningReadout::kMidiNoteOfNoteZero);
    return r.noteText() + r.accidentalText();
}

// Takes the blocks by value and reads them in place until the last step, which moves them into the
// report. Empty input gives zero figures and empty lists.
IntonationReport IntonationReport::build(std::string file, std::vector<ReportBlock> blocks,
                                         double blockSeconds) {
    IntonationReport report;
    report.file = std::move(file);
    report.blocks = blocks.size();
    report.blockSeconds = blockSeconds;
    if (!blocks.empty()) report.seconds = blocks.back().time;
    std::size_t held = 0, estimated = 0;
    // The two counts are independent: a block can name a note on an earlier reading without an
    // estimate of its own, or have an estimate while no note is held. With 150 of 200 blocks
    // naming a note, heldFraction is 0.75.
    for (const ReportBlock& b : blocks) {
        held += b.namesNote() ? 1 : 0;
        estimated += b.pitch > 0 ? 1 : 0;
    }
    if (!blocks.empty()) {
        report.heldFraction = static_cast<double>(held) / static_cast<double>(blocks.size());
        report.estimateFraction = static_cast<double>(estimated) / static_cast<double>(blocks.size());
    }

    const NoteSegmenter segmenter(blockSeconds);
    std::vector<std::vector<double>> classCents(quillane::PitchClass::kCount);
    std::vector<std::size_t> classNotes(quillane::PitchClass::kCount, 0);
    for (const NoteSpan& span : segmenter.segment(blocks)) {
        NoteFigures note;
        note.span = span;
        note.name = noteName(span.midi);
        // Filled in step, one entry per figure block. A held 442 Hz at +7.85 cents gives an ideal
        // of 442 / 2^(7.85/1200), about 440 Hz.
        std::vector<double> cents, ideals;
        for (std::size_t i : segmenter.figureBlocks(blocks, span)) {
            cents.push_back(blocks[i].deviation);
            // The held pitch lies `deviation` cents from the ideal one.
            ideals.push_back(blocks[i].accepted / std::exp2(blocks[i].deviation / 1200.0));
        }
        if (ideals.empty()) {
            // No block of its own: the ideal pitch from what the tuner held.
            for (std::size_t i = span.first; i <= span.last; ++i)
                if (blocks[i].namesNote() && *blocks[i].midi == span.midi &&
                    std::isfinite(blocks[i].deviation) && blocks[i].accepted > 0)
                    ideals.push_back(blocks[i].accepted / std::exp2(blocks[i].deviation / 1200.0));
        }
        note.idealHz = DeviationSummary::of(ideals).median;
        const int pc = quillane::PitchClass::of(span.midi);
        if (!cents.empty()) {
            classCents[static_cast<std::size_t>(pc)].insert(classCents[static_cast<std::size_t>(pc)].end(),
                                                            cents.begin(), cents.end());
            ++classNotes[static_cast<std::size_t>(pc)];
        }
        // Must follow the copy into classCents, since the move gives up the values.
        note.cents = DeviationSummary::of(std::move(cents));
        report.notes.push_back(std::move(note));
    }
    for (int pc = 0; pc < quillane::PitchClass::kCount; ++pc) {
        const auto k = static_cast<std::size_t>(pc);
        if (classNotes[k] == 0) continue;
        // Summarises the pooled block values, not the notes' medians: notes of 30 and 10 blocks
        // give 40 values, and the longer one weighs more.
        report.pitchClasses.push_back(
            {pc, pitchClassName(pc), classNotes[k], DeviationSummary::of(classCents[k])});
    }
    // Moved last because everything above reads blocks. The order stays as it was, so the indices
    // in each NoteSpan are valid in report.log, where the timeline plot looks them up again.
    report.log = std::move(blocks);
    return report;
}
