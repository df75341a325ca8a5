# SPDX-License-Identifier: MIT
# ListenCpuBench: what `quillane listen` costs while a note plays into a private PulseAudio daemon, of a core
# and of the daemon's own time, beside a plain recorder (parec) of the same source in the same run.
add_executable(ListenCpuBench ${CMAKE_CURRENT_LIST_DIR}/ListenCpuBench.cpp)
target_include_directories(ListenCpuBench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests)
target_link_libraries(ListenCpuBench PRIVATE PkgConfig::SNDFILE Threads::Threads)
target_compile_definitions(ListenCpuBench PRIVATE QUILLANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(ListenCpuBench quillane)
