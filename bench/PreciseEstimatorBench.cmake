# SPDX-License-Identifier: MIT
# PreciseEstimatorBench: the precise estimator's cost per block against the faithful estimator's on the same
# blocks.
add_executable(PreciseEstimatorBench ${CMAKE_CURRENT_LIST_DIR}/PreciseEstimatorBench.cpp)
target_link_libraries(PreciseEstimatorBench PRIVATE Quillane::Core Quillane::TestSupport benchmark::benchmark)
quillane_warnings(PreciseEstimatorBench)

# The pitch evaluation's programs (bench/pitch/evaluate.py, run by scripts/bench): the core's estimators over
# a file, and a small LV2 host that runs a peer tuner plug-in over the same file.
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
add_executable(quillane-pitchtrack ${CMAKE_CURRENT_LIST_DIR}/pitch/PitchTrack.cpp)
target_link_libraries(quillane-pitchtrack PRIVATE Quillane::Core PkgConfig::SNDFILE)
quillane_warnings(quillane-pitchtrack)
add_executable(quillane-lv2-tuner ${CMAKE_CURRENT_LIST_DIR}/pitch/Lv2TunerHost.cpp)
target_link_libraries(quillane-lv2-tuner PRIVATE PkgConfig::LILV PkgConfig::SNDFILE)
quillane_warnings(quillane-lv2-tuner)
