# SPDX-License-Identifier: MIT
# Lv2RunInstructionsBench: the LV2 plug-in's run() in instructions per second of audio at 64-, 256- and
# 1024-frame cycles against the unit's own render plus one estimator call; callgrind counts where the CPU's
# counter is not offered.
if(NOT QUILLANE_LV2)
    return()
endif()
add_executable(Lv2RunInstructionsBench ${CMAKE_CURRENT_LIST_DIR}/Lv2RunInstructionsBench.cpp)
target_link_libraries(Lv2RunInstructionsBench PRIVATE Quillane::Lv2Plugin Quillane::TestSupport benchmark::benchmark)
target_compile_definitions(Lv2RunInstructionsBench PRIVATE QUILLANE_LV2_BUNDLE="${QUILLANE_LV2_BUNDLE}")
add_dependencies(Lv2RunInstructionsBench QuillaneLv2Turtle)
quillane_warnings(Lv2RunInstructionsBench)
