# SPDX-License-Identifier: MIT
# ListenLatencyBench: how long a click takes from the input device to the display of `quillane listen`,
# against a private PulseAudio daemon, beside a plain recorder's arrival of the same click.
if(NOT QUILLANE_HOST)
    return()
endif()
add_executable(ListenLatencyBench ${CMAKE_CURRENT_LIST_DIR}/ListenLatencyBench.cpp)
target_link_libraries(ListenLatencyBench PRIVATE Quillane::HostTestSupport PkgConfig::SNDFILE Threads::Threads)
target_compile_definitions(ListenLatencyBench PRIVATE QUILLANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(ListenLatencyBench quillane)
quillane_warnings(ListenLatencyBench)
