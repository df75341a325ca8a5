# SPDX-License-Identifier: MIT
# QuillaneQtOffscreen: makes the test's QApplication on Qt's offscreen platform (no display needed).
add_library(QuillaneQtOffscreen STATIC ${CMAKE_CURRENT_LIST_DIR}/QtOffscreen.cpp)
target_include_directories(QuillaneQtOffscreen PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(QuillaneQtOffscreen PUBLIC Qt6::Widgets)
