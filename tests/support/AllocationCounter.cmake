# SPDX-License-Identifier: MIT
# QuillaneAllocationCounter: replaces the global allocation functions of the test program that links it.
add_library(QuillaneAllocationCounter STATIC ${CMAKE_CURRENT_LIST_DIR}/AllocationCounter.cpp)
target_link_libraries(QuillaneAllocationCounter PUBLIC QuillaneTestSupport)
