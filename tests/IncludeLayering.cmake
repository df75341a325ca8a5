# SPDX-License-Identifier: MIT
# Checks the include lines of the tree against its layering, which the compiler alone cannot see (every
# platform library's include root is platform/): each platform folder includes only itself and the folders
# before it in the hierarchy, and nothing of the tree above the platform; the unit and the view reach no Qt
# or JACK header and meet only through unit/TunerUnitProperties.h; the unit's driver reaches only the Audio Unit
# headers, that header and itself; the tuner core reaches nothing but itself and the text library, the ground
# floor below everything, which reaches nothing of the tree at all. The LV2 folder holds one room per
# deliverable: the plug-in and the UI-editor protocol reach no Qt or JACK, the UI library the host loads
# reaches neither Qt nor the platform nor the host, the editor process may reach them all. The host's rooms
# stand on floors of their own (the host/ section at the end). Run as
#   cmake -DSOURCE_DIR=<checkout> -P tests/IncludeLayering.cmake
# It prints every offending line as FILE:LINE: WHAT and fails when there is one.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "IncludeLayering: give -DSOURCE_DIR=<checkout>")
endif()

# The platform's folders, each building only on those before it.
set(hierarchy CoreFoundation Foundation AppKit AudioUnit AudioToolbox AUSDK)
set(project_folders unit driver CocoaUI host core lv2 tools tests bench fuzz)

set(faults "")
function(check_file file allowed forbidden_system)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    foreach(line ${lines})
        # The folder of a quoted include ("Folder/Header.h"); system includes <...> are matched as they are.
        if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/[^\"]*\"")
            set(folder ${CMAKE_MATCH_1})
            string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" target "${line}")
            set(top ${folder})
            # lv2/'s and host/'s rooms are folders of their own: "lv2/ui/X.h" is of lv2/ui, "host/cli/X.h" of
            # host/cli; a rule naming the whole folder ("host") still takes every room of it.
            if(target MATCHES "^((lv2|host)/[^/]+)/")
                set(folder ${CMAKE_MATCH_1})
            endif()
            if(NOT folder IN_LIST allowed AND NOT target IN_LIST allowed AND NOT top IN_LIST allowed)
                list(APPEND faults "${rel}: includes ${target}")
            endif()
        elseif(forbidden_system AND line MATCHES "#[ \t]*include[ \t]*<(${forbidden_system})")
            list(APPEND faults "${rel}: includes a ${CMAKE_MATCH_1}... header")
        endif()
    endforeach()
    set(faults ${faults} PARENT_SCOPE)
endfunction()

