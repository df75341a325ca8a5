// SPDX-License-Identifier: MIT
// Whether a sound file holds all that its own header promises. Read by path, libsndfile trims the length
// it reports to the audio present, so a file cut short (a copy that stopped, a recording whose writer died)
// would read as a shorter whole one; through a pipe it keeps the header's length and the short read shows.
// The containers' headers are read here: RIFF WAVE (RIFF, RIFX, RF64, BW64), Wave64, AIFF and AIFF-C, Sun
// AU, and Ogg's framing (its last page must end the stream); libsndfile itself refuses a cut CAF, and a
// FLAC or MP3 keeps the length its header gives. [main-thread], when a file is opened.
#pragma once

#include <string>

struct DeclaredLength {
    // The file ends before the audio its header promises (an Ogg stream: before its end-of-stream page).
    bool cutShort = false;
    // The bytes of audio the header promises over those present (above 1 when cutShort), or 0 when the
    // container does not say how much (Ogg).
    double promisedShare = 0;

    // What the file at path promises; not cut short for anything it cannot read or does not know.
    static DeclaredLength of(const std::string& path);
};
