// SPDX-License-Identifier: MIT
// The two forms of quillane analyze's log: one JSON object per line, or comma-separated values under one
// header line. Strings are escaped for their form; bytes that are not UTF-8 (a file name is only bytes)
// become U+FFFD in JSON, which must be UTF-8. [any-thread]
#pragma once

#include "host/analysis/AnalysisRecord.h"

#include <string>

enum class AnalysisLogFormat { Json, Csv };

// The header line (CSV only; empty for JSON). withFile: a first column that names the file.
std::string analysisLogHeader(AnalysisLogFormat format, bool withFile);
// Appends one record as one line. file: the file's name when the log names it, else null.
void appendAnalysisRecord(std::string& out, AnalysisLogFormat format, const AnalysisRecord& record,
                          const std::string* file);
// Appends s as a JSON string, quotes included.
void appendJsonString(std::string& out, const std::string& s);
