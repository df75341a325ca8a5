# SPDX-License-Identifier: MIT
# DictionaryBench: the cost per entry of the platform's dictionaries (Foundation's and CoreFoundation's) and
# of reading a temperaments table from property-list text, at 200000 entries beside 2000 in the same run.
add_executable(DictionaryBench ${CMAKE_CURRENT_LIST_DIR}/DictionaryBench.cpp)
target_link_libraries(DictionaryBench PRIVATE Quillane::Foundation Quillane::CoreFoundation benchmark::benchmark)
quillane_warnings(DictionaryBench)
