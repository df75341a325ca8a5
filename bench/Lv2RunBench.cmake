# SPDX-License-Identifier: MIT
# Lv2RunBench: the LV2 plug-in's run() per analysis block against the unit's own render plus one estimator call.
if(NOT QUILLANE_LV2)
    return()
endif()
add_executable(Lv2RunBench ${CMAKE_CURRENT_LIST_DIR}/Lv2RunBench.cpp)
target_link_libraries(Lv2RunBench PRIVATE Quillane::Lv2Plugin Quillane::TestSupport benchmark::benchmark)
target_compile_definitions(Lv2RunBench PRIVATE QUILLANE_LV2_BUNDLE="${QUILLANE_LV2_BUNDLE}")
add_dependencies(Lv2RunBench QuillaneLv2Turtle)
quillane_warnings(Lv2RunBench)
