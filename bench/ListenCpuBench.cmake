# SPDX-License-Identifier: MIT
# ListenCpuBench: what `quillane listen` costs while a note plays into a private PulseAudio daemon, of a core
# and of the daemon's own time, beside a plain recorder (parec) of the same source in the same run.
if(NOT QUILLANE_HOST)
    return()
endif()
add_executable(ListenCpuBench ${CMAKE_CURRENT_LIST_DIR}/ListenCpuBench.cpp)
target_link_libraries(ListenCpuBench PRIVATE Quillane::HostTestSupport Quillane::Listen PkgConfig::SNDFILE
                                             Threads::Threads)
target_compile_definitions(ListenCpuBench PRIVATE QUILLANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(ListenCpuBench quillane)
quillane_warnings(ListenCpuBench)
