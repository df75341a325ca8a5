# SPDX-License-Identifier: MIT
# What an LV2 host loads of the tuner (the DSP library, the unit it hosts, the UI library) must need no Qt
# library, directly or through another: a host built on Qt 5 or GTK cannot have Qt 6 in its process.
# Usage: cmake -DLIBRARIES="a.so;b.so" -P NeedsNoQt.cmake. Fails naming each library and the Qt it needs.
if(NOT LIBRARIES)
    message(FATAL_ERROR "no libraries to check")
endif()
find_program(LDD ldd REQUIRED)
set(faults FALSE)
foreach(library IN LISTS LIBRARIES)
    if(NOT EXISTS "${library}")
        message(FATAL_ERROR "${library} does not exist")
    endif()
    # ldd lists every library the dynamic loader would map with this one, not only the direct needs.
    execute_process(COMMAND ${LDD} "${library}" OUTPUT_VARIABLE listing ERROR_VARIABLE problem
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ldd ${library} failed (${status}): ${problem}")
    endif()
    if(listing MATCHES "not found")
        message(FATAL_ERROR "${library} needs a library the loader cannot find:\n${listing}")
    endif()
    string(REGEX MATCHALL "libQt[0-9A-Za-z_]*\\.so[.0-9]*" qt "${listing}")
    if(qt)
        list(REMOVE_DUPLICATES qt)
        list(JOIN qt ", " qt)
        # A notice is printed as it is, where an error's text is wrapped: one line per library.
        message(NOTICE "${library} needs ${qt}")
        set(faults TRUE)
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "Qt would load into an LV2 host's process")
endif()
message(STATUS "no Qt in: ${LIBRARIES}")
