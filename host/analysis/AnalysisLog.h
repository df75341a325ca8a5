// SPDX-License-Identifier: MIT
// The two forms of quillane analyze's log: one JSON object per line, or comma-separated values under one
// header line. Strings are escaped for their form; bytes that are not UTF-8 (a file name is only bytes)
// become U+FFFD in JSON, which must be UTF-8. [any-thread]
#pragma once

#include "host/analysis/AnalysisRecord.h"

#include <string>
#include <string_view>

enum class AnalysisLogFormat { Json, Csv };

// The header line (CSV only; empty for JSON). withFile: a first column that names the file.
std::string analysisLogHeader(AnalysisLogFormat format, bool withFile);
// Appends one record as one line. file: the file's name when the log names it, else null.
void appendAnalysisRecord(std::string& out, AnalysisLogFormat format, const AnalysisRecord& record,
                          const std::string* file);
// What every record of one file's log starts with after its opening brace (JSON) or at the start of its
// row (CSV): the file's field escaped once for the whole log, or nothing when the log names no file.
std::string analysisRecordPrefix(AnalysisLogFormat format, const std::string* file);
// appendAnalysisRecord with that prefix made once per file instead of once per record.
void appendAnalysisRecord(std::string& out, AnalysisLogFormat format, const AnalysisRecord& record,
                          std::string_view prefix);
// Appends s as a JSON string, quotes included.
void appendJsonString(std::string& out, const std::string& s);
