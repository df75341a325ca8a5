# SPDX-License-Identifier: MIT
# DetectPitchBench: the period estimator of the tuner view against a bare peak pass over the same blocks.
add_executable(DetectPitchBench ${CMAKE_CURRENT_LIST_DIR}/DetectPitchBench.cpp)
target_link_libraries(DetectPitchBench PRIVATE QuillaneCocoaUICore QuillaneTestSupport benchmark::benchmark)
