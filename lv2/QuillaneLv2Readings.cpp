// SPDX-License-Identifier: MIT
#include "lv2/QuillaneLv2Readings.h"

QuillaneLv2Readings::QuillaneLv2Readings() = default;
QuillaneLv2Readings::~QuillaneLv2Readings() = default;
void QuillaneLv2Readings::prepare(double sampleRate) { sampleRate_ = sampleRate; }
void QuillaneLv2Readings::reset() { frames_ = 0; values_ = {}; }
void QuillaneLv2Readings::setParameters(float reference, int tuning, int tonic, int transposition) {
    reference_ = reference; tuning_ = tuning; tonic_ = tonic; transposition_ = transposition;
}
void QuillaneLv2Readings::analyse(const float*, std::uint32_t frames) { frames_ += frames; }
