// SPDX-License-Identifier: MIT
// The presets' strings. [any-thread]
#include "host/stage/InstrumentTuning.h"

namespace {

// Note numbers by name, so that each preset reads as a player writes it.
constexpr std::int64_t note(int octave, int pitchClass) {
    // Octaves turn over at C, so A4 is 12 * 4 + 9 = 57 and a guitar's low E is 12 * 2 + 4 = 28.
    return 12 * octave + pitchClass;
}
// Unscoped, so that a name passes straight to note() as an int; the sharp and the flat of one key
// share a value, so the spelling chosen in a preset leaves its numbers unchanged.
enum : int {
    C = 0,
    Cs = 1,
    Db = 1,
    D = 2,
    Eb = 3,
    E = 4,
    F = 5,
    Fs = 6,
    Gb = 6,
    G = 7,
    Ab = 8,
    A = 9,
    Bb = 10,
    B = 11
};

constexpr std::int64_t kGuitar[] = {note(2, E), note(2, A), note(3, D), note(3, G), note(3, B), note(4, E)};
constexpr std::int64_t kDropD[] = {note(2, D), note(2, A), note(3, D), note(3, G), note(3, B), note(4, E)};
constexpr std::int64_t kDadgad[] = {note(2, D), note(2, A), note(3, D), note(3, G), note(3, A), note(4, D)};
constexpr std::int64_t kOpenG[] = {note(2, D), note(2, G), note(3, D), note(3, G), note(3, B), note(4, D)};
constexpr std::int64_t kOpenD[] = {note(2, D), note(2, A), note(3, D), note(3, Fs), note(3, A), note(4, D)};
constexpr std::int64_t kHalfDown[] = {note(2, Eb), note(2, Ab), note(3, Db),
                                      note(3, Gb), note(3, Bb), note(4, Eb)};
constexpr std::int64_t kBass4[] = {note(1, E), note(1, A), note(2, D), note(2, G)};
// The low B lies below C1 and so counts in octave 0: 12 * 0 + 11 = 11, five semitones under the E
// at 16.
constexpr std::int64_t kBass5[] = {note(0, B), note(1, E), note(1, A), note(2, D), note(2, G)};
constexpr std::int64_t kViolin[] = {note(3, G), note(4, D), note(4, A), note(5, E)};
constexpr std::int64_t kViola[] = {note(3, C), note(3, G), note(4, D), note(4, A)};
constexpr std::int64_t kCello[] = {note(2, C), note(2, G), note(3, D), note(3, A)};
// Re-entrant: the G string is tuned above the C.
constexpr std::int64_t kUkulele[] = {note(4, G), note(4, C), note(4, E), note(4, A)};

// The spans only point at the arrays above, whose static storage keeps them valid for the whole
// run; each carries its own length, so presets may differ in string count.
constexpr InstrumentTuning kTunings[] = {
    {"guitar, standard", kGuitar},
    {"guitar, drop D", kDropD},
    {"guitar, DADGAD", kDadgad},
    {"guitar, open G", kOpenG},
    {"guitar, open D", kOpenD},
    {"guitar, half a step down", kHalfDown},
    {"bass, 4 strings", kBass4},
    {"bass, 5 strings", kBass5},
    {"violin", kViolin},
    {"viola", kViola},
    {"cello", kCello},
    {"ukulele", kUkulele},
};

} // namespace

std::span<const InstrumentTuning> InstrumentTuning::all() {
    return kTunings;
}
