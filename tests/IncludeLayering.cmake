# SPDX-License-Identifier: MIT
# Checks the include lines of every folder of the tree against its layering. The compiler refuses a header of a
# target that is not linked (each target has an include root of its own), but not a header of a target that is
# linked for another reason, nor a Qt or JACK header where the folder must stay free of them: this check says
# what each folder may reach. Each platform folder includes only itself and the folders before it in the
# hierarchy, and nothing of the tree above the platform; the unit and the view reach no Qt or JACK header and
# meet only through unit/TunerUnitProperties.h; the unit's driver reaches only the Audio Unit headers, that
# header and itself; the tuner core reaches nothing but itself and the text library, the ground floor below
# everything, which reaches nothing of the tree at all. The LV2 folder holds one room per deliverable: the
# plug-in and the UI-editor protocol reach no Qt or JACK, the UI library the host loads reaches neither Qt nor
# the platform nor the host, the editor process may reach them all. The build-time tools, the benchmarks and
# the fuzz targets reach what they measure or feed; tests/support reaches nothing above the unit's published
# header, so that every test may use it; a test reaches what its folder may, tests/support, and the test
# helpers of the folders its folder may reach. A top-level folder with sources that none of these rules names
# fails, so that no new folder escapes the check. The host's rooms stand on floors of their own (the host/
# section at the end). Run as
#   cmake -DSOURCE_DIR=<checkout> -P tests/IncludeLayering.cmake
# It prints every offending line as FILE:LINE: WHAT and fails when there is one.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "IncludeLayering: give -DSOURCE_DIR=<checkout>")
endif()

# The platform's folders, each building only on those before it.
set(hierarchy CoreFoundation Foundation AppKit AudioUnit AudioToolbox AUSDK)
# The top-level folders with sources that the rules below check, and those that hold none (a source there
# is a fault). Build trees (a CMakeCache.txt at their top) are not sources.
set(checked_folders text platform core unit driver CocoaUI lv2 host tools bench fuzz tests)
set(sourceless_folders cmake scripts docs packaging .ci .git)
set(source_patterns *.h *.hpp *.cpp *.cc *.c)

set(faults "")
# The sources of FOLDER (relative to SOURCE_DIR), in all its subfolders.
function(sources_of folder out)
    set(patterns "")
    foreach(pattern ${source_patterns})
        list(APPEND patterns ${SOURCE_DIR}/${folder}/${pattern})
    endforeach()
    file(GLOB_RECURSE found ${patterns})
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Checks FILE's quoted includes against ALLOWED (folders, lv2's rooms such as lv2/ui, or single headers) and
# its system includes against FORBIDDEN_SYSTEM (a regular expression of their beginnings). When the caller sets
# test_helpers, a quoted include that names a file below tests/ is one folder's test helper, of the folder it
# helps test ("platform/AUSDK/AUTestHost.h" is AUSDK's, "host/QuillaneProgram.h" host's).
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
            if(test_helpers AND EXISTS ${SOURCE_DIR}/tests/${target} AND target MATCHES "^platform/([^/]+)/")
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

# Checks every source of FOLDER as check_file does.
function(check_folder folder allowed forbidden_system)
    sources_of(${folder} sources)
    foreach(src ${sources})
        check_file(${src} "${allowed}" "${forbidden_system}")
    endforeach()
    set(faults ${faults} PARENT_SCOPE)
endfunction()

# ---- Which top-level folders hold sources ------------------------------------------------------------------
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(APPEND entries .ci)
list(REMOVE_DUPLICATES entries)
foreach(entry ${entries})
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${entry} OR entry IN_LIST checked_folders OR EXISTS
            ${SOURCE_DIR}/${entry}/CMakeCache.txt OR entry STREQUAL ".git")
        continue()
    endif()
    sources_of(${entry} sources)
    if(NOT sources)
        continue()
    endif()
    list(GET sources 0 first)
    file(RELATIVE_PATH first ${SOURCE_DIR} ${first})
    if(entry IN_LIST sourceless_folders)
        list(APPEND faults "${first}: ${entry}/ holds no sources")
    else()
        list(APPEND faults "${first}: ${entry}/ is a folder with sources that no layering rule names")
    endif()
endforeach()

# ---- The platform's folders stand on the text library and those before them ------------------------------
set(below text)
foreach(framework ${hierarchy})
    list(APPEND below ${framework})
    set(allowed_${framework} ${below})
    sources_of(platform/${framework} sources)
    if(NOT sources)
        list(APPEND faults "platform/${framework}: no sources")
    endif()
    check_folder(platform/${framework} "${below}" "")
