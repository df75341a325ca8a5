// SPDX-License-Identifier: MIT
// quillane report's text outputs: the table for a terminal, the JSON of every figure, the CSV of the notes.
// UTF-8 throughout (note names hold U+266F and U+266D). [any-thread]
#pragma once

#include "host/report/IntonationReport.h"

#include <string>
#include <vector>

struct ReportText {
    static std::string table(const std::vector<IntonationReport>& reports);
    static std::string json(const std::vector<IntonationReport>& reports);
    static std::string csv(const std::vector<IntonationReport>& reports);
    // A JSON string literal of UTF-8 text, quotes included.
    static std::string jsonString(const std::string& text);
};
