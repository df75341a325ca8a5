# SPDX-License-Identifier: MIT
# QuillaneTestSupport (Quillane::TestSupport): the header-only helpers (buffer lists, signals, child processes),
# named as in #include "support/Signals.h" through an include root that holds tests/support alone.
add_library(QuillaneTestSupport INTERFACE)
add_library(Quillane::TestSupport ALIAS QuillaneTestSupport)
quillane_include_folder(QuillaneTestSupport tests/support AS support)