endforeach()
file(GLOB platform_entries RELATIVE ${SOURCE_DIR}/platform ${SOURCE_DIR}/platform/*)
foreach(entry ${platform_entries})
    if(IS_DIRECTORY ${SOURCE_DIR}/platform/${entry} AND NOT entry IN_LIST hierarchy)
        list(APPEND faults "platform/${entry}: not one of the platform's folders (${hierarchy})")
    endif()
endforeach()

# ---- The floors above the platform -----------------------------------------------------------------------
# The unit and the view: the platform, the core and their own folder; the one header they share.
set(platform_and_core text ${hierarchy} core)
foreach(part unit CocoaUI)
    set(allowed_${part} ${platform_and_core} ${part} unit/TunerUnitProperties.h)
    check_folder(${part} "${allowed_${part}}" "Q|jack/")
endforeach()

# The unit's driver, which the LV2 plug-in links as well as the host: the Audio Unit headers, the unit's
# published header and itself; no Qt or JACK.
set(allowed_driver AudioUnit driver unit/TunerUnitProperties.h)
check_folder(driver "${allowed_driver}" "Q|jack/")

# The tuner core stands on the standard library and the text library alone.
set(allowed_core core text)
check_folder(core "${allowed_core}" "Q|jack/|sndfile")

# The text library includes its own files by name and nothing else of the tree: no folder, and no name that
# is not one of its own files.
set(allowed_text text)
sources_of(text sources)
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

# ---- The LV2 rooms, each a target of its own world ---------------------------------------------------------
# lv2/ holds these folders and its CMakeLists.txt only, so that no source escapes its room's check.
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
set(allowed_lv2 "")
foreach(room ${lv2_rooms})
    check_folder(lv2/${room} "${lv2_allowed_${room}}" "${lv2_forbidden_${room}}")
    list(APPEND allowed_lv2 ${lv2_allowed_${room}})
endforeach()

# ---- What builds, measures and feeds the rest --------------------------------------------------------------
# The build-time tools: the text library, the core and the unit (the resources and the Turtle data), the
# plug-in's port headers, and the host's engine (the benchmark helper); no JACK, no room of lv2 but those.
set(lv2_headers lv2/plugin/QuillaneLv2Ports.h lv2/plugin/QuillaneLv2Parameters.h)
check_folder(tools "text;${hierarchy};core;unit;driver;host;${lv2_headers}" "jack/")
# The benchmarks and the fuzz targets: the libraries they measure or feed and tests/support; a benchmark may
# drive the plug-in and reach the program's test helpers (the PulseAudio daemon of a latency run).
set(measured text ${hierarchy} core unit driver CocoaUI host support)
check_folder(bench "${measured};lv2/plugin" "")
check_folder(fuzz "${measured}" "")

# ---- The tests --------------------------------------------------------------------------------------------
# tests/support: the platform, the core and the unit's published header (and Qt, for the offscreen
# application); nothing a test of a lower floor could not link.
check_folder(tests/support "support;text;${hierarchy};core;unit/TunerUnitProperties.h" "jack/")
# A test of a folder: what the folder may reach, tests/support, and the test helpers of those folders. The
# driver is tested over the plug-in's unit; the plug-in's tests drive the view's fixtures and the program.
set(allowed_host text ${hierarchy} core unit driver CocoaUI host)
set(test_extra_driver lv2/plugin)
# The layout check of the Audio Unit types holds the SDK's plug-in instance against them.
set(test_extra_AudioUnit AUSDK)
set(test_extra_lv2 CocoaUI host)
set(test_helpers ON)
# Folders of tests/ that hold no tests: the checked trees of this check's own fixture, recordings, etc.
set(test_data fixtures data support)
file(GLOB test_entries RELATIVE ${SOURCE_DIR}/tests ${SOURCE_DIR}/tests/*)
foreach(entry ${test_entries})
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/tests/${entry} OR entry IN_LIST test_data)
        continue()
    endif()
    if(entry STREQUAL "platform")
        foreach(framework ${hierarchy})
            check_folder(tests/platform/${framework} "support;${allowed_${framework}};${test_extra_${framework}}" "")
        endforeach()
    elseif(DEFINED allowed_${entry})
        check_folder(tests/${entry} "support;${entry};${allowed_${entry}};${test_extra_${entry}}" "")
    else()
        sources_of(tests/${entry} sources)
        if(sources)
            list(APPEND faults "tests/${entry}: tests of a folder that no layering rule names")
        endif()
    endif()
endforeach()
set(test_helpers OFF)

# ---- host/ ------------------------------------------------------------------------------------------------
# The host program's rooms, each a target, on floors: a room reaches the rooms below it that it links and
# none above. host/ holds these folders and its CMakeLists.txt only, so that no source escapes its room's
# check. Only live reaches JACK and only listen the sound server; the rooms analyze runs (errors, scala,
# engine, cli, analysis, and the program itself) reach no painting or window header, so that the analysis
# path could drop Qt's GUI libraries.
function(check_host_rooms)
    set(rooms errors scala engine cli analysis session live listen report validate stage commands program man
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
    # The stage view: the core and Qt; no platform, no sound server (the commands hand it what it shows).
    set(allowed_stage host/stage text core)
    set(forbidden_stage "jack/|pulse/")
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
