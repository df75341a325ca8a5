// SPDX-License-Identifier: MIT
// The stage view's two themes: dark for a stage, light for daylight. The in-tune green and the flat and
// sharp colours differ in brightness as well as in hue, so that they read apart without colour vision too.
// [main-thread]
#pragma once

#include <QColor>

struct StageTheme {
    QColor background, panel, text, dim, grid, inTune, flat, sharp, warn;

    static StageTheme dark();
    static StageTheme light();
};
