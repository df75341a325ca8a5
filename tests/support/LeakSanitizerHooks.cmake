# SPDX-License-Identifier: MIT
# QuillaneLeakSanitizerHooks: LeakSanitizer's default suppressions and options for every program that makes a
# Qt application under a sanitizer (tests, fuzz targets, the quillane program). An object library, so that
# the hooks, which nothing in the program calls, are linked in all the same.
add_library(QuillaneLeakSanitizerHooks OBJECT ${CMAKE_CURRENT_LIST_DIR}/LeakSanitizerHooks.cpp)
add_library(Quillane::LeakSanitizerHooks ALIAS QuillaneLeakSanitizerHooks)
quillane_warnings(QuillaneLeakSanitizerHooks)
