# SPDX-License-Identifier: MIT
# An LV2-only build (-DQUILLANE_HOST=OFF) needs neither JACK nor PulseAudio: configures one in BINARY_DIR on a
# pkg-config that sees every package of this machine but jack and libpulse (a folder with copies of their
# .pc files but those), and checks that it succeeds and that no build file names a JACK or PulseAudio library.
# That the folder does hide them is checked first: the whole program does not configure on it. Configure
# only, so it is cheap. Run as
#   cmake -DSOURCE_DIR=<checkout> -DBINARY_DIR=<scratch> -DGENERATOR=<generator> -P tests/Lv2OnlyConfigure.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR BINARY_DIR GENERATOR)
    if(NOT ${var})
        message(FATAL_ERROR "Lv2OnlyConfigure: give -D${var}=...")
    endif()
endforeach()

# pkg-config's own search path, copied without jack and libpulse.
execute_process(COMMAND pkg-config --variable pc_path pkg-config OUTPUT_VARIABLE pc_path
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE ":" ";" pc_dirs "${pc_path}")
set(pc_copy ${BINARY_DIR}/pkgconfig)
file(REMOVE_RECURSE ${BINARY_DIR})
file(MAKE_DIRECTORY ${pc_copy})
set(hidden "")
foreach(dir ${pc_dirs})
    file(GLOB pcs ${dir}/*.pc)
    foreach(pc ${pcs})
        get_filename_component(name ${pc} NAME)
        if(name MATCHES "^(jack|libpulse.*)\\.pc$")
            list(APPEND hidden ${name})
        elseif(NOT EXISTS ${pc_copy}/${name})
            file(COPY ${pc} DESTINATION ${pc_copy})
        endif()
    endforeach()
endforeach()
# On a machine without their development files there is nothing to hide: the copy is pkg-config's own view,
# which is just the machine an LV2-only tree is for. The program's configuration below fails all the same.
if(NOT hidden)
    message(STATUS "Lv2OnlyConfigure: this machine has no jack.pc or libpulse.pc; nothing to hide")
endif()

# configure(NAME RESULT OUTPUT options...) — configures SOURCE_DIR into BINARY_DIR/NAME on the copied folder.
function(configure name result output)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${pc_copy} PKG_CONFIG_PATH=
        ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}/${name} -G ${GENERATOR} ${ARGN}
        RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${result} ${code} PARENT_SCOPE)
    set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

configure(program code out -DQUILLANE_HOST=ON -DQUILLANE_LV2=ON)
if(code EQUAL 0 OR NOT out MATCHES "jack")
    message(FATAL_ERROR "Lv2OnlyConfigure: the program configured without jack.pc, or failed for another "
        "reason, so the copied folder proves nothing:\n${out}")
endif()

configure(lv2-only code out -DQUILLANE_HOST=OFF -DQUILLANE_LV2=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Multimedia=ON)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "Lv2OnlyConfigure: the LV2-only tree does not configure without JACK and PulseAudio:\n${out}")
endif()
# What the build would link (build.ninja, or make's link.txt and flags.make), and what the configuration
# looked for (CMakeCache.txt: pkg-config's entries of a module it searched).
file(GLOB_RECURSE build_files ${BINARY_DIR}/lv2-only/build.ninja ${BINARY_DIR}/lv2-only/link.txt
    ${BINARY_DIR}/lv2-only/flags.make)
list(APPEND build_files ${BINARY_DIR}/lv2-only/CMakeCache.txt)
set(named "")
foreach(f ${build_files})
    file(STRINGS ${f} lines REGEX "-ljack|libjack|-lpulse|libpulse|^(JACK|PULSE)_|pkgcfg_lib_(JACK|PULSE)|__pkg_config_checked_(JACK|PULSE)")
    foreach(line ${lines})
        string(SUBSTRING "${line}" 0 160 line)
        list(APPEND named "${f}: ${line}")
    endforeach()
endforeach()
if(named)
    list(JOIN named "\n  " text)
    message(FATAL_ERROR "Lv2OnlyConfigure: the LV2-only tree names JACK or PulseAudio:\n  ${text}")
endif()
message(STATUS "Lv2OnlyConfigure: an LV2-only tree configures without JACK and PulseAudio and names neither")
