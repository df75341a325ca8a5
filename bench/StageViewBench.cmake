# SPDX-License-Identifier: MIT
# StageViewBench: what the stage view costs while it tunes (its thread's CPU against the wall time, one core's
# worth) and whether it draws at the screen's rate, on an X server of its own; and the program's CPU with it
# beside the program's with the editor's window.
if(NOT QUILLANE_HOST)
    return()
endif()
add_executable(StageViewBench ${CMAKE_CURRENT_LIST_DIR}/StageViewBench.cpp)
target_link_libraries(StageViewBench PRIVATE QuillaneStageView Quillane::HostTestSupport Threads::Threads)
target_compile_definitions(StageViewBench PRIVATE QUILLANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(StageViewBench quillane)
quillane_warnings(StageViewBench)
