# SPDX-License-Identifier: MIT
# StageViewBench: what the stage view costs while it tunes (its thread's CPU against the wall time, one core's
# worth) and whether it draws at the screen's rate, on an X server of its own.
if(NOT QUILLANE_HOST)
    return()
endif()
add_executable(StageViewBench ${CMAKE_CURRENT_LIST_DIR}/StageViewBench.cpp)
target_link_libraries(StageViewBench PRIVATE QuillaneStageView Quillane::HostTestSupport Threads::Threads)
quillane_warnings(StageViewBench)
