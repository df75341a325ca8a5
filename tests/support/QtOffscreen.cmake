# SPDX-License-Identifier: MIT
# QuillaneQtOffscreen: makes the test's QApplication on Qt's offscreen platform (no display needed).
add_library(QuillaneQtOffscreen STATIC ${CMAKE_CURRENT_LIST_DIR}/QtOffscreen.cpp)
add_library(Quillane::QtOffscreen ALIAS QuillaneQtOffscreen)
target_link_libraries(QuillaneQtOffscreen PUBLIC Quillane::TestSupport Qt6::Widgets)
quillane_warnings(QuillaneQtOffscreen)
