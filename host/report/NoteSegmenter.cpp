// SPDX-License-Identifier: MIT
// Segmenting an analysis log into notes. [any-thread]
#include "host/report/NoteSegmenter.h"

std::vector<NoteSpan> NoteSegmenter::segment(const std::vector<ReportBlock>& blocks) const {
    std::vector<NoteSpan> notes;
    // Times are sums of block lengths in floating point: a gap of exactly the limit must not join by
    // rounding.
    constexpr double kSlack = 1e-9;
    std::size_t i = 0;
    while (i < blocks.size()) {
        if (!blocks[i].namesNote()) {
            ++i;
            continue;
        }
        // 1. The run of blocks that name the same note from here.
        NoteSpan run;
        run.midi = *blocks[i].midi;
        run.first = i;
        while (i + 1 < blocks.size() && blocks[i + 1].namesNote() && *blocks[i + 1].midi == run.midi)
            ++i;
        run.last = i;
        run.start = blockStart(blocks[run.first]);
        run.end = blocks[run.last].time;
        ++i;
        // 2. A run of the same note that ended less than the join gap ago takes this one in, and with it
        // whatever lies between them: only notes shorter than the gap can.
        std::size_t k = notes.size();
        while (k > 0 && run.start - notes[k - 1].end < kJoinGapSeconds - kSlack &&
               notes[k - 1].midi != run.midi)
            --k;
        if (k > 0 && notes[k - 1].midi == run.midi &&
            run.start - notes[k - 1].end < kJoinGapSeconds - kSlack) {
            notes.resize(k);
            notes.back().last = run.last;
            notes.back().end = run.end;
        } else {
            notes.push_back(run);
        }
    }
    // 3. Notes too short to be played notes are dropped once the joining is done.
    std::erase_if(notes, [](const NoteSpan& n) { return n.duration() < kShortestNoteSeconds - kSlack; });
    // 4. So is a note that no block measured after its attack: a tail of held readings after a gap, or a
    // run the attack covers whole, would be a row without figures and a label with no line under it.
    std::erase_if(notes, [&](const NoteSpan& n) { return figureBlocks(blocks, n).empty(); });
    return notes;
}

std::vector<std::size_t> NoteSegmenter::figureBlocks(const std::vector<ReportBlock>& blocks,
                                                     const NoteSpan& note) const {
    std::vector<std::size_t> used;
    const double attackEnd = note.start + kAttackSeconds;
    for (std::size_t i = note.first; i <= note.last && i < blocks.size(); ++i) {
        const ReportBlock& b = blocks[i];
        if (blockStart(b) < attackEnd - 1e-9 || !b.namesNote() || *b.midi != note.midi ||
            !b.ownEstimateAccepted())
            continue;
        used.push_back(i);
    }
    return used;
}
