// SPDX-License-Identifier: MIT
// The entry of the module that draws quillane report's pictures and HTML page with Qt's painting: the
// program opens it only when the report's form asks for a picture, so that its tables start without Qt, and
// none of its forms loads JACK or the sound server. [main-thread]
#pragma once

#include "host/report/IntonationReport.h"

#include <string>
#include <vector>

// What the module draws, as the extension of -o asks.
enum class ReportPicture { Html = 1, Svg = 2, Png = 3 };

// Draws the picture of the reports into bytes (left empty when it could not be drawn); exceptions pass to
// the caller, which turns them into its one-line errors.
using DrawReportPicture = void (*)(ReportPicture picture, const std::vector<IntonationReport>& reports,
                                   std::string& bytes);
inline constexpr const char* kDrawReportPictureEntry = "quillaneDrawReportPicture";
