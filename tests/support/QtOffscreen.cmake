# SPDX-License-Identifier: MIT
# QuillaneQtOffscreen: makes the test's QApplication on Qt's offscreen platform (no display needed).
add_library(QuillaneQtOffscreen STATIC ${CMAKE_CURRENT_LIST_DIR}/QtOffscreen.cpp)
target_link_libraries(QuillaneQtOffscreen PUBLIC QuillaneTestSupport Qt6::Widgets)
