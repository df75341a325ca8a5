# SPDX-License-Identifier: MIT
# AnalysisCycleBench: one whole main-thread cycle of the tuner view (QLNACallback on a 2405-sample block, with
# and without a readout refresh) beside the period estimator's own cost on the same blocks.
add_executable(AnalysisCycleBench ${CMAKE_CURRENT_LIST_DIR}/AnalysisCycleBench.cpp)
target_link_libraries(AnalysisCycleBench PRIVATE Quillane::View Quillane::QtOffscreen Quillane::TestSupport benchmark::benchmark)
target_compile_definitions(AnalysisCycleBench PRIVATE QUILLANE_BUNDLE_DIR="${QUILLANE_BUNDLE_DIR}")
add_dependencies(AnalysisCycleBench QuillaneCocoaUIResources QuillaneAU)
quillane_warnings(AnalysisCycleBench)
