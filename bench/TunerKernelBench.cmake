# SPDX-License-Identifier: MIT
# TunerKernelBench: the tuner's processing against a bare pass-through-and-mix loop, with ratios.
add_executable(TunerKernelBench ${CMAKE_CURRENT_LIST_DIR}/TunerKernelBench.cpp)
target_link_libraries(TunerKernelBench PRIVATE Quillane::Unit benchmark::benchmark)
quillane_warnings(TunerKernelBench)
