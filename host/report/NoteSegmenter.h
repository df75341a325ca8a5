// SPDX-License-Identifier: MIT
// Cuts an analysis log into notes. A note is a run of blocks that name the same note; a gap shorter than
// kJoinGapSeconds between two runs of one note (silence, no reading, or a brief reading of another note)
// joins them, and a note shorter than kShortestNoteSeconds after the joining is dropped. A block spans the
// kBlockSeconds before its time; a note starts where its first block starts and ends where its last ends.
// Its first kAttackSeconds are the attack: only blocks that start after it give figures, and a note with
// none is dropped as well. [any-thread]
#pragma once

#include "host/report/ReportBlock.h"

#include <cstddef>
#include <vector>

struct NoteSpan {
    int midi = 0;
    std::size_t first = 0, last = 0; // indices of the note's first and last block naming it
    double start = 0, end = 0;       // seconds
    double duration() const { return end - start; }
};

class NoteSegmenter {
  public:
    static constexpr double kAttackSeconds = 0.1;
    static constexpr double kJoinGapSeconds = 0.2;
    static constexpr double kShortestNoteSeconds = 0.15;

    // blockSeconds: the length of one analysis block (3/55 s in the unit).
    explicit NoteSegmenter(double blockSeconds) : blockSeconds_(blockSeconds) {}

    std::vector<NoteSpan> segment(const std::vector<ReportBlock>& blocks) const;
    // The indices of the blocks of `note` that give its figures: after the attack, naming the note, with
    // their own estimate accepted.
    std::vector<std::size_t> figureBlocks(const std::vector<ReportBlock>& blocks, const NoteSpan& note) const;

    double blockStart(const ReportBlock& block) const { return block.time - blockSeconds_; }

  private:
    double blockSeconds_;
};
