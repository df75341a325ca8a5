# SPDX-License-Identifier: MIT
# DetectPitchBench: the tuner core's period estimator against a bare peak pass over the same blocks.
add_executable(DetectPitchBench ${CMAKE_CURRENT_LIST_DIR}/DetectPitchBench.cpp)
target_link_libraries(DetectPitchBench PRIVATE Quillane::Core Quillane::TestSupport benchmark::benchmark)
quillane_warnings(DetectPitchBench)
