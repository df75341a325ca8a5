// SPDX-License-Identifier: MIT
// quillane report's HTML page: one self-contained file (no script, no link, no font to fetch) with each
// file's summary, its plots inline as SVG and its tables; it reads offline and prints. [main-thread]
#pragma once

#include "host/report/IntonationReport.h"

#include <string>
#include <vector>

struct ReportHtml {
    static std::string page(const std::vector<IntonationReport>& reports);
    static std::string escaped(const std::string& text);
};
