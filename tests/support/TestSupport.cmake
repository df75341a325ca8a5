# SPDX-License-Identifier: MIT
# QuillaneTestSupport: the header-only helpers (buffer lists, signals, child processes) and the include root
# tests/ from which every helper is named, as in #include "support/Signals.h".
add_library(QuillaneTestSupport INTERFACE)
target_include_directories(QuillaneTestSupport INTERFACE ${PROJECT_SOURCE_DIR}/tests)
