# SPDX-License-Identifier: MIT
# QuillaneAllocationCounter: replaces the global allocation functions of the test program that links it.
add_library(QuillaneAllocationCounter STATIC ${CMAKE_CURRENT_LIST_DIR}/AllocationCounter.cpp)
add_library(Quillane::AllocationCounter ALIAS QuillaneAllocationCounter)
target_link_libraries(QuillaneAllocationCounter PUBLIC Quillane::TestSupport)
quillane_warnings(QuillaneAllocationCounter)