# The platform's folders stand on the text library and those before them.
set(below text)
foreach(framework ${hierarchy})
    list(APPEND below ${framework})
    file(GLOB_RECURSE sources ${SOURCE_DIR}/platform/${framework}/*.h ${SOURCE_DIR}/platform/${framework}/*.cpp)
    if(NOT sources)
        list(APPEND faults "platform/${framework}: no sources")
    endif()
    foreach(src ${sources})
        check_file(${src} "${below}" "")
    endforeach()
endforeach()

# The unit and the view: the platform, the core and their own folder; the one header they share.
set(platform_and_core text ${hierarchy} core)
foreach(part unit CocoaUI)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${part}/*.h ${SOURCE_DIR}/${part}/*.cpp)
    set(allowed ${platform_and_core} ${part} unit/TunerUnitProperties.h)
    foreach(src ${sources})
        check_file(${src} "${allowed}" "Q|jack/")
    endforeach()
endforeach()

# The unit's driver, which the LV2 plug-in links as well as the host: the Audio Unit headers, the unit's
# published header and itself; no Qt or JACK.
file(GLOB_RECURSE sources ${SOURCE_DIR}/driver/*.h ${SOURCE_DIR}/driver/*.cpp)
foreach(src ${sources})
    check_file(${src} "AudioUnit;driver;unit/TunerUnitProperties.h" "Q|jack/")
endforeach()

# The tuner core stands on the standard library and the text library alone.
file(GLOB_RECURSE sources ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/core/*.cpp)
foreach(src ${sources})
    check_file(${src} "core;text" "Q|jack/|sndfile")
endforeach()

# The text library includes its own files by name and nothing else of the tree: no folder, and no name that
# is not one of its own files.
file(GLOB_RECURSE sources ${SOURCE_DIR}/text/*.h ${SOURCE_DIR}/text/*.cpp)
foreach(src ${sources})
    check_file(${src} "" "Q|jack/|sndfile")
    file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+\"")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${src})
    foreach(line ${lines})
        string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" target "${line}")
        if(NOT EXISTS ${SOURCE_DIR}/text/${target})
            list(APPEND faults "${rel}: includes ${target}, which is not of the text library")
        endif()
    endforeach()
endforeach()

# The LV2 rooms, each a target of its own world. lv2/ holds these folders and its CMakeLists.txt only, so that
# no source escapes its room's check.
set(lv2_rooms plugin protocol ui editor)
list(JOIN lv2_rooms ", " lv2_room_names)
file(GLOB lv2_entries RELATIVE ${SOURCE_DIR}/lv2 ${SOURCE_DIR}/lv2/*)
foreach(entry ${lv2_entries})
    if(NOT entry IN_LIST lv2_rooms AND NOT entry STREQUAL "CMakeLists.txt")
        list(APPEND faults "lv2/${entry}: not one of lv2's rooms (${lv2_room_names})")
    endif()
endforeach()
# The plug-in: the unit and its driver, the platform below the view, the core; no Qt or JACK.
set(lv2_allowed_plugin lv2/plugin unit driver core text CoreFoundation AudioUnit AUSDK)
set(lv2_forbidden_plugin "Q|jack/")
# The protocol: its own header and the standard library.
set(lv2_allowed_protocol lv2/protocol)
set(lv2_forbidden_protocol "Q|jack/")
# The UI library: the protocol and the plug-in's port layout; no Qt, no JACK, no platform, no host.
set(lv2_allowed_ui lv2/ui lv2/protocol lv2/plugin/QuillaneLv2Ports.h)
set(lv2_forbidden_ui "Q|jack/")
# The editor process: Qt, the platform, the host's engine, the protocol and the plug-in's parameter mapping.
set(lv2_allowed_editor lv2/editor lv2/protocol lv2/plugin/QuillaneLv2Parameters.h text ${hierarchy} core unit
    driver host)
set(lv2_forbidden_editor "")
foreach(room ${lv2_rooms})
    file(GLOB_RECURSE sources ${SOURCE_DIR}/lv2/${room}/*.h ${SOURCE_DIR}/lv2/${room}/*.cpp)
    foreach(src ${sources})
        check_file(${src} "${lv2_allowed_${room}}" "${lv2_forbidden_${room}}")
    endforeach()
endforeach()

# ---- host/ ------------------------------------------------------------------------------------------------
# The host program's rooms, each a target, on floors: a room reaches the rooms below it that it links and
# none above. host/ holds these folders and its CMakeLists.txt only, so that no source escapes its room's
# check. Only live reaches JACK and only listen the sound server; the rooms analyze runs (errors, scala,
# engine, cli, analysis, and the program itself) reach no painting or window header, so that the analysis
# path could drop Qt's GUI libraries.
function(check_host_rooms)
    set(rooms errors scala engine cli analysis session live listen report validate commands program man
        completion)
    list(JOIN rooms ", " room_names)
    file(GLOB entries RELATIVE ${SOURCE_DIR}/host ${SOURCE_DIR}/host/*)
    foreach(entry ${entries})
        if(NOT entry IN_LIST rooms AND NOT entry STREQUAL "CMakeLists.txt")
            list(APPEND faults "host/${entry}: not one of host's rooms (${room_names})")
        endif()
    endforeach()
    # The platform below the view, and the folders of the tree under the host.
    set(platform CoreFoundation Foundation AudioUnit AudioToolbox AUSDK)
    set(tree text core unit driver)
    set(no_window "jack/|pulse/|QtGui|QtWidgets|QGui|QWidget|QWindow|QScreen|QPainter|QImage|QPixmap|QFont")
    set(allowed_errors host/errors)
    set(forbidden_errors "Q|jack/|pulse/|sndfile")
    set(allowed_scala host/scala text core/TunerParameters.h)
    set(forbidden_scala "Q|jack/|pulse/|sndfile")
    set(allowed_engine host/engine host/errors host/scala ${tree} ${platform})
    set(forbidden_engine "Q|jack/|pulse/")
    set(allowed_cli host/cli host/engine host/errors host/scala ${tree} ${platform})
    set(forbidden_cli "${no_window}")
    set(allowed_analysis host/analysis host/engine host/errors host/scala ${tree} ${platform})
    set(forbidden_analysis "Q|jack/|pulse/")
    set(allowed_session host/session host/cli host/engine host/errors host/scala ${tree} ${platform} AppKit)
    set(forbidden_session "jack/|pulse/")
    set(allowed_live host/live host/cli host/engine host/errors)
    set(forbidden_live "Q|pulse/")
    set(allowed_listen host/listen host/cli host/engine host/errors ${platform})
    set(forbidden_listen "Q|jack/")
    set(allowed_report host/report text core)
    set(forbidden_report "jack/|pulse/")
    set(allowed_validate host/validate host/cli host/engine host/errors ${tree} ${platform} AppKit)
    set(forbidden_validate "jack/|pulse/")
    set(allowed_commands host ${tree} ${platform} AppKit)
    set(forbidden_commands "jack/|pulse/")
    set(allowed_program host/program host/cli host/engine host/errors text ${platform})
    set(forbidden_program "${no_window}")
    foreach(room ${rooms})
        file(GLOB_RECURSE sources ${SOURCE_DIR}/host/${room}/*.h ${SOURCE_DIR}/host/${room}/*.cpp)
        foreach(src ${sources})
            check_file(${src} "${allowed_${room}}" "${forbidden_${room}}")
        endforeach()
    endforeach()
    set(faults ${faults} PARENT_SCOPE)
endfunction()
check_host_rooms()
# ---- end of host/ -----------------------------------------------------------------------------------------

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "IncludeLayering: includes that cross the layering:\n  ${text}")
endif()
message(STATUS "IncludeLayering: every include follows the layering")
